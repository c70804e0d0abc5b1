#!/usr/bin/env node
// The README's TextureRect example, cut out of README.md, painting scripted
// pointer events in the real engine (tools/godot) with the addon's scripts
// and the DaubwellRaster stand-in: readme_example_test.gd checks its calls.
// Usage: check_readme_example.mjs WORK_DIR (from the repository root); exit
// 0 when it holds, 77 when the engine is unavailable.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";

const work = path.resolve(process.argv[2] ?? "");
fs.rmSync(work, { recursive: true, force: true });
const write = (to, data) => {
  fs.mkdirSync(path.dirname(path.join(work, to)), { recursive: true });
  fs.writeFileSync(path.join(work, to), data);
};

const lines = fs.readFileSync("README.md", "utf8").split("\n");
const examples = [];
for (let start = 0; start < lines.length; start++) {
  if (lines[start].trim() !== "```gdscript") continue;
  const end = lines.findIndex((line, index) => index > start && line.trim() === "```");
  if (lines[start + 1] === "extends TextureRect") examples.push(lines.slice(start + 1, end).join("\n") + "\n");
  start = end;
}
if (examples.length !== 1) {
  console.error(`check_readme_example: ${examples.length} gdscript blocks of README.md extend TextureRect, not 1`);
  process.exit(1);
}
write("readme_example.gd", examples[0]);
for (const name of fs.readdirSync("addon").filter((file) => file.endsWith(".gd"))) {
  write(`addons/daubwell/${name}`, fs.readFileSync(`addon/${name}`));
}
write("standin/daubwell_raster_standin.gd", fs.readFileSync("tests/godot/standin/daubwell_raster_standin.gd"));
write("readme_example_test.gd", fs.readFileSync("tests/shipped/readme_example_test.gd"));

const run = spawnSync(
  process.execPath,
  [
    path.resolve("tools/godot/run_scripts.mjs"),
    "--project-root",
    work,
    "--include",
    path.join(work, "addons"),
    "--include",
    path.join(work, "standin"),
    "--include",
    path.join(work, "readme_example.gd"),
    path.join(work, "readme_example_test.gd"),
  ],
  { encoding: "utf8" },
);
process.stdout.write(run.stdout);
process.stderr.write(run.stderr);
if (run.status === 77) process.exit(77);
// A script the engine cannot compile still lets the runner go on: the test's own summary line must be there.
if (run.status !== 0 || !/^\d+ calls, 0 problems$/m.test(run.stdout)) {
  console.error(`check_readme_example: the engine run ended with ${run.status}`);
  process.exit(1);
}
