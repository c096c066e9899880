// What the browser tests of the editor share: talking to the editor through its script object,
// waiting for it, pressing keys as a person does, reading pixels, and the view's mapping between
// document points and window points.
import assert from 'node:assert/strict';
import { decodePng, waitTimeout } from './harness.mjs';

// --- Talking to the editor ---

export const request = (page, method, params = {}) =>
  page.evaluate(([m, p]) => window.figuresmith.request(m, p), [method, params]);
export const execute = (page, command, params = {}) => request(page, 'engine.execute', { command, params });
export const inspect = (page) => request(page, 'ui.inspect');
export const inspectDocument = (page) => request(page, 'document.inspect');
export const regions = async (page) => (await request(page, 'ui.docking')).regions;

// Polls `probe` until `ok` holds for what it gives; fails with the last value seen.
export async function until(what, probe, ok, timeout = waitTimeout) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await probe();
    if (ok(value)) return value;
    if (Date.now() > deadline) assert.fail(`${what}: gave up waiting; last seen ${JSON.stringify(value, null, 1).slice(0, 2000)}`);
    // Each probe waits for a frame of the editor's; this only keeps an idle page from spinning.
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

export const centre = ([x, y, w, h]) => [x + w / 2, y + h / 2];

// The region's rectangle once the layout has settled: a window that appears this frame may
// still move in the next one, so the same rectangle must come back twice in a row.
export async function settledRegion(page, name) {
  let previous = null;
  const rect = await until(`region ${name}`, () => regions(page).then((r) => r[name] ?? null), (r) => {
    const same = r !== null && previous !== null && r.every((v, i) => v === previous[i]);
    previous = r;
    return same && r[2] > 0 && r[3] > 0;
  });
  return rect;
}

// A real click in the middle of a laid-out region.
export async function clickRegion(page, name) {
  const [x, y] = centre(await settledRegion(page, name));
  await page.mouse.click(x, y);
}

// A key press as a person makes it: the keys held down until a frame of the editor's has run,
// then let go. (A tap too quick for any frame to see is a test of its own below.)
export async function tap(page, chord) {
  const keys = chord.split('+');
  for (const k of keys) await page.keyboard.down(k);
  // The editor asked for its frame when the key went down; ours come after it.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  for (const k of keys.reverse()) await page.keyboard.up(k);
}

// --- Gestures ---

// One frame of the page's, so that the editor sees each step of a gesture in a frame of its own.
export const frame = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

// A press where the last click was, sooner than the toolkit's double-click time (0.3 s), would be
// a double click; a person pauses longer than that before dragging what they just clicked.
let lastClick = null;
async function pauseAfterClick(page, at) {
  if (!lastClick || Math.hypot(at[0] - lastClick.at[0], at[1] - lastClick.at[1]) > 8) return;
  const wait = 400 - (Date.now() - lastClick.time);
  if (wait > 0) await page.waitForTimeout(wait);
}

// A drag as a person makes it: press, a few moves, release, each seen by a frame. Points are in
// window points; `keys` are held throughout (Shift, Alt).
export async function drag(page, from, to, { steps = 6, keys = [] } = {}) {
  await pauseAfterClick(page, from);
  await page.mouse.move(from[0], from[1]);
  await frame(page);
  for (const k of keys) await page.keyboard.down(k);
  await page.mouse.down();
  await frame(page);
  for (let i = 1; i <= steps; i++) {
    await page.mouse.move(from[0] + ((to[0] - from[0]) * i) / steps, from[1] + ((to[1] - from[1]) * i) / steps);
    await frame(page);
  }
  await page.mouse.up();
  await frame(page);
  for (const k of keys.reverse()) await page.keyboard.up(k);
  await frame(page);
}

export async function click(page, at) {
  await page.mouse.move(at[0], at[1]);
  await frame(page);
  await page.mouse.down();
  await frame(page);
  await page.mouse.up();
  lastClick = { at, time: Date.now() };
  await frame(page);
}

// --- Pixels ---

export async function screenshot(page) {
  return decodePng(await page.screenshot());
}

export function pixel(png, x, y) {
  const px = Math.round(x);
  const py = Math.round(y);
  if (px < 0 || py < 0 || px >= png.width || py >= png.height) return null;
  const i = (py * png.width + px) * 4;
  return [png.rgba[i], png.rgba[i + 1], png.rgba[i + 2]];
}

export const colours = {
  white: (p) => p.every((v) => v >= 245),
  red: ([r, g, b]) => r >= 200 && g <= 60 && b <= 60,
  blue: ([r, g, b]) => r <= 60 && g <= 60 && b >= 200,
  // The pasteboard: a neutral mid grey, darker than the artboard.
  grey: ([r, g, b]) => Math.abs(r - g) <= 8 && Math.abs(g - b) <= 8 && r >= 40 && r <= 170,
};

// Polls screenshots until `check(png)` gives no complaints (the canvas may show its image a frame
// or two after the change); fails with the complaints of the last one.
export async function untilPixels(page, what, check) {
  const deadline = Date.now() + waitTimeout;
  for (;;) {
    const png = await screenshot(page);
    const complaints = check(png);
    if (complaints.length === 0) return png;
    if (Date.now() > deadline) assert.fail(`${what}:\n${complaints.slice(0, 12).join('\n')}`);
  }
}

// --- The view: document points to window points and back ---

export function toScreen(ui, [x, y]) {
  const [cx, cy, cw, ch] = ui.canvas;
  return [cx + cw / 2 + (x - ui.center[0]) * ui.zoom, cy + ch / 2 + (y - ui.center[1]) * ui.zoom];
}

export function toDocument(ui, [sx, sy]) {
  const [cx, cy, cw, ch] = ui.canvas;
  return [ui.center[0] + (sx - cx - cw / 2) / ui.zoom, ui.center[1] + (sy - cy - ch / 2) / ui.zoom];
}

// Where a document rectangle {x, y, width, height} lies on screen: [left, top, right, bottom].
export function screenBox(ui, r) {
  const [l, t] = toScreen(ui, [r.x, r.y]);
  const [rr, b] = toScreen(ui, [r.x + r.width, r.y + r.height]);
  return [l, t, rr, b];
}

// Samples every 3 px along the horizontal and vertical lines through the rectangle's centre on
// screen, inside the canvas: well inside the rectangle the pixel must have the colour, well
// outside it must not. Edges (strokes, selection outlines, smoothing) are left out. Besides the
// complaints it counts the samples inside, so that a rectangle scrolled out of view can't pass.
export function rectangleComplaints(png, ui, rect, colour, name) {
  const [l, t, r, b] = screenBox(ui, rect);
  const [cx, cy, cw, ch] = ui.canvas;
  const inset = 6;
  const margin = 4;
  const clamp = (v, lo, hi) => Math.min(Math.max(v, lo), hi);
  const midX = clamp((l + r) / 2, cx + inset, cx + cw - inset);
  const midY = clamp((t + b) / 2, cy + inset, cy + ch - inset);
  const samples = [];
  for (let x = cx + inset; x <= cx + cw - inset; x += 3) samples.push([x, midY]);
  for (let y = cy + inset; y <= cy + ch - inset; y += 3) samples.push([midX, y]);
  const complaints = [];
  let inside = 0;
  for (const [x, y] of samples) {
    const inX = x > l + margin && x < r - margin;
    const inY = y > t + margin && y < b - margin;
    const outX = x < l - margin || x > r + margin;
    const outY = y < t - margin || y > b + margin;
    const p = pixel(png, x, y);
    if (inX && inY) {
      inside++;
      if (!colours[colour](p)) complaints.push(`${name} at (${x.toFixed(0)}, ${y.toFixed(0)}) is rgb(${p}), not ${colour}`);
    } else if ((outX || outY) && colours[colour](p)) {
      complaints.push(`(${x.toFixed(0)}, ${y.toFixed(0)}) outside ${name} is ${colour}`);
    }
  }
  if (inside < 5) complaints.push(`${name} is hardly on screen (${inside} samples inside ${[l, t, r, b].map(Math.round)})`);
  return complaints;
}

// --- Scenes ---

// A new document (RGB, so that #ff0000 shows as pure red) with painted rectangles, nothing selected.
export async function drawing(page, rectangles, { title = 'Drawing', width = 600, height = 400 } = {}) {
  return page.evaluate(async ([rects, doc]) => {
    const fs = window.figuresmith;
    await fs.execute('file.new', { title: doc.title, width: doc.width, height: doc.height });
    const ids = [];
    for (const r of rects) {
      const { id } = await fs.execute('shape.rectangle', { x: r.x, y: r.y, width: r.width, height: r.height });
      await fs.execute('paint.setFill', { ids: [id], color: r.fill });
      ids.push(id);
    }
    await fs.execute('select.none', {});
    return ids;
  }, [rectangles, { title, width, height }]);
}

// Document points → window points through the transform the canvas was drawn with (rotation too).
export function toWindow(ui, [x, y]) {
  const [a, b, c, d, e, f] = ui.canvasTransform;
  return [a * x + c * y + e, b * x + d * y + f];
}
