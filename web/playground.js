// The playground page: pointer strokes painted by the library's pixel core
// compiled to wasm (core/playground.cpp). This file only reads the controls,
// passes pointer positions in and shows the core's bytes; every record and
// pixel is the core's.
import createPlayground from './daubwell-playground.mjs';

const core = await createPlayground();
const canvas = document.getElementById('canvas');
const context = canvas.getContext('2d');
const controls = document.getElementById('controls').elements;
const status = document.getElementById('status');
const MAX_SEED = 2147483647;

// Milliseconds of each stroke call since the page loaded, for measuring.
const strokeCallTimes = [];

function byteComponents(hexColor) {
  return [1, 3, 5].map((at) => parseInt(hexColor.slice(at, at + 2), 16));
}

function brush() {
  const [red, green, blue] = byteComponents(controls.color.value).map((byte) => byte / 255);
  return {
    color: [red, green, blue, Number(controls.alpha.value)],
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

function withCoreString(text, use) {
  const size = core.lengthBytesUTF8(text) + 1;
  const pointer = core._malloc(size);
  try {
    core.stringToUTF8(text, pointer, size);
    return use(pointer);
  } finally {
    core._free(pointer);
  }
}

// The core's RGBA bytes as they are now, straight alpha.
function coreBytes() {
  const size = core._playground_width() * core._playground_height() * 4;
  return core.HEAPU8.subarray(core._playground_pixels(), core._playground_pixels() + size);
}

// The canvas element shows the core's bytes; p_region limits the copy.
function show(region) {
  const width = core._playground_width();
  const height = core._playground_height();
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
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

function setStatus(text) {
  status.textContent = text;
}

function newCanvas() {
  const [red, green, blue] = byteComponents(controls.paper.value);
  if (
    !core._playground_new_canvas(Number(controls.width.value), Number(controls.height.value), red, green, blue, 255)
  ) {
    setStatus(coreString(core._playground_error()));
    return;
  }
  show();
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

let strokePointer = null;

canvas.addEventListener('pointerdown', (event) => {
  if (strokePointer !== null || event.button !== 0) {
    return;
  }
  applyBrush();
  const [x, y] = pointerPlace(event);
  const seed = strokeSeed();
  if (!timed(() => core._playground_begin_stroke(x, y, pointerPressure(event), seed))) {
    setStatus(coreString(core._playground_error()));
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
}
canvas.addEventListener('pointerup', endStroke);
canvas.addEventListener('pointercancel', endStroke);

function loadScript(text) {
  if (!withCoreString(text, (pointer) => core._playground_load_script(pointer))) {
    const problem = coreString(core._playground_error());
    setStatus(problem);
    return problem;
  }
  controls.width.value = String(core._playground_width());
  controls.height.value = String(core._playground_height());
  show();
  setStatus('Script replayed.');
  return '';
}

function script() {
  return coreString(core._playground_script());
}

document.getElementById('undo').addEventListener('click', () => {
  if (core._playground_undo()) {
    show();
  }
});
document.getElementById('clear').addEventListener('click', newCanvas);
document.getElementById('export').addEventListener('click', () => {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([script()], { type: 'text/plain' }));
  link.download = 'playground.script';
  link.click();
  URL.revokeObjectURL(link.href);
});
document.getElementById('load').addEventListener('change', async (event) => {
  const [file] = event.target.files;
  if (file) {
    loadScript(await file.text());
  }
  event.target.value = '';
});
document.getElementById('controls').addEventListener('input', (event) => {
  if (event.target.name === 'width' || event.target.name === 'height' || event.target.name === 'paper') {
    return; // a new canvas only on Clear
  }
  controls.spacing.disabled = !controls.stamped.checked;
  showSliderValues();
  showGdscript();
});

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
};

showSliderValues();
applyBrush();
newCanvas();
document.body.dataset.ready = 'true';
