#!/usr/bin/env node
// Runs GDScript test scripts in the real Godot engine: packs them (and any
// --include files) into a project whose main scene loads each script and
// calls its run(), or with --check-compile only checks that each compiles.
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { exitCodeOf, exitWith, parseCommandLine, parseTimeout, usageError } from "./cli.mjs";
import { DEFAULT_TIMEOUT_SECONDS, runPack } from "./host.mjs";
import { packWithClassCache, projectFiles, resPath } from "./pack.mjs";

const USAGE = `usage: node tools/godot/run_scripts.mjs [--project-root DIR] [--include PATH]... [--check-compile]
                                       [--timeout SECONDS] [--save-pack FILE] SCRIPT.gd...

Packs each SCRIPT.gd and each --include PATH (a file, or a folder's files)
under res:// by its path from --project-root (default: the current folder),
then runs them headless in the Godot 4.6 web engine under Node.js. Each
script's run() is called, a static one or one on a new instance (a Node
instance joins the tree first); it may await, prints what it likes and
returns 0 when it passes. With --check-compile the scripts are only loaded.
Compile errors are reported as FILE:LINE: message.

Exit code: 0 when every script passes; else the first failing script's
nonzero return (1 in place of one outside 0 to 255 or one of the host's codes
below); 1 for a script that does not compile, lacks run() or returns no int,
or for an engine that fails its checksum; 124 on a timeout (default ${DEFAULT_TIMEOUT_SECONDS} s),
125 when the engine aborts, 77 when the engine is not cached and npm cannot
reach the registry, 2 on a usage error.`;

const RUNNER_DIR = path.join(path.dirname(fileURLToPath(import.meta.url)), "runner");
const RUNNER_RES_DIR = "res://godot_host_runner";
const RUNNER_SCENE = `${RUNNER_RES_DIR}/runner.tscn`;

function runnerProject() {
  return [
    {
      path: "res://project.godot",
      data: `config_version=5\n\n[application]\n\nconfig/name="run_scripts"\nrun/main_scene="${RUNNER_SCENE}"\n`,
    },
    ...["runner.gd", "runner.tscn"].map((name) => ({
      path: `${RUNNER_RES_DIR}/${name}`,
      data: fs.readFileSync(path.join(RUNNER_DIR, name)),
    })),
  ];
}

/**
 * Passes engine stderr through and, for each GDScript compile error
 * ("SCRIPT ERROR: Parse Error: ..." then "   at: ... (res://FILE:LINE)"),
 * adds a FILE:LINE: line with the file as the command line named it.
 */
function compileErrorReporter(toFile, write) {
  let pending = null;
  return (line) => {
    write(line);
    const error = /^SCRIPT ERROR: (.*)$/.exec(line);
    if (error) {
      pending = error[1];
      return;
    }
    const where = /^\s+at: .*\((res:\/\/.+):(\d+)\)$/.exec(line);
    if (pending && where) write(`${toFile(where[1])}:${where[2]}: ${pending}`);
    pending = null;
  };
}

await exitWith(async () => {
  const { values, positionals, userArgs } = parseCommandLine(
    {
      "project-root": { type: "string", default: "." },
      include: { type: "string", multiple: true, default: [] },
      "check-compile": { type: "boolean", default: false },
      timeout: { type: "string" },
      "save-pack": { type: "string" },
    },
    USAGE,
  );
  if (positionals.length === 0) usageError("name at least one SCRIPT.gd", USAGE);
  if (userArgs.length > 0) usageError(`unexpected arguments after --: ${userArgs.join(" ")}`, USAGE);
  const timeoutSeconds = parseTimeout(values.timeout, USAGE);
  const root = path.resolve(values["project-root"]);

  const files = new Map();
  const add = (file) => files.set(file.path, file);
  const toRes = (file) => {
    try {
      return resPath(root, file);
    } catch (error) {
      usageError(error.message, USAGE);
    }
  };
  for (const include of values.include) {
    if (!fs.existsSync(include)) usageError(`--include ${include}: no such file or folder`, USAGE);
    if (fs.statSync(include).isDirectory()) {
      const prefix = toRes(include).replace(/\/?$/, "/");
      for (const file of projectFiles(include))
        add({ path: prefix + file.path.slice("res://".length), data: file.data });
    } else {
      add({ path: toRes(include), data: fs.readFileSync(include) });
    }
  }
  const scripts = positionals.map((script) => {
    if (!fs.existsSync(script)) usageError(`${script}: no such file`, USAGE);
    const scriptPath = toRes(script);
    add({ path: scriptPath, data: fs.readFileSync(script) });
    return scriptPath;
  });
  for (const file of runnerProject()) add(file);

  const pack = packWithClassCache([...files.values()]);
  if (values["save-pack"]) fs.writeFileSync(values["save-pack"], pack);
  // Compile errors name files as the command line did: from the current folder.
  const toFile = (res) => path.relative(process.cwd(), path.join(root, res.slice("res://".length))) || ".";
  const onStderr = compileErrorReporter(toFile, (line) => process.stderr.write(line + "\n"));
  const mode = values["check-compile"] ? ["--check-compile"] : [];
  return exitCodeOf(await runPack(pack, { extraArgs: ["--", ...mode, ...scripts], timeoutSeconds, onStderr }));
});
