#!/usr/bin/env node
// Every GDScript file the project ships (the addon's helper, the demo's
// scripts) and every ```gdscript block of its Markdown must compile in the
// real engine, against the DaubwellRaster stand-in. One script broken on
// purpose goes along and must be the one failure, so the check cannot pass
// without having compiled anything. Usage: check_shipped_gdscript.mjs WORK_DIR
// (from the repository root); exit 0 when it holds, 77 when the engine is
// unavailable.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";

const SHIPPED_FOLDERS = { addon: "addons/daubwell", demo: "demo" };
const MARKDOWN = ["README.md", "tools/godot/README.md", ...fs.readdirSync("docs").map((name) => `docs/${name}`)].filter(
  (file) => file.endsWith(".md"),
);
const BROKEN = "tests/shipped/broken_on_purpose.gd";

const work = path.resolve(process.argv[2] ?? "");
fs.rmSync(work, { recursive: true, force: true });
const copy = (from, to) => {
  fs.mkdirSync(path.dirname(path.join(work, to)), { recursive: true });
  fs.copyFileSync(from, path.join(work, to));
  return to;
};

const scripts = [];
for (const [folder, installed] of Object.entries(SHIPPED_FOLDERS)) {
  for (const name of fs.readdirSync(folder).filter((file) => file.endsWith(".gd"))) {
    scripts.push(copy(`${folder}/${name}`, `${installed}/${name}`));
  }
}
// A block becomes blocks/FILE-LINE.gd, LINE the block's first line in FILE.
const blockStarts = new Map();
for (const file of MARKDOWN) {
  const lines = fs.readFileSync(file, "utf8").split("\n");
  for (let start = 0; start < lines.length; start++) {
    if (lines[start].trim() !== "```gdscript") continue;
    const end = lines.findIndex((line, index) => index > start && line.trim() === "```");
    const name = `blocks/${file}-${start + 2}.gd`;
    fs.mkdirSync(path.dirname(path.join(work, name)), { recursive: true });
    fs.writeFileSync(path.join(work, name), lines.slice(start + 1, end).join("\n") + "\n");
    blockStarts.set(name, { file, first: start + 2 });
    scripts.push(name);
    start = end;
  }
}
const broken = copy(BROKEN, "broken/broken_on_purpose.gd");
copy("tests/godot/standin/daubwell_raster_standin.gd", "standin/daubwell_raster_standin.gd");

const run = spawnSync(
  process.execPath,
  [
    path.resolve("tools/godot/run_scripts.mjs"),
    "--project-root",
    work,
    "--include",
    path.join(work, "standin"),
    "--check-compile",
    ...[...scripts, broken].map((name) => path.join(work, name)),
  ],
  { encoding: "utf8" },
);
if (run.status === 77) process.exit(77);
// Compile errors name the copies; a block's error also names its line in the Markdown.
const stderr = run.stderr.replace(/^(\S+\.gd):(\d+): (.*)$/gm, (whole, file, line, message) => {
  const name = path.relative(work, path.resolve(file));
  const block = blockStarts.get(name);
  return block ? `${whole}\n${block.file}:${block.first + Number(line) - 1}: ${message}` : whole;
});
process.stdout.write(run.stdout);
process.stderr.write(stderr);

const problems = [];
for (const name of scripts) {
  if (!run.stdout.includes(`PASS res://${name} compiles`)) problems.push(`${name} does not compile`);
}
if (!/^FAIL res:\/\/broken\/broken_on_purpose\.gd: does not compile$/m.test(run.stderr + run.stdout)) {
  problems.push("the script broken on purpose was not reported as failing");
}
if (run.status !== 1 || !run.stdout.includes(`${scripts.length} passed, 1 failed`)) {
  problems.push(`the engine run ended with ${run.status} and not ${scripts.length} passed, 1 failed`);
}
const blocks = blockStarts.size;
if (blocks < 2) problems.push(`only ${blocks} gdscript blocks found in ${MARKDOWN.join(", ")}`);
for (const problem of problems) console.error(`check_shipped_gdscript: ${problem}`);
console.log(`${scripts.length - blocks} shipped files and ${blocks} Markdown blocks checked`);
process.exit(problems.length === 0 ? 0 : 1);
