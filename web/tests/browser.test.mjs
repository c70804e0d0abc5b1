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
import { mkdtempSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { chromium } from 'playwright-core';

import { startServer } from '../serve.mjs';

const OUT = process.env.DAUBWELL_WEB_OUT;
const EXAMPLES = new URL('../../examples/', import.meta.url).pathname;
const FRAME_MS = 1000 / 60;

// The network flags keep the browser from calling out: a closed network refuses it.
const BROWSER_OPTIONS = {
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
};

let server;
let browser;
let profile;
let page;

before(async () => {
  mkdirSync(OUT, { recursive: true });
  server = await startServer(process.env.DAUBWELL_PAGE_DIR);
  profile = mkdtempSync(join(tmpdir(), 'daubwell-chromium-'));
  browser = await chromium.launchPersistentContext(profile, {
    ...BROWSER_OPTIONS,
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
// canvas pixels, fractions kept); answers how many pointer events the page
// timed, and what each event's call was (window.daubwell.lastCall()).
async function penStroke(points) {
  return page.evaluate((path) => {
    const canvas = document.getElementById('canvas');
    const box = canvas.getBoundingClientRect();
    const before = window.daubwell.strokeCallTimes.length;
    const calls = [];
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
      calls.push(window.daubwell.lastCall());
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
    return { events: window.daubwell.strokeCallTimes.length - before, calls };
  }, points);
}

// The stroke lines of an exported script's calls: each call's command and
// its operands (hex floats, as written).
function strokeLines(script) {
  return script
    .split('\n')
    .filter((line) => /^(scaled_stroke|stamped_pen_stroke|dab) /.test(line))
    .map((line) => {
      const [command, ...operands] = line.split(' ');
      return { command, operands };
    });
}

// A wave across the canvas with the pressure rising and falling.
function wave(fromX, toX, y, amplitude, steps) {
  return Array.from({ length: steps + 1 }, (_, i) => {
    const t = i / steps;
    return [fromX + (toX - fromX) * t + 0.37, y + amplitude * Math.sin(t * 6.3) + 0.21, 0.2 + 0.8 * Math.sin(t * 3.1)];
  });
}

test('strokes painted a call per pointer move are the exported script replayed by the native tool', async () => {
  await clearCanvas();
  await setControls({ radius: 32, stamped: false, opacity: 0.6, color: '#2050c0', newSeed: true });
  const timesBefore = await page.evaluate(() => window.daubwell.strokeCallTimes.length);
  const { events } = await penStroke(wave(80, 940, 300, 120, 90));
  assert.equal(events, 91, 'one call per pointer event');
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

  // A mouse stroke too, with an aspect and angle: a mouse paints at full pressure.
  await setControls({ radius: 12, aspect: 0.4, angle: 35, erase: false, color: '#c03020' });
  const box = await page.locator('#canvas').boundingBox();
  await page.mouse.move(box.x + 200, box.y + 600);
  await page.mouse.down();
  for (let i = 1; i <= 30; i++) {
    await page.mouse.move(box.x + 200 + i * 20, box.y + 600 - i * 9);
  }
  await page.mouse.up();
  // Stamped dabs a third of the radius apart, crossing both strokes, the pressure rising from 0 at contact.
  await setControls({ radius: 20, aspect: 0.7, angle: 100, stamped: true, spacing: 0.35, color: '#208040' });
  await penStroke(wave(120, 900, 420, -200, 40).map(([x, y], i) => [x, y, Math.min(i / 10, 1)]));

  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#export')]);
  const script = readFileSync(await download.path(), 'utf8');
  assert.equal(script, await page.evaluate(() => window.daubwell.script()));
  assert.equal(script.match(/^blend /gm).length, 3, 'one call a stroke');
  const lines = strokeLines(script);
  const paths = lines.filter((line) => line.command === 'scaled_stroke');
  assert.equal(paths.length, 2, 'the pen and the mouse stroke are path strokes');
  assert.equal(paths[0].operands.length, 3 + 91 * 3, "the pen stroke's brush and every sample");
  const mousePressures = paths[1].operands.slice(3).filter((_, i) => i % 3 === 2);
  assert.equal(mousePressures.length, 31);
  assert.ok(
    mousePressures.every((pressure) => pressure === '0x1p+0'),
    `mouse pressures ${mousePressures}`,
  );
  const stamped = lines.filter((line) => line.command === 'stamped_pen_stroke');
  assert.equal(stamped.length, 1, 'the stamped stroke is its samples too');
  assert.equal(stamped[0].operands.length, 4 + 41 * 3, "the stamped stroke's brush, spacing and every sample");
  assert.equal(lines.length, paths.length + stamped.length, 'nothing else in the calls');
  const native = nativeRender('pointer-strokes', script);
  assert.match(native.report, /call 3: true/);
  assertSameBytes(await pageBytes(), native.bytes, 'page against native');
});

test('a pen that touches down at pressure 0 paints nothing there, and a stroke tapers in from it', async () => {
  await setControls({ width: 400, height: 200, paper: '#ffffff' });
  await clearCanvas();
  const paper = await pageBytes();
  await setControls({ radius: 24, aspect: 1, angle: 0, stamped: false, opacity: 1, color: '#000000' });
  await setControls({ erase: false, newSeed: false, seed: 5 });
  const path = Array.from({ length: 21 }, (_, i) => [100.5 + i * 10, 100.5, Math.min(i / 10, 1)]);
  const { calls } = await penStroke(path);
  assert.equal(calls[0].spans, '', 'the touch down made no records');
  assert.deepEqual(calls[0].region, [0, 0, 0, 0], 'nor a region');
  assert.ok(calls[1].spans.length > 0, 'the first move paints');
  const painted = await pageBytes();
  // Painted pixels by column, and the stroke's width at its start and at full pressure.
  const paintedIn = (x0, x1, y0, y1) => {
    let count = 0;
    for (let y = y0; y < y1; y++) {
      for (let x = x0; x < x1; x++) {
        const at = (y * 400 + x) * 4;
        count += painted.compare(paper, at, at + 4, at, at + 4) !== 0;
      }
    }
    return count;
  };
  assert.equal(paintedIn(0, 100, 0, 200), 0, 'nothing behind the touch down, where a full-size dab would reach 24 px');
  assert.equal(paintedIn(100, 110, 0, 95), 0, 'nothing 5 px off the path next to the touch down');
  assert.ok(paintedIn(200, 210, 0, 90) > 40, 'a full-pressure part reaches 10 px off the path');
  assertSameBytes(
    painted,
    nativeRender('pen-at-zero', await page.evaluate(() => window.daubwell.script())).bytes,
    'native',
  );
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
  await setControls({ radius: 6, aspect: 1, stamped: true, spacing: 0.3, newSeed: false, seed: 11 });
  await penStroke(wave(10, 90, 30, 15, 20));
  const script = await page.evaluate(() => window.daubwell.script());
  assert.ok(script.startsWith(readFileSync(join(EXAMPLES, 'overlap.script'), 'utf8')));
  assertSameBytes(await pageBytes(), nativeRender('example-and-stroke', script).bytes, 'overlap.script and a stroke');

  const refused = await page.evaluate(() => window.daubwell.loadScript('canvas 4 4\nblend 1 0 0 1 1 1 0\nbogus\n'));
  assert.match(refused, /^script:3: /);
});

test('controls: erase lowers alpha only; a new seed changes the jitter and not the grain; undo', async () => {
  // An opaque layer, where erasing leaves the colour as it is.
  assert.equal(await page.evaluate(() => window.daubwell.loadScript('canvas 320 200 240 232 216 255\n')), '');
  const paper = await pageBytes();
  await setControls({
    radius: 30,
    aspect: 1,
    stamped: false,
    opacity: 0.6,
    color: '#103080',
    newSeed: false,
  });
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

// The PNG the page downloads, of p_kind ('flattened' or 'layer'), as the
// native tool decodes it with libpng.
async function downloadedPng(kind) {
  await page.selectOption('#pngKind', kind);
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#savePng')]);
  assert.equal(download.suggestedFilename(), 'playground.png');
  const path = join(OUT, `download-${kind}.png`);
  await download.saveAs(path);
  return nativeRender(`download-${kind}`, `load ${path}\n`).bytes;
}

test('an erased stroke shows the paper in the PNG over the paper, and transparency in the layered one', async () => {
  await setControls({ width: 300, height: 200, paper: '#f0e8d8' });
  await clearCanvas();
  await setControls({ radius: 40, aspect: 1, angle: 0, stamped: false, opacity: 1, color: '#103080', erase: false });
  await setControls({ newSeed: false, seed: 9 });
  await penStroke(wave(30, 270, 100, 20, 24).map(([x, y]) => [x, y, 1]));
  // An eraser scrubbing down and back: each stroke takes a share of what the last one left.
  await setControls({ erase: true, radius: 20 });
  for (let pass = 0; pass < 3; pass++) {
    await penStroke([
      [150.5, 10.5, 1],
      [150.5, 190.5, 1],
    ]);
  }
  await setControls({ erase: false });
  const layer = await pageBytes();
  assertSameBytes(await downloadedPng('layer'), layer, 'the layered PNG');
  const flattened = await downloadedPng('flattened');
  const paper = [0xf0, 0xe8, 0xd8];
  let erased = 0;
  let translucent = 0;
  for (let at = 0; at < layer.length; at += 4) {
    const alpha = layer[at + 3];
    assert.equal(flattened[at + 3], 255, `alpha of pixel ${at / 4} over the paper`);
    const over = [0, 1, 2].map((channel) =>
      Math.round((layer[at + channel] * alpha + paper[channel] * (255 - alpha)) / 255),
    );
    assert.deepEqual([...flattened.subarray(at, at + 3)], over, `pixel ${at / 4} over the paper`);
    const x = (at / 4) % 300;
    erased += alpha === 0 && x > 145 && x < 156 && Math.abs(Math.floor(at / 1200) - 100) < 15;
    translucent += alpha > 0 && alpha < 255;
  }
  assert.ok(erased > 100, `${erased} pixels erased through the paint to the paper`);
  assert.ok(translucent > 1000, `${translucent} translucent pixels`);
  assertSameBytes(layer, nativeRender('erased', await page.evaluate(() => window.daubwell.script())).bytes, 'native');
});

test('undo and redo through strokes, a clear and a load give back the exact pictures and scripts', async () => {
  // A fresh page: its first canvas is where undo ends.
  await page.reload();
  await page.waitForSelector('body[data-ready="true"]');
  await setControls({ radius: 14, aspect: 1, angle: 0, stamped: false, opacity: 0.7, erase: false, newSeed: true });
  const state = async () => ({
    bytes: await pageBytes(),
    script: await page.evaluate(() => window.daubwell.script()),
    disabled: await page.evaluate(() => [
      document.getElementById('undo').disabled,
      document.getElementById('redo').disabled,
    ]),
  });
  const states = [await state()];
  await setControls({ width: 200, height: 150 });
  await clearCanvas();
  states.push(await state());
  for (const [color, y] of [
    ['#a02020', 40],
    ['#20a020', 75],
  ]) {
    await setControls({ color });
    await penStroke(wave(10, 190, y, 20, 16));
    states.push(await state());
  }
  await setControls({ erase: true });
  await penStroke(wave(100, 110, 10, 0, 4).map(([x], i) => [x, 10 + i * 35, 1]));
  await setControls({ erase: false, width: 120, height: 90 });
  assert.equal(await page.textContent('#clear'), 'New 120 × 90 canvas', 'Clear says it makes a canvas of the new size');
  states.push(await state());
  await clearCanvas();
  states.push(await state());
  await penStroke(wave(10, 110, 45, 10, 10));
  states.push(await state());
  await page.setInputFiles('#load', join(EXAMPLES, 'overlap.script'));
  await page.waitForFunction(() => document.getElementById('status').textContent === 'Script replayed.');
  states.push(await state());

  const same = async (wanted, what) => {
    const now = await state();
    assertSameBytes(now.bytes, wanted.bytes, what);
    assert.equal(now.script, wanted.script, `${what}: script`);
  };
  // Back to the first picture with the buttons and the keys, then forward again.
  const undos = [() => page.click('#undo'), () => page.keyboard.press('Control+z')];
  for (let i = states.length - 2; i >= 0; i--) {
    await undos[i % 2]();
    await same(states[i], `undo to state ${i}`);
  }
  assert.deepEqual((await state()).disabled, [true, false], 'nothing left to undo');
  await page.keyboard.press('Control+z');
  await same(states[0], 'one undo more');
  const redos = [
    () => page.click('#redo'),
    () => page.keyboard.press('Control+Shift+z'),
    () => page.keyboard.press('Control+y'),
  ];
  for (let i = 1; i < states.length; i++) {
    await redos[i % 3]();
    await same(states[i], `redo to state ${i}`);
  }
  assert.deepEqual((await state()).disabled, [false, true], 'nothing left to redo');

  // Undone to before the clear: the script is the strokes before it again, as the native tool paints them.
  for (let i = 0; i < 3; i++) {
    await page.click('#undo');
  }
  await same(states[4], 'undo of the load, the stroke and the clear');
  assertSameBytes(states[4].bytes, nativeRender('undone-clear', states[4].script).bytes, 'the script before the clear');
  // A new stroke takes the place of what was undone.
  await penStroke(wave(10, 190, 120, 10, 12));
  assert.deepEqual((await state()).disabled, [false, true], 'a stroke ends what redo could put again');
  await page.click('#undo');
  await same(states[4], 'undo of the new stroke');
});

test('the brush outline follows the pointer with the radius, aspect and angle of the dab it paints', async () => {
  await setControls({ width: 300, height: 200 });
  await clearCanvas();
  await setControls({ radius: 30, aspect: 0.4, angle: 35, stamped: false, opacity: 1, erase: false, newSeed: false });
  const box = await page.locator('#canvas').boundingBox();
  const outline = () =>
    page.evaluate(() => {
      const ellipse = document.querySelector('#outline ellipse');
      const values = Object.fromEntries(
        ['cx', 'cy', 'rx', 'ry'].map((name) => [name, Number(ellipse.getAttribute(name))]),
      );
      return { ...values, transform: ellipse.getAttribute('transform'), shown: ellipse.checkVisibility() };
    });
  for (const [x, y] of [
    [150, 100],
    [60.5, 140.25],
  ]) {
    await page.mouse.move(box.x + x, box.y + y);
    const shown = await outline();
    assert.ok(shown.shown, 'the outline is shown over the canvas');
    assert.deepEqual([shown.cx, shown.cy, shown.rx, shown.ry], [x, y, 30, 12], 'centre and radii');
    assert.equal(shown.transform, `rotate(35 ${x} ${y})`);
  }
  await page.mouse.move(box.x - 20, box.y + 50);
  assert.equal((await outline()).shown, false, 'no outline off the canvas');

  // The dab painted where the outline was covers its inside and nothing well beyond it.
  await page.mouse.move(box.x + 150, box.y + 100);
  const { cx, cy, rx, ry } = await outline();
  const before = await pageBytes();
  await penStroke([[cx, cy, 1]]);
  const painted = await pageBytes();
  const angle = (35 * Math.PI) / 180;
  let inside = 0;
  let insidePainted = 0;
  for (let y = 0; y < 200; y++) {
    for (let x = 0; x < 300; x++) {
      const [dx, dy] = [x + 0.5 - cx, y + 0.5 - cy];
      const along = dx * Math.cos(angle) + dy * Math.sin(angle);
      const across = -dx * Math.sin(angle) + dy * Math.cos(angle);
      const distance = Math.hypot(along / rx, across / ry);
      const isPainted = painted[(y * 300 + x) * 4 + 3] !== before[(y * 300 + x) * 4 + 3];
      if (distance < 0.8) {
        inside++;
        insidePainted += isPainted;
      }
      assert.ok(distance < 1.2 || !isPainted, `pixel ${x}, ${y} painted at ${distance.toFixed(2)} of the outline`);
    }
  }
  assert.ok(insidePainted > inside * 0.95, `${insidePainted} of the ${inside} pixels well inside the outline painted`);
  await page.click('#undo');
});

// Where the page wrote a script the memory could not hold from address 0 on, it hung or broke: the timeout says so.
test(
  'a loaded script is refused whole: a NUL byte as the native tool refuses it, and one the memory cannot hold',
  { timeout: 60000 },
  async () => {
    await setControls({ width: 64, height: 48 });
    await clearCanvas();
    await setControls({ radius: 10, opacity: 1, erase: false });
    await penStroke(wave(5, 60, 24, 8, 8));
    const before = { bytes: await pageBytes(), script: await page.evaluate(() => window.daubwell.script()) };
    const unchanged = async (what) => {
      assertSameBytes(await pageBytes(), before.bytes, what);
      assert.equal(await page.evaluate(() => window.daubwell.script()), before.script, `${what}: script`);
      assert.equal(await page.getAttribute('#status', 'class'), 'error', `${what}: shown as an error`);
    };

    const withNul = 'canvas 8 8\nblend 1 0 0 1 1 1 0\nend\0\ndab 4 4 2 2 0\n';
    const scriptPath = join(OUT, 'nul.script');
    writeFileSync(scriptPath, withNul);
    let native;
    try {
      execFileSync(process.env.DAUBWELL_RENDER, [scriptPath, '-o', join(OUT, 'nul.rgba')], { stdio: 'pipe' });
    } catch (error) {
      native = error.stderr.toString().trim();
    }
    assert.equal(native, `${scriptPath}:3: unknown command 'end\\x00'`);
    await page.setInputFiles('#load', { name: 'nul.script', mimeType: 'text/plain', buffer: Buffer.from(withNul) });
    await page.waitForSelector('#status.error');
    assert.equal(await page.textContent('#status'), native.replace(scriptPath, 'script'));
    await unchanged('a NUL byte');

    // The core's memory taken but for less than the script needs.
    const problem = await page.evaluate(() => {
      const { core } = window.daubwell;
      const taken = [];
      for (let size = 1 << 30; size >= 1 << 12; size >>>= 1) {
        for (let pointer; (pointer = core._malloc(size));) {
          taken.push(pointer);
        }
      }
      try {
        return window.daubwell.loadScript(`canvas 4 4\n${'#'.repeat(1 << 20)}\n`);
      } finally {
        taken.forEach((pointer) => core._free(pointer));
      }
    });
    assert.equal(problem, "script: too large for the page's memory");
    await unchanged('a script the memory cannot hold');
    await penStroke(wave(5, 60, 10, 4, 6));
    assertSameBytes(
      await pageBytes(),
      nativeRender('after-memory', await page.evaluate(() => window.daubwell.script())).bytes,
      'painting on',
    );
  },
);

// The drawing of the README's screenshot: three strokes and an eraser across them.
async function drawScreenshotPicture() {
  await setControls({ width: 1024, height: 768, paper: '#f7f2e6', newSeed: true, erase: false, aspect: 1, angle: 0 });
  await clearCanvas();
  const strokes = [
    [{ color: '#1f4fb8', radius: 26, stamped: false, opacity: 0.75 }, wave(90, 930, 230, 110, 80)],
    [{ color: '#d0502a', radius: 14, stamped: true, spacing: 0.25, opacity: 0.72 }, wave(120, 900, 430, -90, 80)],
    [
      { color: '#2a8a4a', radius: 40, stamped: false, opacity: 0.45, aspect: 0.35, angle: 60 },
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
  await setControls({ erase: false, color: '#1f4fb8', radius: 26, aspect: 0.6, angle: 30 });
  const script = await page.evaluate(() => window.daubwell.script());
  assertSameBytes(await pageBytes(), nativeRender('screenshot', script).bytes, 'the drawing');
  return script;
}

// The page in windows of 1280 x 720 and 1920 x 1080 CSS pixels at pixel
// ratios 1 and 2: the canvas at a whole number of device pixels per image
// pixel (or smaller, to fit), every control in view, nothing to scroll
// sideways. Screenshots of each go to DAUBWELL_WEB_OUT; the 1280 x 720 one
// at ratio 1 is the README's docs/playground.png.
test('the page fits 1280 x 720 and larger windows, crisp at pixel ratios 1 and 2', async () => {
  const script = await drawScreenshotPicture();
  const windows = [
    // width, height, pixel ratio, device pixels per image pixel (0: smaller, to fit)
    [1280, 720, 1, 0],
    [1280, 720, 2, 1],
    [1920, 1080, 1, 1],
    [1920, 1080, 2, 2],
  ];
  // A browser of its own: the tests' one has a fixed window and pixel ratio.
  const windowsBrowser = await chromium.launch(BROWSER_OPTIONS);
  try {
    for (const [width, height, ratio, devicePixels] of windows) {
      const shown = await windowsBrowser.newPage({ viewport: { width, height }, deviceScaleFactor: ratio });
      const problems = [];
      shown.on('console', (message) => message.type() === 'error' && problems.push(message.text()));
      shown.on(
        'response',
        (response) => response.status() >= 400 && problems.push(`${response.status()} ${response.url()}`),
      );
      await shown.goto(page.url());
      await shown.waitForSelector('body[data-ready="true"]');
      assert.equal(await shown.evaluate((text) => window.daubwell.loadScript(text), script), '');
      const box = await shown.locator('#canvas').boundingBox();
      await shown.mouse.move(box.x + box.width * 0.3, box.y + box.height * 0.8);
      const layout = await shown.evaluate(() => {
        const inView = (element) => {
          const rect = element.getBoundingClientRect();
          return rect.width > 0 && rect.left >= 0 && rect.right <= innerWidth && rect.bottom <= innerHeight;
        };
        const canvas = document.getElementById('canvas');
        return {
          sideways: document.documentElement.scrollWidth - innerWidth,
          canvasInView: inView(canvas),
          devicePixels: (canvas.getBoundingClientRect().width * devicePixelRatio) / canvas.width,
          outOfView: [...document.querySelectorAll('#controls label, #toolbar > *:not(.separator)')]
            .filter((element) => !inView(element))
            .map((element) => element.textContent.trim() || element.id),
        };
      });
      const what = `${width} x ${height} at ${ratio}`;
      assert.equal(layout.sideways, 0, `${what}: nothing to scroll sideways`);
      assert.ok(layout.canvasInView, `${what}: the whole canvas in view`);
      assert.deepEqual(layout.outOfView, [], `${what}: controls out of view`);
      assert.deepEqual(problems, [], `${what}: console errors and failed requests (a favicon's 404)`);
      if (devicePixels) {
        assert.equal(layout.devicePixels, devicePixels, `${what}: device pixels per image pixel`);
      } else {
        assert.ok(layout.devicePixels < 1, `${what}: shown smaller, ${layout.devicePixels}`);
      }
      const path = join(OUT, `page-${width}x${height}-at-${ratio}.png`);
      await shown.screenshot({ path });
      console.log(`screenshot: ${path}`);
      await shown.close();
    }
  } finally {
    await windowsBrowser.close();
  }
});

// The GDScript the page shows, run in the real engine (tools/godot) with the
// addon's DaubwellStroke and the DaubwellRaster stand-in that keeps its calls:
// for every pointer event of a stroke it makes the page's call, to the bit,
// for a path stroke and for stamped dabs.
test('the GDScript the page shows makes the calls the page made for a stroke', async (t) => {
  await setControls({ width: 300, height: 200 });
  await clearCanvas();
  const brush = { color: '#336699', opacity: 0.75, radius: 20, aspect: 0.45, angle: 30 };
  // A pen touching down at 0, pressing harder where it stands, then on across the canvas's edge.
  const path = [
    [100.25, 120.5, 0],
    [100.25, 120.5, 0.25],
    [130.75, 110.25, 0.5],
    [170.75, 90.25, 0.875],
    [171, 90.5, 0.875],
    [240.125, 30.5, 1],
    [310.5, 15.25, 0.625],
  ];
  const strokes = [];
  for (const [name, kind] of [
    ['path', { stamped: false }],
    ['stamped', { stamped: true, spacing: 0.4 }],
  ]) {
    await setControls({ ...brush, ...kind, erase: true, newSeed: false, seed: 77 });
    const { calls } = await penStroke(path);
    const snippet = await page.evaluate(() => document.getElementById('gdscript').textContent);
    strokes.push({ name, calls, snippet });
  }

  const work = join(OUT, 'gdscript');
  rmSync(work, { recursive: true, force: true });
  const root = new URL('../../', import.meta.url).pathname;
  const addon = readdirSync(join(root, 'addon')).filter((name) => name.endsWith('.gd'));
  assert.ok(addon.includes('daubwell_stroke.gd'), `DaubwellStroke among the addon's scripts ${addon}`);
  for (const [from, to] of [
    ...addon.map((name) => [`addon/${name}`, `addons/daubwell/${name}`]),
    ['tests/godot/standin/daubwell_raster_standin.gd', 'standin/daubwell_raster_standin.gd'],
  ]) {
    mkdirSync(join(work, to, '..'), { recursive: true });
    writeFileSync(join(work, to), readFileSync(join(root, from)));
  }
  const eachPoint = await page.evaluate(() => window.daubwell.gdscriptEachPoint);
  const indent = (text, tabs) =>
    text
      .split('\n')
      .map((line) => (line ? `${'\t'.repeat(tabs)}${line}` : line))
      .join('\n');
  for (const { name, calls, snippet } of strokes) {
    const split = snippet.indexOf(eachPoint);
    assert.ok(split > 0, `the ${name} snippet has its press part and its part for each point`);
    writeFileSync(
      join(work, `page_${name}.gd`),
      [
        'extends RefCounted',
        '',
        '',
        'static func run() -> int:',
        '\tDaubwellRaster.calls.clear()',
        '\tvar image := Image.create_empty(300, 200, false, Image.FORMAT_RGBA8)',
        '\tvar raster := DaubwellRaster.new()',
        '\tvar before_stroke: Image',
        '\tvar stroke: DaubwellStroke',
        `\tvar points := "${calls.at(-1).points}".hex_decode().to_float64_array()`,
        indent(snippet.slice(0, split), 1),
        '\tfor i in range(0, points.size(), 3):',
        '\t\tvar x := points[i]',
        '\t\tvar y := points[i + 1]',
        '\t\tvar pressure := points[i + 2]',
        indent(snippet.slice(split), 2),
        '\tfor made: Dictionary in DaubwellRaster.calls:',
        '\t\tvar color: Color = made.color',
        '\t\tvar values := PackedFloat64Array([color.r, color.g, color.b, color.a, made.opacity])',
        '\t\tprint("CALL ", values.to_byte_array().hex_encode(), " ", made.seed, " ", made.erase, " ", ',
        '\t\t\t\t(made.spans as PackedFloat64Array).to_byte_array().hex_encode())',
        '\treturn 0',
        '',
      ].join('\n'),
    );
  }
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
        ...strokes.map(({ name }) => join(work, `page_${name}.gd`)),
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
  const values = Buffer.from(new Float64Array([red, green, blue, 1, brush.opacity]).buffer);
  // Each script's output follows the line the runner prints as it starts it.
  const outputs = run.split(/^.*page_\w+\.gd.*$/m).filter((part) => part.includes('CALL '));
  assert.equal(outputs.length, 2, `two scripts' calls in:\n${run}`);
  strokes.forEach(({ name, calls }, i) => {
    const made = calls.filter(({ region }) => region[2] > 0 && region[3] > 0);
    assert.equal(calls[0].spans, '', `${name}: the touch down at pressure 0 made no records`);
    assert.ok(made.length >= 4 && made.every(({ spans }) => spans.length > 100), `${name}: the moves made records`);
    const engine = [...outputs[i].matchAll(/^CALL (.*)$/gm)].map((match) => match[1]);
    const wanted = made.map(({ spans }) => `${values.toString('hex')} 77 true ${spans}`);
    assert.equal(engine.length, wanted.length, `${name}: calls`);
    engine.forEach((got, call) => {
      // Records run to thousands of characters: where they part, and a little of each from there.
      let at = 0;
      while (at < got.length && got[at] === wanted[call][at]) {
        at++;
      }
      assert.ok(
        got === wanted[call],
        `${name}: call ${call} (colour, opacity, seed, erase and records) parts at character ${at} of ` +
          `${got.length} and ${wanted[call].length}: ${got.slice(at, at + 64)}..., not ${wanted[call].slice(at, at + 64)}...`,
      );
    });
  });
});
