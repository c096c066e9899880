// The panels, menus and file dialogs as a person uses them: real mouse drags and clicks on the
// widgets where the frame laid them out, checked in the document and its undo steps.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, test } from 'node:test';
import { decodePng, openEditor, shutdown, testTimeout, waitTimeout } from './harness.mjs';
import {
  clickRegion, drag, execute, frame, inspect, inspectDocument, request, settledRegion, tap, until,
} from './editor_util.mjs';

after(shutdown);

const undoSteps = async (page) => (await inspectDocument(page)).history.undo.length;
const node = (page, id) => execute(page, 'document.node', { id });
// The object's paint as the document holds it.
const fillOf = async (page, id) => JSON.stringify((await node(page, id)).node.appearance ?? (await node(page, id)).node);

// A document with three rectangles at different places, all selected.
async function threeRectangles(page) {
  await execute(page, 'file.new', { title: 'Panels', width: 600, height: 400 });
  const ids = [];
  for (const [x, y, w] of [[60, 40, 80], [200, 120, 60], [380, 220, 100]]) {
    ids.push((await execute(page, 'shape.rectangle', { x, y, width: w, height: 50 })).id);
  }
  await execute(page, 'select.set', { ids });
  await until('the document on the canvas', () => inspect(page), (u) => !u.home && Array.isArray(u.canvasTransform));
  return ids;
}

// Shows a panel from the Window menu, as a person picks it there.
async function showPanel(page, panel) {
  await request(page, 'ui.menu.invoke', { id: 'window.panel', params: { panel, toggle: true } });
  await frame(page);
}

test('a drag in the Color panel\'s field paints the fill live and makes one undo step', { timeout: testTimeout }, async (t) => {
  const { page } = await openEditor(t);
  const ids = await threeRectangles(page);
  await execute(page, 'select.set', { ids: [ids[0]] });
  await showPanel(page, 'color');
  const field = await settledRegion(page, 'color:field');
  const before = await undoSteps(page);
  const first = await fillOf(page, ids[0]);
  await drag(page, [field[0] + 5, field[1] + 5], [field[0] + field[2] - 5, field[1] + field[3] / 3], { steps: 8 });
  const after = await until('the drag ended', () => inspectDocument(page), (d) => d.history.undo.length !== before);
  assert.equal(after.history.undo.length, before + 1, 'one undo step for the whole drag');
  assert.notDeepEqual(await fillOf(page, ids[0]), first);
  await tap(page, 'Control+z');
  await until('undone', () => undoSteps(page), (n) => n === before);
  assert.deepEqual(await fillOf(page, ids[0]), first);
});

test('the Align panel and Object › Align line objects up, one undo step each', { timeout: testTimeout }, async (t) => {
  const { page } = await openEditor(t);
  const ids = await threeRectangles(page);
  await showPanel(page, 'align');
  const before = await undoSteps(page);
  await clickRegion(page, 'align:horizontal:left');
  await until('aligned left', () => undoSteps(page), (n) => n === before + 1);
  for (const id of ids) assert.equal((await node(page, id)).bounds[0], 60);
  // The menu's item runs the alignment it names, without asking.
  await request(page, 'ui.menu.invoke', { path: ['Object', 'Align', 'Vertical Align Bottom'] });
  await until('aligned bottom', () => undoSteps(page), (n) => n === before + 2);
  const bottoms = await Promise.all(ids.map(async (id) => { const b = (await node(page, id)).bounds; return b[1] + b[3]; }));
  assert.ok(bottoms.every((b) => Math.abs(b - bottoms[0]) < 1e-9), `bottoms: ${bottoms}`);
  assert.doesNotMatch((await inspect(page)).status, /invalid/);
});

test('History: a click on an earlier step goes back to it', { timeout: testTimeout }, async (t) => {
  const { page } = await openEditor(t);
  const ids = await threeRectangles(page);
  await execute(page, 'object.move', { dx: 10, dy: 0 });
  await execute(page, 'object.move', { dx: 0, dy: 10 });
  await showPanel(page, 'history');
  const steps = await undoSteps(page);
  // Back to just after the third rectangle was drawn: the two moves are undone.
  await clickRegion(page, `history:step:${steps - 2}`);
  await until('stepped back', () => undoSteps(page), (n) => n === steps - 2);
  assert.equal((await node(page, ids[0])).bounds[0], 60);
});

test('File › Export… downloads a PNG of the artboard with the pixels drawn', { timeout: testTimeout }, async (t) => {
  const { page } = await openEditor(t);
  await execute(page, 'file.new', { title: 'Poster', width: 100, height: 60 });
  const { id } = await execute(page, 'shape.rectangle', { x: 0, y: 0, width: 50, height: 60 });
  await execute(page, 'paint.setFill', { ids: [id], color: '#ff0000' });
  await request(page, 'ui.menu.invoke', { path: ['File', 'Export…'] });
  assert.equal((await inspect(page)).dialog.kind, 'export');
  const download = page.waitForEvent('download', { timeout: waitTimeout });
  await clickRegion(page, 'dialog:button:Export');
  const file = await download;
  assert.equal(file.suggestedFilename(), 'Poster.png');
  const png = decodePng(await (await file.createReadStream()).toArray().then((c) => Buffer.concat(c)));
  assert.deepEqual([png.width, png.height], [100, 60]);
  const at = (x, y) => Array.from(png.rgba.slice((y * png.width + x) * 4, (y * png.width + x) * 4 + 4));
  assert.deepEqual(at(20, 30), [255, 0, 0, 255]);
  assert.equal(at(80, 30)[3], 0, 'the right half is transparent');
});

test('Save As… asks for a name; the download takes it and the tab shows it', { timeout: testTimeout }, async (t) => {
  const { page } = await openEditor(t);
  await threeRectangles(page);
  await request(page, 'ui.menu.invoke', { path: ['File', 'Save As…'] });
  const field = await settledRegion(page, 'dialog:name');
  await page.mouse.click(field[0] + 8, field[1] + field[3] / 2);
  await page.keyboard.press('Control+a');
  await page.keyboard.type('Harbour');
  await frame(page);
  const download = page.waitForEvent('download', { timeout: waitTimeout });
  await clickRegion(page, 'dialog:button:Save');
  assert.equal((await download).suggestedFilename(), 'Harbour.figuresmith');
  const d = await inspectDocument(page);
  assert.equal(d.title, 'Harbour');
  assert.equal(d.dirty, false);
});

test('a screenshot of the editor with its panels open', { timeout: testTimeout }, async (t) => {
  const { page } = await openEditor(t, { viewport: { width: 1440, height: 900 } });
  const ids = await threeRectangles(page);
  await execute(page, 'paint.setFill', { ids: [ids[0]], color: '#e4572e' });
  await execute(page, 'paint.setFill', { ids: [ids[1]], color: '#17bebb' });
  await execute(page, 'paint.setFill', { ids: [ids[2]], color: '#ffc914' });
  await execute(page, 'select.set', { ids: [ids[1]] });
  await execute(page, 'window.panel.float', { panel: 'color', x: 900, y: 90 });
  await execute(page, 'window.panel.float', { panel: 'stroke', x: 900, y: 470 });
  await frame(page);
  await settledRegion(page, 'color:field');
  const shot = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'docs', 'panels.png');
  await mkdir(path.dirname(shot), { recursive: true });
  await page.screenshot({ path: shot });
  const u = await inspect(page);
  assert.equal(u.dialog, null);
});
