// The playground page: pointer strokes painted by the library's pixel core
// compiled to wasm (core/playground.cpp). This file only reads the controls,
// passes pointer positions in and shows the core's bytes; every record and
// pixel is the core's. The canvas element shows the core's picture, a layer,
// over the paper, which is the element's background.
import createPlayground from './daubwell-playground.mjs';

const core = await createPlayground();
const canvas = document.getElementById('canvas');
const context = canvas.getContext('2d');
const stage = document.getElementById('stage');
const outline = document.querySelector('#outline ellipse');
const controls = document.getElementById('controls').elements;
const status = document.getElementById('status');
const buttons = Object.fromEntries(
  ['undo', 'redo', 'clear', 'export', 'savePng'].map((id) => [id, document.getElementById(id)]),
);
const MAX_SEED = 2147483647;

// Milliseconds of each stroke call since the page loaded, for measuring.
const strokeCallTimes = [];

function byteComponents(hexColor) {
  return [1, 3, 5].map((at) => parseInt(hexColor.slice(at, at + 2), 16));
}

// The colour is opaque: its alpha would scale the coverage exactly as the
// opacity does, so the opacity alone says how strongly a stroke covers.
function brush() {
  const [red, green, blue] = byteComponents(controls.color.value).map((byte) => byte / 255);
  return {
    color: [red, green, blue, 1],
    opacity: Number(controls.opacity.value),
    radius: Number(controls.radius.value),
    aspect: Number(controls.aspect.value),
    angle: Number(controls.angle.value),
    // 0 makes a path stroke; stamped dabs lie this share of the radius apart.
    spacing: controls.stamped.checked ? Number(controls.spacing.value) : 0,
    erase: controls.erase.checked,
  };
}

function coreString(pointer) {
  return core.UTF8ToString(pointer);
}

// p_bytes (a Uint8Array, or a string as UTF-8) in the core's memory for
// use(pointer, size); null, without calling it, when the memory cannot hold
// them.
function withCoreBytes(bytes, use) {
  const size = typeof bytes === 'string' ? core.lengthBytesUTF8(bytes) : bytes.length;
  const pointer = core._malloc(Math.max(size, 1));
  if (!pointer) {
    return null;
  }
  try {
    if (typeof bytes === 'string') {
      new TextEncoder().encodeInto(bytes, core.HEAPU8.subarray(pointer, pointer + size));
    } else {
      core.HEAPU8.set(bytes, pointer);
    }
    return use(pointer, size);
  } finally {
    core._free(pointer);
  }
}

// The core's RGBA bytes as they are now, straight alpha: the layer, or the
// layer over the paper.
function coreBytes(flattened = false) {
  const size = core._playground_width() * core._playground_height() * 4;
  const pointer = flattened ? core._playground_flattened(...paperBytes()) : core._playground_pixels();
  return core.HEAPU8.subarray(pointer, pointer + size);
}

function paperBytes() {
  return byteComponents(controls.paper.value);
}

// The canvas at a whole number of device pixels per image pixel, up to one
// CSS pixel per image pixel: crisp at any pixel ratio. Smaller where the
// window has no room for one device pixel each: the whole canvas in view
// beside the controls.
function fitCanvas() {
  const ratio = window.devicePixelRatio;
  const top = stage.getBoundingClientRect().top + window.scrollY;
  const room = [stage.parentElement.clientWidth - 2, Math.max(window.innerHeight - top - 8, 120)];
  const fit = Math.min((room[0] * ratio) / canvas.width, (room[1] * ratio) / canvas.height);
  const devicePixels = fit >= 1 ? Math.min(Math.floor(fit), Math.max(Math.floor(ratio), 1)) : fit;
  canvas.style.width = `${(canvas.width * devicePixels) / ratio}px`;
  canvas.style.height = `${(canvas.height * devicePixels) / ratio}px`;
  canvas.classList.toggle('enlarged', devicePixels >= 2);
}

// The canvas element shows the core's bytes; p_region limits the copy.
function show(region) {
  const width = core._playground_width();
  const height = core._playground_height();
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
    fitCanvas();
  }
  // A view of the core's memory, not a copy: only the region is copied out.
  const bytes = coreBytes();
  const image = new ImageData(new Uint8ClampedArray(bytes.buffer, bytes.byteOffset, bytes.length), width, height);
  if (region) {
    context.putImageData(image, 0, 0, ...region);
  } else {
    context.putImageData(image, 0, 0);
  }
}

function lastRegion() {
  const at = core._playground_region() / 4;
  return Array.from(core.HEAP32.subarray(at, at + 4));
}

function setStatus(text, { error = false } = {}) {
  status.textContent = text;
  status.title = text; // the whole of a message too long for its line
  status.classList.toggle('error', error);
  status.setAttribute('role', error ? 'alert' : 'status');
}

function showError(text) {
  setStatus(text, { error: true });
}

// After an edit, undo or redo: the picture, the canvas's size in the size
// fields, and what undo, redo and Clear would do.
function showEdits() {
  show();
  controls.width.value = String(core._playground_width());
  controls.height.value = String(core._playground_height());
  showSizeAction();
  buttons.undo.disabled = core._playground_undo_steps() === 0;
  buttons.redo.disabled = core._playground_redo_steps() === 0;
}

// Clear makes a new canvas of the size fields' size: its label says so when
// that is not the canvas's size.
function showSizeAction() {
  const [width, height] = [controls.width.value, controls.height.value].map(Number);
  const resizes = width !== core._playground_width() || height !== core._playground_height();
  buttons.clear.textContent = resizes ? `New ${width} × ${height} canvas` : 'Clear';
}

function newCanvas() {
  if (!core._playground_new_canvas(Number(controls.width.value), Number(controls.height.value))) {
    showError(coreString(core._playground_error()));
    return;
  }
  showEdits();
  setStatus('');
}

function applyBrush() {
  const { color, opacity, radius, aspect, angle, spacing, erase } = brush();
  core._playground_set_brush(...color, opacity, radius, aspect, angle, spacing, erase);
  showGdscript();
}

// Shortest text that reads back as the value (a float's for colours), as a
// GDScript float.
function literal(value) {
  return Number.isInteger(value) ? value.toFixed(1) : String(value);
}

// Each slider shows its value beside it.
function showSliderValues() {
  for (const slider of document.querySelectorAll('input[type="range"]')) {
    let shown = slider.nextElementSibling;
    if (!shown) {
      shown = document.createElement('output');
      slider.after(shown);
    }
    shown.textContent = slider.value;
  }
}

// Where the GDScript the page shows splits: what the press does once, then
// what the press and every move do.
const GDSCRIPT_EACH_POINT = '# At the press and at each move, the pointer at x, y with its pressure (1 for a mouse):';

function showGdscript() {
  const { color, opacity, radius, aspect, angle, spacing, erase } = brush();
  const seed = controls.newSeed.checked ? 'stroke_seed' : controls.seed.value;
  const components = color.map((component) => literal(Math.fround(component))).join(', ');
  showOutline();
  document.getElementById('gdscript').textContent = [
    `const RADIUS := ${literal(radius)}`,
    `const ASPECT := ${literal(aspect)}`,
    `const ANGLE := ${literal(angle)} * (PI / 180.0)`,
    spacing > 0
      ? `const SPACING := ${literal(spacing)} # stamped dabs this share of the radius apart`
      : 'const SPACING := 0.0 # a path stroke, smooth however fast the pointer moves',
    '',
    '# At the press: the picture before the stroke, and the stroke.',
    'before_stroke = image.duplicate() as Image',
    'stroke = DaubwellStroke.new(image.get_width(), image.get_height(), RADIUS, RADIUS * ASPECT, ANGLE, SPACING)',
    '',
    GDSCRIPT_EACH_POINT,
    'var region := stroke.add_point(x, y, pressure)',
    'if region.has_area():',
    '\timage.blit_rect(before_stroke, region, region.position)',
    '\traster.blend_spans(image, stroke.spans_in(region),',
    `\t\tColor(${components}), ${literal(opacity)}, ${seed}, ${erase})`,
  ].join('\n');
}

function strokeSeed() {
  if (controls.newSeed.checked) {
    controls.seed.value = String(Math.floor(Math.random() * MAX_SEED));
  }
  return Math.trunc(Number(controls.seed.value)) % (MAX_SEED + 1);
}

function pointerPlace(event) {
  const box = canvas.getBoundingClientRect();
  return [
    ((event.clientX - box.left) * canvas.width) / box.width,
    ((event.clientY - box.top) * canvas.height) / box.height,
  ];
}

// A pen paints at its pressure, also at 0 where it touches down (nothing
// there), so a stroke tapers in rather than starting with a full-size blob.
// A mouse has no pressure (the browser reports 0.5 while a button is down),
// nor has a touch on most screens: they paint at full size.
function pointerPressure(event) {
  return event.pointerType === 'pen' ? event.pressure : 1;
}

function timed(call) {
  const start = performance.now();
  const answer = call();
  show(lastRegion());
  strokeCallTimes.push(performance.now() - start);
  return answer;
}

// The brush's outline at full pressure where the pointer is over the canvas.
let outlineAt = null;

function showOutline() {
  if (!outlineAt) {
    outline.style.display = 'none';
    return;
  }
  const { radius, aspect, angle } = brush();
  const box = canvas.getBoundingClientRect();
  const [x, y] = [outlineAt[0] - box.left, outlineAt[1] - box.top];
  const radiusX = (radius * box.width) / canvas.width;
  outline.style.display = '';
  outline.setAttribute('cx', String(x));
  outline.setAttribute('cy', String(y));
  outline.setAttribute('rx', String(radiusX));
  outline.setAttribute('ry', String(radiusX * aspect));
  // The brush's angle turns its width from +x toward +y, as the SVG rotation does.
  outline.setAttribute('transform', `rotate(${angle} ${x} ${y})`);
}

canvas.addEventListener('pointermove', (event) => {
  outlineAt = [event.clientX, event.clientY];
  showOutline();
});
canvas.addEventListener('pointerleave', () => {
  outlineAt = null;
  showOutline();
});

let strokePointer = null;

canvas.addEventListener('pointerdown', (event) => {
  if (strokePointer !== null || event.button !== 0) {
    return;
  }
  applyBrush();
  const [x, y] = pointerPlace(event);
  const seed = strokeSeed();
  if (!timed(() => core._playground_begin_stroke(x, y, pointerPressure(event), seed))) {
    showError(coreString(core._playground_error()));
    return;
  }
  strokePointer = event.pointerId;
  canvas.setPointerCapture?.(event.pointerId);
});

canvas.addEventListener('pointermove', (event) => {
  if (event.pointerId !== strokePointer) {
    return;
  }
  const [x, y] = pointerPlace(event);
  timed(() => core._playground_continue_stroke(x, y, pointerPressure(event)));
});

function endStroke(event) {
  if (event.pointerId !== strokePointer) {
    return;
  }
  strokePointer = null;
  core._playground_end_stroke();
  showEdits();
}
canvas.addEventListener('pointerup', endStroke);
canvas.addEventListener('pointercancel', endStroke);

// Replays a call script, its text or its file's bytes; answers the problem
// that refused it, or ''.
function loadScript(script) {
  const loaded = withCoreBytes(script, (pointer, size) => core._playground_load_script(pointer, size));
  if (!loaded) {
    const problem = loaded === null ? "script: too large for the page's memory" : coreString(core._playground_error());
    showError(problem);
    return problem;
  }
  showEdits();
  setStatus('Script replayed.');
  return '';
}

function script() {
  return coreString(core._playground_script());
}

function undo() {
  if (core._playground_undo()) {
    showEdits();
  }
}

function redo() {
  if (core._playground_redo()) {
    showEdits();
  }
}

// The PNG format's CRC-32 of p_bytes.
const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) {
    c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  }
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) {
    c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  }
  return (c ^ 0xffffffff) >>> 0;
}

// An 8-bit RGBA PNG of p_pixels as they are: the canvas element's own PNG
// would pass through its premultiplied storage and change translucent pixels.
async function encodePng(width, height, pixels) {
  const rows = new Uint8Array(height * (width * 4 + 1));
  for (let y = 0; y < height; y++) {
    // Each row's filter byte stays 0: the bytes unchanged.
    rows.set(pixels.subarray(y * width * 4, (y + 1) * width * 4), y * (width * 4 + 1) + 1);
  }
  const compressed = new Uint8Array(
    await new Response(new Blob([rows]).stream().pipeThrough(new CompressionStream('deflate'))).arrayBuffer(),
  );
  const chunk = (type, data) => {
    const bytes = new Uint8Array(12 + data.length);
    const view = new DataView(bytes.buffer);
    view.setUint32(0, data.length);
    bytes.set(new TextEncoder().encode(type), 4);
    bytes.set(data, 8);
    view.setUint32(8 + data.length, crc32(bytes.subarray(4, 8 + data.length)));
    return bytes;
  };
  const header = new Uint8Array(13);
  new DataView(header.buffer).setUint32(0, width);
  new DataView(header.buffer).setUint32(4, height);
  header.set([8, 6, 0, 0, 0], 8); // 8 bits a sample, RGBA, deflate, no filter choice, not interlaced
  const signature = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  return new Blob([signature, chunk('IHDR', header), chunk('IDAT', compressed), chunk('IEND', new Uint8Array())], {
    type: 'image/png',
  });
}

function download(blob, name) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  link.click();
  URL.revokeObjectURL(link.href);
}

buttons.undo.addEventListener('click', undo);
buttons.redo.addEventListener('click', redo);
buttons.undo.title += `. Undo keeps the last ${core._playground_undo_mebibytes()} MB of changes, at least the last one.`;
buttons.clear.addEventListener('click', newCanvas);
buttons.export.addEventListener('click', () =>
  download(new Blob([script()], { type: 'text/plain' }), 'playground.script'),
);
buttons.savePng.addEventListener('click', async () => {
  const flattened = document.getElementById('pngKind').value === 'flattened';
  // A copy: the core's memory may move while the PNG is made.
  const pixels = coreBytes(flattened).slice();
  download(await encodePng(core._playground_width(), core._playground_height(), pixels), 'playground.png');
});
document.getElementById('load').addEventListener('change', async (event) => {
  const [file] = event.target.files;
  if (file) {
    loadScript(new Uint8Array(await file.arrayBuffer()));
  }
  event.target.value = '';
});
document.getElementById('controls').addEventListener('input', (event) => {
  if (event.target.name === 'width' || event.target.name === 'height') {
    showSizeAction();
    return;
  }
  if (event.target.name === 'paper') {
    canvas.style.backgroundColor = controls.paper.value;
    return;
  }
  controls.spacing.disabled = !controls.stamped.checked;
  showSliderValues();
  showGdscript();
});
// Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo (Cmd on a Mac), except in a
// text field, which has its own.
document.addEventListener('keydown', (event) => {
  if (!(event.ctrlKey || event.metaKey) || event.altKey || event.target.matches('input[type="number"]')) {
    return;
  }
  const key = event.key.toLowerCase();
  if (key === 'z' || key === 'y') {
    event.preventDefault();
    (key === 'y' || event.shiftKey ? redo : undo)();
  }
});
window.addEventListener('resize', fitCanvas);
// A window moved to a screen of another pixel ratio.
function fitOnPixelRatioChange() {
  matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`).addEventListener(
    'change',
    () => {
      fitCanvas();
      fitOnPixelRatioChange();
    },
    { once: true },
  );
}
fitOnPixelRatioChange();

// What the browser tests read: the core's bytes (not the canvas element's,
// whose premultiplied storage changes translucent pixels) and the script.
window.daubwell = {
  bytesBase64() {
    const bytes = coreBytes();
    let text = '';
    for (let at = 0; at < bytes.length; at += 0x8000) {
      text += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
    }
    return btoa(text);
  },
  script,
  loadScript,
  // The last pointer event's call: its records (none when it made no call), the region it restored and the stroke's
  // samples so far (x, y, pressure as the core took them), the doubles as little-endian bytes in hex.
  lastCall() {
    const hex = (bytes) => Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('');
    const coreDoubles = (pointer, count) => new Uint8Array(core.HEAPU8.buffer, pointer, count * 8);
    return {
      spans: hex(coreDoubles(core._playground_spans(), core._playground_span_values())),
      region: lastRegion(),
      points: hex(coreDoubles(core._playground_stroke_points(), core._playground_stroke_point_count() * 3)),
    };
  },
  gdscriptEachPoint: GDSCRIPT_EACH_POINT,

  strokeCallTimes,
  // The module itself, for the tests that hold the page to little memory.
  core,
};

canvas.style.backgroundColor = controls.paper.value;
showSliderValues();
applyBrush();
newCanvas();
fitCanvas();
document.body.dataset.ready = 'true';
