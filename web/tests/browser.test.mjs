// The playground page in a real browser: headless Chromium driven by
// Playwright, the page served on 127.0.0.1 by web/serve.mjs. What the page
// paints is held byte for byte to what the native daubwell-render paints from
// the call script the page exports.
//
// Environment (web/run-browser-tests.sh sets it):
//   DAUBWELL_CHROMIUM  the browser
//   DAUBWELL_RENDER    the native daubwell-render
//   DAUBWELL_PAGE_DIR  the built page
//   DAUBWELL_WEB_OUT   where scripts, renders and the screenshot go
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { chromium } from 'playwright-core';

import { startServer } from '../serve.mjs';

const OUT = process.env.DAUBWELL_WEB_OUT;
const EXAMPLES = new URL('../../examples/', import.meta.url).pathname;
const FRAME_MS = 1000 / 60;

let server;
let browser;
let profile;
let page;

before(async () => {
  mkdirSync(OUT, { recursive: true });
  server = await startServer(process.env.DAUBWELL_PAGE_DIR);
  profile = mkdtempSync(join(tmpdir(), 'daubwell-chromium-'));
  // The network flags keep the browser from calling out: a closed network refuses it.
  browser = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.DAUBWELL_CHROMIUM,
    headless: true,
    args: [
      '--headless',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
    viewport: { width: 1400, height: 1100 },
  });
  page = browser.pages()[0] ?? (await browser.newPage());
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForSelector('body[data-ready="true"]', { timeout: 30000 }).catch(() => {
    throw new Error(`the page did not start: ${problems.join('; ')}`);
  });
});

after(async () => {
  await browser?.close();
  server?.close();
  if (profile) {
    rmSync(profile, { recursive: true, force: true });
  }
});

async function pageBytes() {
  return Buffer.from(await page.evaluate(() => window.daubwell.bytesBase64()), 'base64');
}

// What the native tool paints from p_script, and what it answered.
function nativeRender(name, script) {
  const scriptPath = join(OUT, `${name}.script`);
  const imagePath = join(OUT, `${name}.rgba`);
  writeFileSync(scriptPath, script);
  const report = execFileSync(process.env.DAUBWELL_RENDER, [scriptPath, '-o', imagePath], { encoding: 'utf8' });
  return { bytes: readFileSync(imagePath), report };
}

function assertSameBytes(actual, expected, what) {
  assert.equal(actual.length, expected.length, `${what}: image sizes`);
  let differing = 0;
  for (let i = 0; i < actual.length; i++) {
    differing += actual[i] !== expected[i];
  }
  assert.equal(differing, 0, `${what}: ${differing} of ${actual.length} bytes differ`);
}

async function setControls(values) {
  await page.evaluate((entries) => {
    const controls = document.getElementById('controls').elements;
    for (const [name, value] of entries) {
      if (typeof value === 'boolean') {
        controls[name].checked = value;
      } else {
        controls[name].value = String(value);
      }
      controls[name].dispatchEvent(new Event('input', { bubbles: true }));
    }
  }, Object.entries(values));
}

async function clearCanvas() {
  await page.click('#clear');
}

// A stroke of synthetic pen events through p_points ([x, y, pressure] in
// canvas pixels, fractions kept); answers how many stroke calls it made.
async function penStroke(points) {
  return page.evaluate((path) => {
    const canvas = document.getElementById('canvas');
    const box = canvas.getBoundingClientRect();
    const before = window.daubwell.strokeCallTimes.length;
    path.forEach(([x, y, pressure], i) => {
      const type = i === 0 ? 'pointerdown' : 'pointermove';
      canvas.dispatchEvent(
        new PointerEvent(type, {
          bubbles: true,
          pointerId: 7,
          pointerType: 'pen',
          isPrimary: true,
          button: i === 0 ? 0 : -1,
          buttons: 1,
          pressure,
          clientX: box.left + x,
          clientY: box.top + y,
        }),
      );
    });
    const [x, y] = path[path.length - 1];
    canvas.dispatchEvent(
      new PointerEvent('pointerup', {
        bubbles: true,
        pointerId: 7,
        pointerType: 'pen',
        button: 0,
        clientX: box.left + x,
        clientY: box.top + y,
      }),
    );
    return window.daubwell.strokeCallTimes.length - before;
  }, points);
}

// A wave across the canvas with the pressure rising and falling.
function wave(fromX, toX, y, amplitude, steps) {
  return Array.from({ length: steps + 1 }, (_, i) => {
    const t = i / steps;
    return [fromX + (toX - fromX) * t + 0.37, y + amplitude * Math.sin(t * 6.3) + 0.21, 0.2 + 0.8 * Math.sin(t * 3.1)];
  });
}

test('a stroke painted a call per pointer move is the exported script replayed by the native tool', async () => {
  await clearCanvas();
  await setControls({ radius: 32, spacing: 5, opacity: 0.7, alpha: 0.85, color: '#2050c0', newSeed: true });
  const timesBefore = await page.evaluate(() => window.daubwell.strokeCallTimes.length);
  const calls = await penStroke(wave(80, 940, 300, 120, 90));
  assert.equal(calls, 91, 'one call per pointer event');
  const times = (await page.evaluate(() => window.daubwell.strokeCallTimes)).slice(timesBefore + 1);
  const sorted = [...times].sort((a, b) => a - b);
  const median = sorted[sorted.length >> 1];
  console.log(
    `radius-32 stroke segment (~9.5 px, a call and its canvas update): median ${median.toFixed(2)} ms, ` +
      `90th percentile ${sorted[Math.floor(sorted.length * 0.9)].toFixed(2)} ms, ` +
      `max ${sorted[sorted.length - 1].toFixed(2)} ms (segment ${times.indexOf(sorted[sorted.length - 1]) + 1}) ` +
      `over ${times.length} segments`,
  );
  assert.ok(median < FRAME_MS, `a segment takes ${median} ms, more than a frame`);

  // A mouse stroke too, and an aspect and angle.
  await setControls({ radius: 12, aspect: 0.4, angle: 35, erase: false, color: '#c03020', alpha: 1 });
  const box = await page.locator('#canvas').boundingBox();
  await page.mouse.move(box.x + 200, box.y + 600);
  await page.mouse.down();
  for (let i = 1; i <= 30; i++) {
    await page.mouse.move(box.x + 200 + i * 20, box.y + 600 - i * 9);
  }
  await page.mouse.up();

  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#export')]);
  const script = readFileSync(await download.path(), 'utf8');
  assert.equal(script, await page.evaluate(() => window.daubwell.script()));
  assert.equal(script.match(/^blend /gm).length, 2, 'one call a stroke');
  const native = nativeRender('pointer-strokes', script);
  assert.match(native.report, /call 2: true/);
  assertSameBytes(await pageBytes(), native.bytes, 'page against native');
});

test('a loaded example script replays to the native bytes, and painting goes on from it', async () => {
  for (const name of ['demo', 'overlap']) {
    const text = readFileSync(join(EXAMPLES, `${name}.script`), 'utf8');
    await page.setInputFiles('#load', join(EXAMPLES, `${name}.script`));
    await page.waitForFunction(() => document.getElementById('status').textContent === 'Script replayed.');
    const size = await page.evaluate(() => [
      document.getElementById('canvas').width,
      document.getElementById('canvas').height,
    ]);
    assert.ok(size[0] > 0);
    assertSameBytes(await pageBytes(), nativeRender(`example-${name}`, text).bytes, `${name}.script`);
    await page.evaluate(() => (document.getElementById('status').textContent = ''));
  }
  await setControls({ radius: 6, aspect: 1, spacing: 2, newSeed: false, seed: 11 });
  await penStroke(wave(10, 90, 30, 15, 20));
  const script = await page.evaluate(() => window.daubwell.script());
  assert.ok(script.startsWith(readFileSync(join(EXAMPLES, 'overlap.script'), 'utf8')));
  assertSameBytes(await pageBytes(), nativeRender('example-and-stroke', script).bytes, 'overlap.script and a stroke');

  const refused = await page.evaluate(() => window.daubwell.loadScript('canvas 4 4\nblend 1 0 0 1 1 1 0\nbogus\n'));
  assert.match(refused, /^script:3: /);
});

test('controls: erase lowers alpha only; a new seed changes the jitter and not the grain; undo', async () => {
  await setControls({ width: 320, height: 200, paper: '#f0e8d8' });
  await clearCanvas();
  const paper = await pageBytes();
  await setControls({ radius: 30, aspect: 1, spacing: 4, opacity: 0.6, alpha: 1, color: '#103080', newSeed: false });
  const path = wave(40, 280, 100, 30, 24);

  await setControls({ seed: 3, erase: false });
  await penStroke(path);
  const painted = await pageBytes();
  await setControls({ erase: true });
  await penStroke(path);
  const erased = await pageBytes();
  let lowered = 0;
  for (let i = 0; i < painted.length; i += 4) {
    assert.deepEqual([...erased.subarray(i, i + 3)], [...painted.subarray(i, i + 3)], `colour of pixel ${i / 4}`);
    assert.ok(erased[i + 3] <= painted[i + 3], `alpha of pixel ${i / 4}`);
    lowered += erased[i + 3] < painted[i + 3];
  }
  assert.ok(lowered > 1000, `erase lowered ${lowered} alphas`);

  await page.click('#undo');
  assertSameBytes(await pageBytes(), painted, 'undo of the erase');
  await page.click('#undo');
  assertSameBytes(await pageBytes(), paper, 'undo of the paint');

  // One dab, seeds 3 and 4. Near its centre the jittered edge hardly moves
  // the falloff: the bytes stay within a step or two while the grain spreads
  // them over many tones. At the rim the jitter decides which pixels are
  // painted at all.
  const dabAt = [160.5, 100.5];
  const radius = 60;
  const dab = async (seed) => {
    await setControls({ seed, erase: false, radius, opacity: 1 });
    await penStroke([[...dabAt, 1]]);
    const bytes = await pageBytes();
    await page.click('#undo');
    return bytes;
  };
  const first = await dab(3);
  const second = await dab(4);
  const centreTones = [];
  let rimDiffering = 0;
  for (let y = 0; y < 200; y++) {
    for (let x = 0; x < 320; x++) {
      const distance = Math.hypot(x + 0.5 - dabAt[0], y + 0.5 - dabAt[1]) / radius;
      const at = (y * 320 + x) * 4;
      if (distance < 0.15) {
        for (let channel = 0; channel < 3; channel++) {
          const step = Math.abs(first[at + channel] - second[at + channel]);
          assert.ok(step <= 3, `pixel ${x}, ${y} near the centre changed by ${step}`);
        }
        centreTones.push(first[at + 2]);
      } else if (distance > 0.85 && distance < 1.15) {
        const firstPainted = first.compare(paper, at, at + 4, at, at + 4) !== 0;
        const secondPainted = second.compare(paper, at, at + 4, at, at + 4) !== 0;
        rimDiffering += firstPainted !== secondPainted;
      }
    }
  }
  const spread = Math.max(...centreTones) - Math.min(...centreTones);
  assert.ok(spread > 20, `the grain spreads the centre over ${spread} steps`);
  assert.ok(rimDiffering > 50, `${rimDiffering} rim pixels painted under one seed only`);
  assert.notDeepEqual(first, paper);
});

test('a screenshot of the page after a scripted drawing', async () => {
  await setControls({ width: 1024, height: 768, paper: '#f7f2e6', newSeed: true, erase: false, aspect: 1, angle: 0 });
  await clearCanvas();
  const strokes = [
    [{ color: '#1f4fb8', radius: 26, spacing: 4, opacity: 0.75, alpha: 1 }, wave(90, 930, 230, 110, 80)],
    [{ color: '#d0502a', radius: 14, spacing: 3, opacity: 0.9, alpha: 0.8 }, wave(120, 900, 430, -90, 80)],
    [
      { color: '#2a8a4a', radius: 40, spacing: 6, opacity: 0.45, alpha: 1, aspect: 0.35, angle: 60 },
      wave(150, 870, 600, 60, 60),
    ],
  ];
  for (const [brush, path] of strokes) {
    await setControls(brush);
    await penStroke(path);
  }
  await setControls({ erase: true, radius: 18, opacity: 1, aspect: 1, angle: 0 });
  await penStroke([
    [500, 120, 1],
    [520, 400, 1],
    [540, 700, 1],
  ]);
  await setControls({ erase: false });
  const path = join(OUT, 'playground.png');
  await page.screenshot({ path, fullPage: true });
  const native = nativeRender('screenshot', await page.evaluate(() => window.daubwell.script()));
  assertSameBytes(await pageBytes(), native.bytes, 'the drawing');
  console.log(`screenshot: ${path}`);
});

// The GDScript the page shows, run in the real engine (tools/godot) with the
// addon's DaubwellSpans and the DaubwellRaster stand-in that keeps its calls:
// for the page's last pointer move it makes the page's call, to the bit.
test('the GDScript the page shows makes the call the page made for a pointer move', async (t) => {
  await setControls({ width: 300, height: 200 });
  await clearCanvas();
  const brush = { color: '#336699', alpha: 0.5, opacity: 0.75, radius: 20, aspect: 0.45, angle: 30, spacing: 3 };
  await setControls({ ...brush, erase: true, newSeed: false, seed: 77 });
  await penStroke([
    [100.25, 120.5, 0.5],
    [170.75, 90.25, 0.875],
  ]);
  const call = await page.evaluate(() => window.daubwell.lastCall());
  const snippet = await page.evaluate(() => document.getElementById('gdscript').textContent);
  const firstDab = call.dabs.slice(0, 5 * 16);

  const work = join(OUT, 'gdscript');
  rmSync(work, { recursive: true, force: true });
  const root = new URL('../../', import.meta.url).pathname;
  for (const [from, to] of [
    ['addon/daubwell_spans.gd', 'addons/daubwell/daubwell_spans.gd'],
    ['tests/godot/standin/daubwell_raster_standin.gd', 'standin/daubwell_raster_standin.gd'],
  ]) {
    mkdirSync(join(work, to, '..'), { recursive: true });
    writeFileSync(join(work, to), readFileSync(join(root, from)));
  }
  const indented = snippet
    .split('\n')
    .map((line) => (line ? `\t${line}` : line))
    .join('\n');
  writeFileSync(
    join(work, 'page_brush.gd'),
    [
      'extends RefCounted',
      '',
      '',
      'static func run() -> int:',
      '\tvar image := Image.create_empty(300, 200, false, Image.FORMAT_RGBA8)',
      '\tvar before_stroke := image.duplicate() as Image',
      '\tvar raster := DaubwellRaster.new()',
      `\tvar stroke := "${firstDab}".hex_decode().to_float64_array()`,
      `\tvar move := "${call.move}".hex_decode().to_float64_array()`,
      '\tvar to_x := move[0]',
      '\tvar to_y := move[1]',
      '\tvar pressure := move[2]',
      indented,
      '\tvar made: Dictionary = DaubwellRaster.calls[-1]',
      '\tvar color: Color = made.color',
      '\tprint("SPANS ", (made.spans as PackedFloat64Array).to_byte_array().hex_encode())',
      '\tvar values := PackedFloat64Array([color.r, color.g, color.b, color.a, made.opacity])',
      '\tprint("VALUES ", values.to_byte_array().hex_encode(), " ", made.seed, " ", made.erase)',
      '\treturn 0',
      '',
    ].join('\n'),
  );
  let run;
  try {
    run = execFileSync(
      process.execPath,
      [
        join(root, 'tools/godot/run_scripts.mjs'),
        '--project-root',
        work,
        '--include',
        join(work, 'addons'),
        '--include',
        join(work, 'standin'),
        join(work, 'page_brush.gd'),
      ],
      { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] },
    );
  } catch (error) {
    if (error.status === 77) {
      t.skip('the Godot engine is not cached and cannot be fetched');
      return;
    }
    throw new Error(`the page's GDScript failed in the engine:\n${error.stdout}${error.stderr}`);
  }
  const [red, green, blue] = [0x33, 0x66, 0x99].map((byte) => Math.fround(byte / 255));
  const values = Buffer.from(new Float64Array([red, green, blue, Math.fround(brush.alpha), brush.opacity]).buffer);
  assert.ok(call.spans.length > 100, 'the move made records');
  assert.equal(run.match(/^SPANS (\w*)$/m)?.[1], call.spans, 'records');
  assert.equal(run.match(/^VALUES (.*)$/m)?.[1], `${values.toString('hex')} 77 true`, 'colour, opacity, seed, erase');
});
