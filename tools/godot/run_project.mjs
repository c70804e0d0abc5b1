#!/usr/bin/env node
// Packs a Godot project folder and runs it headless in the real engine; exits
// with the code the project quits with.
import fs from "node:fs";
import { exitCodeOf, exitWith, parseCommandLine, parseTimeout, usageError } from "./cli.mjs";
import { DEFAULT_TIMEOUT_SECONDS, runPack } from "./host.mjs";
import { packWithClassCache, projectFiles, withMainScene } from "./pack.mjs";

const USAGE = `usage: node tools/godot/run_project.mjs PROJECT_DIR [--main res://SCENE.tscn] [--include PATH=res://DEST]...
                                       [--quit-after FRAMES] [--timeout SECONDS] [--save-pack FILE] [-- USER_ARGS...]

Packs PROJECT_DIR (hidden files and folders left out, the class cache
generated) and runs it headless in the Godot 4.6 web engine under Node.js.
--main runs that scene in place of the project's main scene. --include packs
a file at DEST, or a folder's files under DEST, in place of any the project
has there. --quit-after ends the run with code 0 after that many frames.
USER_ARGS reach OS.get_cmdline_user_args(). --save-pack keeps a copy of the
pack that ran.

Exit code: the one the project passes to get_tree().quit() (1 in place of
one outside 0 to 255 or one of the host's codes below); 1 at once when the
main scene or a script does not load; 124 on a timeout
(default ${DEFAULT_TIMEOUT_SECONDS} s), 125 when the engine aborts, 77 when the engine is not
cached and npm cannot reach the registry, 1 when the engine fails its
checksum, 2 on a usage error.`;

await exitWith(async () => {
  const { values, positionals, userArgs } = parseCommandLine(
    {
      main: { type: "string" },
      include: { type: "string", multiple: true, default: [] },
      "quit-after": { type: "string" },
      timeout: { type: "string" },
      "save-pack": { type: "string" },
    },
    USAGE,
  );
  if (positionals.length !== 1) usageError("one PROJECT_DIR, please", USAGE);
  const timeoutSeconds = parseTimeout(values.timeout, USAGE);
  const files = new Map(projectFiles(positionals[0]).map((file) => [file.path, file]));
  for (const include of values.include) {
    const [, from, to] = /^(.+?)=(res:\/\/.*)$/.exec(include) ?? [];
    if (!from) usageError(`--include wants PATH=res://DEST, not ${include}`, USAGE);
    if (!fs.existsSync(from)) usageError(`--include ${from}: no such file or folder`, USAGE);
    if (!fs.statSync(from).isDirectory()) files.set(to, { path: to, data: fs.readFileSync(from) });
    else {
      const prefix = to.replace(/\/?$/, "/");
      for (const file of projectFiles(from)) {
        const path = prefix + file.path.slice("res://".length);
        files.set(path, { path, data: file.data });
      }
    }
  }
  if (values.main) {
    const project = files.get("res://project.godot");
    if (!project) usageError(`${positionals[0]} has no project.godot`, USAGE);
    project.data = withMainScene(String(project.data), values.main);
  }
  const engineArgs = [];
  if (values["quit-after"] !== undefined) {
    if (!/^[1-9]\d*$/.test(values["quit-after"]))
      usageError(`--quit-after wants a whole number of frames, not ${values["quit-after"]}`, USAGE);
    engineArgs.push("--quit-after", values["quit-after"]);
  }
  const extraArgs = [...engineArgs, ...(userArgs.length ? ["--", ...userArgs] : [])];
  const pack = packWithClassCache([...files.values()]);
  if (values["save-pack"]) fs.writeFileSync(values["save-pack"], pack);
  return exitCodeOf(await runPack(pack, { extraArgs, timeoutSeconds, endOnLoadFailure: true }));
});
