// A picture of the running editor for the README: one document with a few rectangles, saved as
// build-wasm/e2e/editor.png.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { after, test } from 'node:test';
import { decodePng, openEditor, repoRoot, shutdown, testTimeout, waitTimeout } from './harness.mjs';

after(shutdown);

const shotPath = path.join(repoRoot, 'build-wasm', 'e2e', 'editor.png');

const rectangles = [
  { x: 60, y: 60, width: 220, height: 140, fill: '#e0483e' },
  { x: 180, y: 150, width: 200, height: 200, fill: '#2f7fd8' },
  { x: 330, y: 80, width: 180, height: 120, fill: '#f2b632' },
];

// Pixels close to an sRGB colour given as #rrggbb.
function pixelsNear(png, hex) {
  const want = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
  const { width, height, rgba } = decodePng(png);
  let count = 0;
  for (let i = 0; i < width * height; i++) {
    if (want.every((v, c) => Math.abs(rgba[i * 4 + c] - v) <= 8)) count++;
  }
  return count;
}

test('a screenshot of the editor with a drawing', { timeout: testTimeout }, async (t) => {
  const { page } = await openEditor(t);
  await page.evaluate(async (rects) => {
    const fs = window.figuresmith;
    await fs.execute('file.new', { title: 'Shapes', width: 595, height: 420 });
    for (const r of rects) {
      const { id } = await fs.execute('shape.rectangle', { x: r.x, y: r.y, width: r.width, height: r.height });
      await fs.execute('paint.setFill', { ids: [id], color: r.fill });
    }
    await fs.execute('select.none', {});
  }, rectangles);
  // Until every rectangle shows (the canvas may draw a frame or two late).
  const deadline = Date.now() + waitTimeout;
  let shot;
  let seen = [];
  do {
    shot = await page.screenshot();
    seen = rectangles.map((r) => pixelsNear(shot, r.fill));
  } while (seen.some((n) => n < 200) && Date.now() < deadline);
  assert.ok(seen.every((n) => n >= 200), `pixels of each fill: ${seen.join(', ')}`);
  await mkdir(path.dirname(shotPath), { recursive: true });
  await page.screenshot({ path: shotPath });
});
