// Figures of the editor page in headless Chromium (SwiftShader, so absolute times are the CPU's):
//   a) start-up: navigation to the "started" event and to the first animation frame after it,
//      median of fresh page loads;
//   b) the size of the gzip'd program the page downloads;
//   c) frames while panning a document of 10,000 rectangles with the wheel.
// Run from the repository root after building the page and the server:
//   node bench/page_bench.mjs
// Prints a table and writes it as JSON to build-wasm/page_bench.json.
import { statSync } from 'node:fs';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { openEditor, repoRoot, shutdown, waitTimeout, webRoot } from '../tests/e2e/harness.mjs';

const loads = 5;
const objects = 10_000;
// Wheel steps of half a notch (20 px), down, up past the start and down again: the view keeps
// most of the drawing in sight throughout.
const steps = [...Array(15).fill(50), ...Array(30).fill(-50), ...Array(15).fill(50)];

// A test context's after() for the harness outside the test runner: closed when the bench ends.
const cleanups = [];
const context = { after: (fn) => cleanups.push(fn) };

const median = (xs) => quantile(xs, 0.5);
function quantile(xs, q) {
  const s = [...xs].sort((a, b) => a - b);
  if (s.length === 0) return NaN;
  const at = (s.length - 1) * q;
  const lo = Math.floor(at);
  const hi = Math.ceil(at);
  return s[lo] + (s[hi] - s[lo]) * (at - lo);
}
const round = (v, digits = 1) => Number(v.toFixed(digits));

// Each load in a context of its own: nothing cached from the previous one.
async function startup() {
  const runs = [];
  for (let i = 0; i < loads; i++) {
    const editor = await openEditor(context, {
      initScript: () => {
        window.addEventListener('started', () => {
          window.__benchStarted = performance.now();
          requestAnimationFrame(() => { window.__benchFrame = performance.now(); });
        });
      },
    });
    await editor.page.waitForFunction(() => window.__benchFrame !== undefined, null, { timeout: waitTimeout });
    runs.push(await editor.page.evaluate(() => ({ started: window.__benchStarted, frame: window.__benchFrame })));
    await editor.context.close();
  }
  return {
    loads,
    startedMs: round(median(runs.map((r) => r.started))),
    firstFrameMs: round(median(runs.map((r) => r.frame))),
    runs: runs.map((r) => ({ startedMs: round(r.started), firstFrameMs: round(r.frame) })),
  };
}

async function panning() {
  const { page } = await openEditor(context);
  const made = await page.evaluate(async (count) => {
    const fs = window.figuresmith;
    const side = Math.ceil(Math.sqrt(count));
    const pitch = 20;
    await fs.execute('file.new', { title: 'Many', width: side * pitch, height: side * pitch });
    const begun = performance.now();
    // All asked for in one script turn: the next frame drains them together.
    const pending = [];
    for (let i = 0; i < count; i++) {
      const x = (i % side) * pitch + 3;
      const y = Math.floor(i / side) * pitch + 3;
      pending.push(fs.execute('shape.rectangle', { x, y, width: pitch - 6, height: pitch - 6 }));
    }
    await Promise.all(pending);
    const createMs = performance.now() - begun;
    await fs.execute('select.none', {});
    await fs.request('command', { id: 'view.fitArtboard' });
    const doc = await fs.request('document.inspect', {});
    return { createMs, children: doc.layers.reduce((n, l) => n + l.childCount, 0) };
  }, objects);
  if (made.children !== objects) throw new Error(`the document has ${made.children} objects, not ${objects}`);

  const ui = await page.evaluate(() => window.figuresmith.inspect());
  const [cx, cy, cw, ch] = ui.canvas;
  const x = cx + cw / 2;
  const y = cy + ch / 2;
  // The first drawing of the whole document is not part of the panning figures.
  for (const deadline = Date.now() + waitTimeout; ;) {
    const u = await page.evaluate(() => window.figuresmith.inspect());
    if (!u.perf.canvasWaiting && u.perf.canvas !== 'deferred') break;
    if (Date.now() > deadline) throw new Error('the canvas never finished drawing the document');
  }

  const samples = await page.evaluate(async ([dys, px, py]) => {
    const fs = window.figuresmith;
    const out = [];
    for (const dy of dys) {
      const begun = performance.now();
      await fs.request('ui.wheel', { x: px, y: py, dx: 0, dy });
      const requestMs = performance.now() - begun;
      const u = await fs.inspect();
      out.push({ requestMs, frameMs: u.perf.frameMs, renderMs: u.renderMs, canvas: u.perf.canvas, center: u.center });
    }
    return out;
  }, [steps, x, y]);
  const moved = samples.filter((s, i) => (i === 0 ? s.center[1] !== ui.center[1] : s.center[1] !== samples[i - 1].center[1]));
  if (moved.length < steps.length / 2) throw new Error(`the view moved on only ${moved.length} of ${steps.length} wheel steps`);

  const figures = (key) => {
    const xs = samples.map((s) => s[key]).filter((v) => typeof v === 'number' && Number.isFinite(v));
    return { median: round(median(xs)), p90: round(quantile(xs, 0.9)), max: round(Math.max(...xs)) };
  };
  const actions = {};
  for (const s of samples) actions[s.canvas] = (actions[s.canvas] ?? 0) + 1;
  return {
    objects,
    createMs: round(made.createMs),
    zoom: round(ui.zoom, 4),
    canvas: ui.canvas,
    steps: steps.length,
    frameMs: figures('frameMs'),
    renderMs: figures('renderMs'),
    requestMs: figures('requestMs'),
    canvasActions: actions,
  };
}

function table(result) {
  const rows = [
    ['start-up: "started" (median of ' + result.startup.loads + ')', `${result.startup.startedMs} ms`],
    ['start-up: first frame after it', `${result.startup.firstFrameMs} ms`],
    ['program (figuresmith.wasm.gz)', `${result.programGzipBytes} bytes (${round(result.programGzipBytes / 1048576, 2)} MiB)`],
    [`${result.pan.objects} rectangles: made in`, `${result.pan.createMs} ms`],
    [`pan, ${result.pan.steps} wheel steps: frameMs`, `median ${result.pan.frameMs.median}, p90 ${result.pan.frameMs.p90}, max ${result.pan.frameMs.max}`],
    ['pan: renderMs', `median ${result.pan.renderMs.median}, p90 ${result.pan.renderMs.p90}, max ${result.pan.renderMs.max}`],
    ['pan: one ui.wheel request, settled', `median ${result.pan.requestMs.median}, p90 ${result.pan.requestMs.p90}, max ${result.pan.requestMs.max} ms`],
    ['pan: canvas actions', Object.entries(result.pan.canvasActions).map(([k, v]) => `${k} ${v}`).join(', ')],
  ];
  const width = Math.max(...rows.map(([k]) => k.length));
  return rows.map(([k, v]) => `${k.padEnd(width)}  ${v}`).join('\n');
}

try {
  const result = {
    when: new Date().toISOString(),
    webRoot: path.relative(repoRoot, webRoot) || '.',
    startup: await startup(),
    programGzipBytes: statSync(path.join(webRoot, 'figuresmith.wasm.gz')).size,
    pan: await panning(),
  };
  console.log(table(result));
  const out = path.join(repoRoot, 'build-wasm', 'page_bench.json');
  await writeFile(out, `${JSON.stringify(result, null, 2)}\n`);
  console.log(`\nwritten to ${path.relative(process.cwd(), out)}`);
} finally {
  for (const fn of cleanups.reverse()) await fn();
  await shutdown();
}
