// Starting the editor page: the normal start, a browser without graphics, and ?webgl.
import assert from 'node:assert/strict';
import { after, test } from 'node:test';
import { openEditor, openPage, pixelsUnlike, shutdown, testTimeout, waitTimeout } from './harness.mjs';

after(shutdown);

const members = ['request', 'execute', 'commands', 'inspect', 'screenshot', 'openFile', 'captureDownloads', 'files', 'readFile'];

test('the editor starts: the loading text goes, "started" fires, the script object is complete and the canvas is drawn',
  { timeout: testTimeout }, async (t) => {
    const editor = await openEditor(t);
    const { page } = editor;
    const state = await page.evaluate((names) => ({
      events: window.__startedEvents,
      detail: window.__startedDetail,
      missing: names.filter((m) => typeof window.figuresmith[m] !== 'function'),
      canvas: document.getElementById('figuresmith_canvas') instanceof HTMLCanvasElement,
    }), members);
    assert.deepEqual(state, { events: 1, detail: true, missing: [], canvas: true });

    // The frame draws the interface: the canvas is more than the page's background #181818.
    // Poll screenshots until the first frames are presented.
    const canvas = page.locator('#figuresmith_canvas');
    const deadline = Date.now() + waitTimeout;
    let drawn = { count: 0, total: 1 };
    while (Date.now() < deadline) {
      drawn = pixelsUnlike(await canvas.screenshot(), [0x18, 0x18, 0x18]);
      if (drawn.count > drawn.total / 100) break;
    }
    assert.ok(drawn.count > drawn.total / 100, `only ${drawn.count} of ${drawn.total} pixels are drawn`);
    assert.deepEqual(editor.console.filter((l) => l.startsWith('pageerror')), []);
  });

test('without WebGPU and WebGL the page says it failed and what it needs, and keeps the loading element',
  { timeout: testTimeout }, async (t) => {
    const editor = await openPage(t, {
      initScript: () => {
        const getContext = HTMLCanvasElement.prototype.getContext;
        HTMLCanvasElement.prototype.getContext = function (type, ...rest) {
          if (/^(webgl2?|experimental-webgl)$/.test(type)) return null;
          return getContext.call(this, type, ...rest);
        };
        delete Navigator.prototype.gpu;
      },
    });
    const { page } = editor;
    await page.waitForFunction(() => {
      const el = document.getElementById('figuresmith_loading');
      return el && el.querySelectorAll('p').length >= 2;
    }, null, { timeout: waitTimeout });
    const shown = await page.evaluate(() => ({
      paragraphs: [...document.getElementById('figuresmith_loading').querySelectorAll('p')].map((p) => p.textContent),
      gpu: 'gpu' in navigator,
      events: window.__startedEvents,
    }));
    assert.equal(shown.gpu, false);
    assert.equal(shown.events, 0);
    assert.equal(shown.paragraphs.length, 2, shown.paragraphs.join(' | '));
    assert.match(shown.paragraphs[0], /^Pellix Vector failed to start: \S/);
    assert.equal(shown.paragraphs[1], 'A browser with WebGPU or WebGL2 is required.');
  });

// WebGL2 is the only painter; the query says it was asked for, which the log tells apart.
const backendLine = 'figuresmith-web: graphics backend: WebGL2';
for (const [query, line] of [['?webgl', `${backendLine} (asked for by the query string)`],
  ['?lang=de&renderer=webgl2', `${backendLine} (asked for by the query string)`], ['', backendLine]]) {
  test(`${query || 'no query'}: the editor starts on WebGL2 and logs how it was chosen`, { timeout: testTimeout }, async (t) => {
    const editor = await openEditor(t, {
      query,
      initScript: () => {
        window.__asked = { webgl2: 0 };
        const getContext = HTMLCanvasElement.prototype.getContext;
        HTMLCanvasElement.prototype.getContext = function (type, ...rest) {
          if (type === 'webgl2') window.__asked.webgl2 += 1;
          return getContext.call(this, type, ...rest);
        };
      },
    });
    const asked = await editor.page.evaluate(() => window.__asked);
    assert.ok(asked.webgl2 > 0, 'no WebGL2 context was asked for');
    const backend = editor.console.filter((l) => l.startsWith(backendLine));
    assert.deepEqual(backend, [line], editor.console.join('\n'));
    const made = await editor.page.evaluate(() => window.figuresmith.execute('file.new', {}));
    assert.equal(made.index, 0);
  });
}
