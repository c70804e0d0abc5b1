#!/usr/bin/env node
// Packs a Godot project folder and runs it headless in the real engine; exits
// with the code the project quits with.
import { exitWith, parseCommandLine, parseTimeout, usageError } from "./cli.mjs";
import { DEFAULT_TIMEOUT_SECONDS, runPack } from "./host.mjs";
import { packWithClassCache, projectFiles } from "./pack.mjs";

const USAGE = `usage: node tools/godot/run_project.mjs PROJECT_DIR [--main res://SCENE.tscn] [--timeout SECONDS] [-- USER_ARGS...]

Packs PROJECT_DIR (hidden files and folders left out, the class cache
generated) and runs it headless in the Godot 4.6 web engine under Node.js.
--main runs that scene in place of the project's main scene. USER_ARGS reach
OS.get_cmdline_user_args().

Exit code: the one the project passes to get_tree().quit(); 124 on a timeout
(default ${DEFAULT_TIMEOUT_SECONDS} s), 125 when the engine aborts, 77 when the engine is not
cached and npm cannot reach the registry, 1 when the engine fails its
checksum, 2 on a usage error.`;

await exitWith(async () => {
  const { values, positionals, userArgs } = parseCommandLine({ main: { type: "string" }, timeout: { type: "string" } }, USAGE);
  if (positionals.length !== 1) usageError("one PROJECT_DIR, please", USAGE);
  const timeoutSeconds = parseTimeout(values.timeout, USAGE);
  const pack = packWithClassCache(projectFiles(positionals[0]));
  // A scene named on the engine's command line runs in place of the main scene.
  const extraArgs = [...(values.main ? [values.main] : []), ...(userArgs.length ? ["--", ...userArgs] : [])];
  return (await runPack(pack, { extraArgs, timeoutSeconds })).code;
});
