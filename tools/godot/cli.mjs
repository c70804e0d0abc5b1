// What the host's command-line tools share: argument parsing and turning the
// host's own failures into exit codes with one clear line.
import { parseArgs } from "node:util";
import { EngineIntegrityError, EngineUnavailableError } from "./engine.mjs";
import {
  DEFAULT_TIMEOUT_SECONDS,
  EXIT_ENGINE_ABORTED,
  EXIT_ENGINE_UNAVAILABLE,
  EXIT_HOST_ERROR,
  EXIT_TIMEOUT,
  EXIT_USAGE,
} from "./host.mjs";

export function usageError(message, usage) {
  process.stderr.write(`${message}\n\n${usage}\n`);
  process.exit(EXIT_USAGE);
}

/**
 * The command line: { values, positionals, userArgs }, where userArgs are the
 * arguments after "--", meant for the project (OS.get_cmdline_user_args()).
 */
export function parseCommandLine(options, usage) {
  const argv = process.argv.slice(2);
  const cut = argv.indexOf("--");
  const own = cut < 0 ? argv : argv.slice(0, cut);
  const userArgs = cut < 0 ? [] : argv.slice(cut + 1);
  let parsed;
  try {
    parsed = parseArgs({
      args: own,
      options: { ...options, help: { type: "boolean", short: "h" } },
      allowPositionals: true,
    });
  } catch (error) {
    usageError(error.message, usage);
  }
  if (parsed.values.help) {
    process.stdout.write(`${usage}\n`);
    process.exit(0);
  }
  return { values: parsed.values, positionals: parsed.positionals, userArgs };
}

export function parseTimeout(text, usage) {
  if (text === undefined) return DEFAULT_TIMEOUT_SECONDS;
  const seconds = Number(text);
  if (!(seconds > 0)) usageError(`--timeout wants a positive number of seconds, not ${text}`, usage);
  return seconds;
}

/**
 * The exit code for a run's result. A code the project quits with passes
 * through, unless the process cannot carry it (outside 0 to 255) or it would
 * read as the host's own (a skip, a timeout, an abort): then 1, so that a
 * failing test can never pass for a skip.
 */
export function exitCodeOf({ code, outcome }) {
  if (outcome !== "exit") return code;
  const reserved = [EXIT_ENGINE_UNAVAILABLE, EXIT_TIMEOUT, EXIT_ENGINE_ABORTED];
  if (Number.isInteger(code) && code >= 0 && code <= 255 && !reserved.includes(code)) return code;
  process.stderr.write(
    `godot host: the project quit with ${code}, which the host reserves or cannot pass on: exit code 1\n`,
  );
  return EXIT_HOST_ERROR;
}

/** Runs `main` (which answers an exit code) and sets the process's exit code. */
export async function exitWith(main) {
  try {
    process.exitCode = await main();
  } catch (error) {
    if (error instanceof EngineUnavailableError) {
      process.stderr.write(`godot host: ${error.message}\n`);
      process.exitCode = EXIT_ENGINE_UNAVAILABLE;
    } else if (error instanceof EngineIntegrityError) {
      process.stderr.write(`godot host: ${error.message}\n`);
      process.exitCode = EXIT_HOST_ERROR;
    } else {
      throw error;
    }
  }
}
