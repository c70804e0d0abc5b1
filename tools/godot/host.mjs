// Runs a main pack in the real Godot engine and reports how the run ended.
import { Worker } from "node:worker_threads";
import { loadEngine } from "./engine.mjs";

// Exit codes of the host itself, apart from the code the project quits with.
export const EXIT_HOST_ERROR = 1;
export const EXIT_USAGE = 2;
export const EXIT_ENGINE_UNAVAILABLE = 77;
export const EXIT_TIMEOUT = 124;
export const EXIT_ENGINE_ABORTED = 125;

export const DEFAULT_TIMEOUT_SECONDS = 60;

// What the engine prints when the main scene, or a script it or an autoload
// needs, does not load. The release engine then goes on without it, as good
// as stopped: a scene that did not load leaves nothing running, a script
// that did not compile leaves its nodes without their code.
const LOAD_FAILURE = /^ERROR: (?:Failed loading scene: (.*)\.|Failed to load script "(.*)" with error .*)$/;

/**
 * Runs `pack` (the bytes of a .pck) as the main pack. `extraArgs` follow the
 * engine's own (--headless, --audio-driver Dummy); user arguments for
 * OS.get_cmdline_user_args() go after "--". Engine output goes line by line
 * to `onStdout` and `onStderr`. With `endOnLoadFailure`, a main scene or a
 * script that does not load ends the run at once, with code 1. Resolves to
 * { code, outcome } where outcome is "exit", "timeout", "abort" or
 * "load-failure".
 */
export async function runPack(
  pack,
  {
    extraArgs = [],
    timeoutSeconds = DEFAULT_TIMEOUT_SECONDS,
    onStdout = (line) => process.stdout.write(line + "\n"),
    onStderr = (line) => process.stderr.write(line + "\n"),
    endOnLoadFailure = false,
    engine = loadEngine(),
  } = {},
) {
  const args = ["--headless", "--audio-driver", "Dummy", ...extraArgs];
  const worker = new Worker(new URL("./engine_worker.mjs", import.meta.url), {
    workerData: { engineJs: engine.js, engineWasm: engine.wasm, pack, args },
  });
  return new Promise((resolve) => {
    let settled = false;
    const finish = (result) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      worker.terminate().then(() => resolve(result));
    };
    const timer = setTimeout(() => {
      onStderr(`godot host: no exit after ${timeoutSeconds} s, engine stopped`);
      finish({ code: EXIT_TIMEOUT, outcome: "timeout" });
    }, timeoutSeconds * 1000);
    worker.on("message", (message) => {
      if (settled) return;
      if (message.type === "stdout") onStdout(message.text);
      else if (message.type === "stderr") {
        onStderr(message.text);
        const failure = endOnLoadFailure && LOAD_FAILURE.exec(message.text);
        if (failure) {
          onStderr(`godot host: ${failure[1] ?? failure[2]} did not load, engine stopped`);
          finish({ code: EXIT_HOST_ERROR, outcome: "load-failure" });
        }
      } else if (message.type === "exit") finish({ code: message.code, outcome: "exit" });
      else if (message.type === "abort") {
        onStderr(`godot host: the engine aborted: ${message.text}`);
        finish({ code: EXIT_ENGINE_ABORTED, outcome: "abort" });
      }
    });
    // An engine abort (a trap in the wasm, emscripten's abort()) surfaces as
    // an uncaught error in the worker.
    worker.on("error", (error) => {
      onStderr(`godot host: the engine aborted: ${error?.message || error}`);
      finish({ code: EXIT_ENGINE_ABORTED, outcome: "abort" });
    });
    worker.on("exit", () => {
      if (settled) return;
      onStderr("godot host: the engine ended without exiting");
      finish({ code: EXIT_ENGINE_ABORTED, outcome: "abort" });
    });
  });
}
