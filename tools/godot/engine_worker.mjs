// Runs one Godot engine instance inside a worker thread, so that the host can
// end it on a timeout even while GDScript loops without returning.
//
// The web export's loader (index.js) refuses to start when it sees Node.js
// (`process`), so it runs in a vm context that looks like a minimal browser
// page: only the objects and members the loader touches on the way through
// a headless run are stood in for below.
import vm from "node:vm";
import { parentPort, workerData } from "node:worker_threads";

const { engineJs, engineWasm, pack, args } = workerData;

const send = (type, text) => parentPort.postMessage({ type, text });

// The loader checks `canvas instanceof HTMLCanvasElement`, sets its style and
// compares its size with the one it wants.
function HTMLCanvasElement() {}
const canvas = Object.assign(Object.create(HTMLCanvasElement.prototype), { style: {}, width: 0, height: 0 });

// The engine and its main pack, by the names the loader fetches.
const served = { "index.wasm": engineWasm, "main.pck": pack };

const page = {
  // emscripten's own messages, should it have any.
  console,
  setTimeout,
  // The loader wraps each download in a tracked Response.
  Response,
  ReadableStream,
  // Decodes the engine's strings (emscripten falls back to a slow loop).
  TextDecoder,
  // The clock, and the entropy that mbedTLS and randomize() ask for.
  performance,
  crypto,
  HTMLCanvasElement,
  // The user agent for feature checks, the language for the locale.
  navigator: { userAgent: "node", language: "en-US" },
  // Asked only whether the canvas is fullscreen.
  document: {},
  // The main loop runs a frame per animation frame: here, as often as it can.
  requestAnimationFrame: (callback) => setTimeout(() => callback(performance.now()), 0),
  fetch: async (url) => {
    const body = served[url];
    if (!body) return new Response(null, { status: 404 });
    return new Response(body, { headers: { "content-type": "application/wasm" } });
  },
};
page.window = page;

vm.createContext(page);
vm.runInContext(engineJs, page, { filename: "index.js" });

const engine = new page.Engine({
  executable: "index",
  mainPack: "main.pck",
  canvas,
  // The canvas keeps its size (0 by 0, as the loader's first desired size),
  // so that no frame reports a resize: under --headless there is no web
  // display server to take one, and taking it anyway jumps through a bad
  // function pointer (the engine traps, or not, by how its memory lies).
  canvasResizePolicy: 0,
  args,
  // No IndexedDB: nothing is kept between runs.
  persistentPaths: [],
  focusCanvas: false,
  onPrint: (...parts) => send("stdout", parts.join(" ")),
  onPrintError: (...parts) => send("stderr", parts.join(" ")),
  onExit: (code) => parentPort.postMessage({ type: "exit", code }),
});
engine.startGame().catch((error) => parentPort.postMessage({ type: "abort", text: String(error?.stack || error) }));
