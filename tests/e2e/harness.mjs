// The browser-test harness: the built page served by `figuresmith serve` on a free port, opened in
// Debian's Chromium (headless, SwiftShader for WebGL2) through playwright-core. One server and one
// browser per test file, started on first use; every page gets a context of its own, so storage
// (preferences, recovery copies) never leaks from one test into the next.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { inflateSync } from 'node:zlib';
import { chromium } from 'playwright-core';

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
// FIGURESMITH_WEB_ROOT runs the tests on another build of the page.
export const webRoot = process.env.FIGURESMITH_WEB_ROOT
  ? path.resolve(process.env.FIGURESMITH_WEB_ROOT)
  : path.join(repoRoot, 'build-wasm', 'web');
const serverBin = path.join(repoRoot, 'build', 'bin', 'figuresmith');

// Time limits: each test gets `testTimeout`; a single wait inside one gets `waitTimeout`.
export const testTimeout = 180_000;
export const waitTimeout = 60_000;

const chromiumArgs = [
  '--no-sandbox', // the tests run as root, where Chromium's sandbox can't start
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  // WebGL2 on the CPU: the machines that run these tests have no GPU.
  '--use-angle=swiftshader',
  '--enable-unsafe-swiftshader',
];

// `figuresmith serve --port 0` on `root`; resolves once it printed its address.
export function startServer(root = webRoot) {
  return new Promise((resolve, reject) => {
    if (!existsSync(serverBin)) return reject(new Error(`${serverBin} is missing: build it first (ninja -C build figuresmith)`));
    if (!existsSync(path.join(root, 'index.html'))) return reject(new Error(`${root} has no page: build it first (ninja -C build-wasm)`));
    const child = spawn(serverBin, ['serve', '--port', '0', '--root', root], { stdio: ['ignore', 'pipe', 'pipe'] });
    // Whatever ends this process (a crash, the runner giving up) ends the server with it.
    const killOnExit = () => child.kill('SIGTERM');
    process.once('exit', killOnExit);
    let out = '';
    let err = '';
    let started = false;
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`figuresmith serve printed no address: ${out}${err}`));
    }, waitTimeout);
    child.stderr.on('data', (d) => { err += d; });
    child.stdout.on('data', (d) => {
      out += d;
      const m = /^Pellix Vector is served at (http:\/\/\S+)\n/m.exec(out);
      if (!m || started) return;
      started = true;
      clearTimeout(timer);
      const exited = new Promise((done) => child.once('exit', (code, signal) => done({ code, signal })));
      resolve({
        url: m[1],
        stderr: () => err,
        async stop() {
          if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
          return exited;
        },
      });
    });
    child.once('error', (e) => { clearTimeout(timer); reject(e); });
    child.once('exit', (code) => {
      process.off('exit', killOnExit);
      clearTimeout(timer);
      reject(new Error(`figuresmith serve ended with status ${code}: ${err}`));
    });
  });
}

// Chromium on a fresh profile: playwright makes a new temporary profile folder for every launch
// (it refuses --user-data-dir with launch()) and removes it on close.
export async function startBrowser() {
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: chromiumArgs,
    timeout: waitTimeout,
  });
  return {
    browser,
    close: () => browser.close().catch(() => {}),
  };
}

let shared = null;

// The file's server and browser, started on first use.
async function session() {
  if (!shared) {
    shared = (async () => {
      const server = await startServer();
      try {
        return { server, chrome: await startBrowser() };
      } catch (e) {
        await server.stop();
        throw e;
      }
    })();
  }
  return shared;
}

// Stops the file's browser and server; call it from an after() hook.
export async function shutdown() {
  if (!shared) return;
  const s = await shared.catch(() => null);
  shared = null;
  if (!s) return;
  await s.chrome.close();
  await s.server.stop();
}

// Opens the page in a new context. `query` is appended to the address ('?webgl'); `initScript`
// (a function) runs in the page before any of its own scripts. The page is closed when the test
// `t` ends. Every console line and uncaught page error is collected in `console`; the number of
// "started" events the window saw is window.__startedEvents, and window.__startedDetail tells
// whether the last one carried the instance. A test whose page threw an uncaught error fails,
// unless it provokes them on purpose (`allowPageErrors`).
export async function openPage(t, { query = '', initScript = null, viewport = { width: 1280, height: 800 },
  allowPageErrors = false } = {}) {
  const { server, chrome } = await session();
  const context = await chrome.browser.newContext({ viewport, acceptDownloads: true });
  t.after(() => context.close().catch(() => {}));
  const lines = [];
  t.after(() => {
    const errors = lines.filter((l) => l.startsWith('pageerror: '));
    if (!allowPageErrors && errors.length) throw new Error(`uncaught errors in the page:\n${errors.join('\n')}`);
  });
  context.setDefaultTimeout(waitTimeout);
  const page = await context.newPage();
  const waiters = new Set();
  const add = (line) => {
    lines.push(line);
    for (const w of waiters) w();
  };
  page.on('console', (msg) => add(msg.text()));
  page.on('pageerror', (e) => add(`pageerror: ${e.message}`));
  const downloads = [];
  page.on('download', (d) => downloads.push(d.suggestedFilename()));
  await page.addInitScript(() => {
    window.__startedEvents = 0;
    window.__startedDetail = false;
    window.addEventListener('started', (e) => {
      if (!(e instanceof CustomEvent)) return;
      window.__startedEvents += 1;
      window.__startedDetail = e.detail !== null && e.detail !== undefined;
    });
  });
  if (initScript) await page.addInitScript(initScript);
  await page.goto(server.url + query);
  // Resolves once `count` console lines equal `text` (they may have come already).
  const waitForConsole = (text, count = 1) => new Promise((resolve, reject) => {
    const check = () => {
      if (lines.filter((l) => l === text).length < count) return false;
      waiters.delete(check);
      clearTimeout(timer);
      resolve();
      return true;
    };
    const timer = setTimeout(() => {
      waiters.delete(check);
      reject(new Error(`no console line "${text}" (${count}×) in:\n${lines.join('\n')}`));
    }, waitTimeout);
    waiters.add(check);
    check();
  });
  return { page, context, console: lines, waitForConsole, downloads, url: server.url + query };
}

// Waits until the editor has started: the "started" event fired, the loading element is gone and
// window.figuresmith exists. On failure the console lines say why.
export async function waitForEditor(editor) {
  try {
    await editor.page.waitForFunction(
      () => window.__startedEvents > 0 && !document.getElementById('figuresmith_loading') && window.figuresmith,
      null,
      { timeout: waitTimeout },
    );
  } catch (e) {
    const loading = await editor.page.locator('#figuresmith_loading').textContent({ timeout: 1000 }).catch(() => null);
    throw new Error(`the editor didn't start (${e.message.split('\n')[0]})\nloading element: ${loading}\n` +
      `console:\n${editor.console.join('\n')}`);
  }
}

// Opens the page and waits for the editor.
export async function openEditor(t, options) {
  const editor = await openPage(t, options);
  await waitForEditor(editor);
  return editor;
}

// Decodes a PNG (8-bit greyscale, RGB or RGBA, not interlaced: what Chromium's screenshots are)
// into { width, height, rgba }.
export function decodePng(buf) {
  const signature = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
  if (!signature.every((b, i) => buf[i] === b)) throw new Error('not a PNG');
  let width = 0;
  let height = 0;
  let channels = 0;
  const idat = [];
  for (let at = 8; at < buf.length;) {
    const length = buf.readUInt32BE(at);
    const type = buf.toString('latin1', at + 4, at + 8);
    const data = buf.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      const [depth, colour, , , interlace] = data.subarray(8, 13);
      channels = { 0: 1, 2: 3, 6: 4 }[colour];
      if (depth !== 8 || !channels || interlace !== 0) throw new Error(`unsupported PNG (depth ${depth}, colour ${colour}, interlace ${interlace})`);
    } else if (type === 'IDAT') {
      idat.push(data);
    } else if (type === 'IEND') {
      break;
    }
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const src = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = rows.subarray(y * stride, (y + 1) * stride);
    const up = y > 0 ? rows.subarray((y - 1) * stride, y * stride) : Buffer.alloc(stride);
    for (let x = 0; x < stride; x++) {
      const a = x >= channels ? out[x - channels] : 0;
      const b = up[x];
      const c = x >= channels ? up[x - channels] : 0;
      let v = src[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      } else if (filter !== 0) throw new Error(`bad PNG filter ${filter}`);
      out[x] = v & 0xff;
    }
  }
  const rgba = Buffer.alloc(width * height * 4);
  for (let i = 0; i < width * height; i++) {
    const px = rows.subarray(i * channels, (i + 1) * channels);
    rgba[i * 4] = px[0];
    rgba[i * 4 + 1] = channels >= 3 ? px[1] : px[0];
    rgba[i * 4 + 2] = channels >= 3 ? px[2] : px[0];
    rgba[i * 4 + 3] = channels === 4 ? px[3] : 255;
  }
  return { width, height, rgba };
}

// How many pixels of a PNG differ from the colour [r, g, b].
export function pixelsUnlike(png, [r, g, b]) {
  const { width, height, rgba } = decodePng(png);
  let count = 0;
  for (let i = 0; i < width * height; i++) {
    if (rgba[i * 4] !== r || rgba[i * 4 + 1] !== g || rgba[i * 4 + 2] !== b) count++;
  }
  return { count, total: width * height };
}
