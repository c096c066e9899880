// The canvas tools as a person uses them: tools chosen by their keys and flyouts, shapes drawn and
// objects selected, moved, scaled, rotated and reshaped by real mouse drags at the places the view
// puts the art, each step checked in the document, undone with Ctrl+Z, and seen in the pixels.
import assert from 'node:assert/strict';
import { after, test } from 'node:test';
import { openEditor, shutdown, testTimeout } from './harness.mjs';
import {
  request, execute, inspect, inspectDocument, until, settledRegion, tap, pixel, colours, untilPixels, toWindow, frame,
  drag, click,
} from './editor_util.mjs';

after(shutdown);

// Ctrl+Z, once for each step, each seen through before the next.
async function undo(page, steps) {
  for (let i = 0; i < steps; i++) {
    const before = (await inspectDocument(page)).history.undo.length;
    await tap(page, 'Control+z');
    await until('an undo', () => inspectDocument(page), (d) => d.history.undo.length === before - 1);
  }
}

// A new document with nothing in it; returns the interface's state once its view has settled.
async function blank(page, { width = 600, height = 400 } = {}) {
  await execute(page, 'file.new', { title: 'Tools', width, height });
  return until('the new document on the canvas', () => inspect(page),
    (u) => !u.home && u.documents.length === 1 && Array.isArray(u.canvasTransform) && u.canvasTransform[0] > 0);
}

const node = async (page, id) => (await request(page, 'engine.execute', { command: 'document.node', params: { id } }));
const selection = async (page) => (await inspectDocument(page)).selection;
const anchors = (n) => n.node.kind.path.subpaths.flatMap((sp) => sp.anchors.map((a) => a.p));
// The box of a path's anchors: exact for rectangles, rotated rectangles and ellipses, whose
// extremes are anchors (the visual bounds also hold half the stroke).
function box(n) {
  const ps = anchors(n);
  const xs = ps.map((p) => p[0]);
  const ys = ps.map((p) => p[1]);
  const x = Math.min(...xs);
  const y = Math.min(...ys);
  return { x, y, width: Math.max(...xs) - x, height: Math.max(...ys) - y };
}
const near = (a, b, tol, what) => assert.ok(Math.abs(a - b) <= tol, `${what}: ${a} is not within ${tol} of ${b}`);

async function chooseTool(page, key, tool) {
  await tap(page, key);
  await until(`the ${tool} tool`, () => inspect(page), (u) => u.tool === tool);
}

// The last object drawn: the selection's only member once the history has `steps` entries.
async function drawn(page, steps) {
  const d = await until('the drawn object', () => inspectDocument(page),
    (x) => x.history.undo.length === steps && x.selection.length === 1);
  return node(page, d.selection[0]);
}

test('shapes drawn by dragging with the Rectangle, Ellipse and Star tools, Shift making a circle, each undone',
  { timeout: testTimeout }, async (t) => {
    const { page } = await openEditor(t);
    const ui = await blank(page);
    const start = (await inspectDocument(page)).history.undo.length;
    const W = (p) => toWindow(ui, p);

    await chooseTool(page, 'm', 'rectangle');
    await drag(page, W([100, 100]), W([300, 220]));
    const rect = await drawn(page, start + 1);
    assert.equal(rect.kind, 'Rectangle');
    near(box(rect).x, 100, 1, 'rectangle x');
    near(box(rect).y, 100, 1, 'rectangle y');
    near(box(rect).width, 200, 1.5, 'rectangle width');
    near(box(rect).height, 120, 1.5, 'rectangle height');

    // Shift makes the ellipse's box square: a circle as wide as the drag is long.
    await chooseTool(page, 'l', 'ellipse');
    await drag(page, W([350, 100]), W([450, 160]), { keys: ['Shift'] });
    const circle = await drawn(page, start + 2);
    assert.equal(circle.kind, 'Ellipse');
    near(box(circle).width, box(circle).height, 0.5, 'circle width vs height');
    near(box(circle).width, 100, 1.5, 'circle size');

    // The Star tool lives in the Rectangle slot's flyout.
    const slot = await settledRegion(page, 'tool:ellipse');
    await page.mouse.click(slot[0] + slot[2] / 2, slot[1] + slot[3] / 2, { button: 'right' });
    const item = await settledRegion(page, 'flyout:star');
    await page.mouse.click(item[0] + item[2] / 2, item[1] + item[3] / 2);
    await until('the star tool', () => inspect(page), (u) => u.tool === 'star');
    await drag(page, W([200, 320]), W([200, 270]));
    const star = await drawn(page, start + 3);
    assert.equal(anchors(star).length, 10, 'a five-pointed star has ten vertices');
    // Its first point is where the pointer was dragged to: 50 pt above the centre.
    const top = anchors(star).reduce((a, b) => (b[1] < a[1] ? b : a));
    near(top[0], 200, 1, 'star tip x');
    near(top[1], 270, 1, 'star tip y');

    // The rectangle shows on screen where it was drawn (new art is painted white with a black
    // stroke: paint it red to see it against the artboard).
    await execute(page, 'paint.setFill', { ids: [rect.node.id], color: '#ff0000' });
    await untilPixels(page, 'the drawn rectangle on screen', (png) => {
      const p = pixel(png, ...W([200, 160]));
      return colours.red(p) ? [] : [`the rectangle's middle is rgb(${p})`];
    });

    // Each shape is one undo step (and so is the paint).
    await undo(page, 4);
    assert.equal((await inspectDocument(page)).layerRows, 1);
  });

test('a click with a shape tool asks for the size; OK draws it there and remembers the values',
  { timeout: testTimeout }, async (t) => {
    const { page } = await openEditor(t);
    const ui = await blank(page);
    await chooseTool(page, 'm', 'rectangle');
    await click(page, toWindow(ui, [150, 120]));
    const asked = await until('the Rectangle dialog', () => inspect(page), (u) => u.dialog !== null);
    assert.equal(asked.dialog.fields.width, 100);
    assert.equal(asked.dialog.fields.height, 100);
    await request(page, 'ui.dialog.set', { fields: { width: 40 } });
    const ok = await settledRegion(page, 'dialog:button:OK');
    await page.mouse.click(ok[0] + ok[2] / 2, ok[1] + ok[3] / 2);
    const d = await until('the rectangle', () => inspectDocument(page), (x) => x.selection.length === 1);
    const r = await node(page, d.selection[0]);
    near(box(r).x, 150, 0.5, 'x');
    near(box(r).width, 40, 0.01, 'width');
    near(box(r).height, 100, 0.01, 'height');
    const { options } = await request(page, 'command', { id: 'tool.setOption', params: { tool: 'rectangle' } });
    assert.equal(options.width, 40);
  });

test('the Selection tool selects by click and marquee, moves, scales by a handle and rotates by a corner',
  { timeout: testTimeout }, async (t) => {
    const { page } = await openEditor(t);
    const ui = await blank(page);
    const W = (p) => toWindow(ui, p);
    const ids = [];
    for (const [x, y] of [[100, 100], [300, 200]]) {
      ids.push((await execute(page, 'shape.rectangle', { x, y, width: 100, height: 80 })).id);
    }
    await execute(page, 'select.none');
    const base = (await inspectDocument(page)).history.undo.length;
    await chooseTool(page, 'v', 'selection');

    // Click selects; a click on empty canvas deselects; a marquee over both selects both.
    await click(page, W([150, 140]));
    await until('first selected', () => selection(page), (s) => s.length === 1 && s[0] === ids[0]);
    await click(page, W([250, 50]));
    await until('nothing selected', () => selection(page), (s) => s.length === 0);
    await drag(page, W([80, 80]), W([320, 220]));
    await until('both selected by the marquee', () => selection(page), (s) => s.length === 2);

    // Move the first one by dragging it: 50 pt right, 30 pt down. (A click on one of several
    // selected objects only makes it the key object, so the selection is started afresh.)
    await click(page, W([250, 50]));
    await click(page, W([150, 140]));
    await until('first selected alone', () => selection(page), (s) => s.length === 1);
    await drag(page, W([150, 140]), W([200, 170]));
    const moved = await until('moved', () => node(page, ids[0]), (n) => Math.abs(box(n).x - 150) < 1.5);
    near(box(moved).y, 130, 1.5, 'moved y');

    // Scale by the bottom-right handle: the box grows to 150 × 120 from its top-left corner.
    await drag(page, W([250, 210]), W([300, 250]));
    const scaled = await until('scaled', () => node(page, ids[0]), (n) => Math.abs(box(n).width - 150) < 2);
    near(box(scaled).x, 150, 1, 'scaled x stays');
    near(box(scaled).height, 120, 2, 'scaled height');

    // Rotate from just outside the top-right corner, around the centre by a quarter turn with Shift.
    const b = box(scaled);
    const cx = b.x + b.width / 2;
    const cy = b.y + b.height / 2;
    const corner = [b.x + b.width, b.y];
    const out = 10 / ui.zoom;
    const from = W([corner[0] + out, corner[1] - out]);
    const r = Math.hypot(corner[0] + out - cx, corner[1] - out - cy);
    const a0 = Math.atan2(corner[1] - out - cy, corner[0] + out - cx);
    const a1 = a0 + Math.PI / 2 - 0.1;
    await drag(page, from, W([cx + r * Math.cos(a1), cy + r * Math.sin(a1)]), { keys: ['Shift'] });
    const turned = await until('rotated', () => node(page, ids[0]), (n) => Math.abs(box(n).width - 120) < 2);
    near(box(turned).height, 150, 2, 'rotated height');
    near(box(turned).x + box(turned).width / 2, cx, 1, 'rotated about the centre');

    // Each gesture is one step, and undoing walks back through them.
    const history = (await inspectDocument(page)).history.undo.length;
    assert.equal(history, base + 3);
    await undo(page, 3);
    const back = await until('undone', () => node(page, ids[0]), (n) => Math.abs(box(n).x - 100) < 0.01);
    near(box(back).width, 100, 0.01, 'original width');
  });

test('Direct Selection picks an anchor and drags it, then drags a handle; Shift constrains a move; each undone',
  { timeout: testTimeout }, async (t) => {
    const { page } = await openEditor(t);
    const ui = await blank(page);
    const W = (p) => toWindow(ui, p);
    const { id } = await execute(page, 'shape.ellipse', { x: 100, y: 100, width: 200, height: 100 });
    await execute(page, 'select.none');
    await chooseTool(page, 'a', 'directSelection');

    // The top anchor of the ellipse is at (200, 100): click it, then drag it up by 40 pt.
    await click(page, W([150, 150]));
    await click(page, W([200, 100]));
    await drag(page, W([200, 100]), W([200, 60]));
    const moved = await until('the anchor moved', () => node(page, id), (n) => anchors(n).some(([x, y]) => Math.abs(y - 60) < 1));
    assert.ok(anchors(moved).some(([x, y]) => Math.abs(x - 200) < 1 && Math.abs(y - 60) < 1));
    // The other anchors stayed.
    assert.ok(anchors(moved).some(([x, y]) => Math.abs(x - 100) < 0.01 && Math.abs(y - 150) < 0.01));

    // Its out handle lies 0.5523 × 100 pt to the right: drag it further right.
    const handle = [200 + 0.5522847498307936 * 100, 60];
    await drag(page, W(handle), W([handle[0] + 40, 60]));
    const bent = await until('the handle moved', () => node(page, id), (n) => {
      const top = n.node.kind.path.subpaths[0].anchors.find((a) => Math.abs(a.p[1] - 60) < 1);
      return top && top.out && Math.abs(top.out[0] - (handle[0] + 40)) < 1.5;
    });
    assert.ok(bent);

    // With the Selection tool, a Shift-drag at 20° moves along the horizontal instead, as far as
    // the pointer went.
    await chooseTool(page, 'v', 'selection');
    await click(page, W([200, 150]));
    const before = box(await node(page, id));
    await drag(page, W([200, 150]), W([260, 150 + 60 * Math.tan(Math.PI / 9)]), { keys: ['Shift'] });
    const reach = 60 / Math.cos(Math.PI / 9);
    const after = await until('moved', () => node(page, id), (n) => Math.abs(box(n).x - before.x - reach) < 1);
    near(box(after).y, before.y, 0.01, 'no vertical movement');

    // Three gestures, three undo steps: the ellipse is back as it was drawn.
    await undo(page, 3);
    const back = await node(page, id);
    assert.deepEqual(box(back), { x: 100, y: 100, width: 200, height: 100 });
    const top = back.node.kind.path.subpaths[0].anchors.find((a) => Math.abs(a.p[1] - 100) < 1e-9);
    assert.ok(top && Math.abs(top.p[0] - 200) < 1e-9, 'the top anchor is back at (200, 100)');
  });

test('a live corner widget rounds the rectangle corners by the distance dragged, as one undo step',
  { timeout: testTimeout }, async (t) => {
  const { page } = await openEditor(t);
  const ui = await blank(page);
  const W = (p) => toWindow(ui, p);
  const { id } = await execute(page, 'shape.rectangle', { x: 100, y: 100, width: 200, height: 160 });
  await chooseTool(page, 'v', 'selection');
  // The widget sits inside the top-left corner, 12 screen pixels in along its diagonal.
  const d = 12 / ui.zoom / Math.SQRT2;
  const widget = W([100 + d, 100 + d]);
  const target = W([100 + 30, 100 + 30]);
  await drag(page, widget, target);
  const rounded = await until('rounded', () => node(page, id), (n) => (n.node.kind.live?.radii ?? [0])[0] > 1);
  const r = rounded.node.kind.live.radii;
  assert.ok(r.every((v) => Math.abs(v - r[0]) < 1e-9), `all corners alike: ${r}`);
  // The radius is how far the widget went from the corner along its diagonal: (30, 30) pt away.
  near(r[0], 30 * Math.SQRT2, 1.5, 'radius');
  assert.equal(rounded.kind, 'Rounded Rectangle');
  await undo(page, 1);
  const square = await node(page, id);
  assert.equal(square.kind, 'Rectangle');
  assert.ok((square.node.kind.live?.radii ?? [0]).every((v) => v === 0), 'the corners are sharp again');
});

test('a rectangle started a pixel from another one\'s corner snaps onto it exactly', { timeout: testTimeout }, async (t) => {
  const { page } = await openEditor(t);
  const ui = await blank(page);
  await execute(page, 'shape.rectangle', { x: 100, y: 100, width: 100, height: 80 });
  await execute(page, 'select.none');
  await chooseTool(page, 'm', 'rectangle');
  const [cx, cy] = toWindow(ui, [200, 180]);
  await drag(page, [cx + 1.2, cy + 1.2], toWindow(ui, [300, 260]));
  const d = await until('the second rectangle', () => inspectDocument(page), (x) => x.selection.length === 1);
  const [first] = anchors(await node(page, d.selection[0]));
  assert.deepEqual(first, [200, 180]);
});

test('every tool of the shape groups draws its figure by a drag, one undo step each', { timeout: testTimeout }, async (t) => {
  const { page } = await openEditor(t);
  const ui = await blank(page, { width: 800, height: 600 });
  const W = (p) => toWindow(ui, p);
  // The tool, and the kind of object it draws.
  const cases = [
    ['lineSegment', 'Line'], ['arc', 'Path'], ['spiral', 'Path'], ['rectangularGrid', 'Group'], ['polarGrid', 'Group'],
    ['rectangle', 'Rectangle'], ['roundedRectangle', 'Rounded Rectangle'], ['ellipse', 'Ellipse'], ['polygon', 'Polygon'],
    ['star', 'Path'], ['flare', 'Group'],
  ];
  let steps = (await inspectDocument(page)).history.undo.length;
  const emptyRows = (await inspectDocument(page)).layerRows;
  for (const [i, [tool, kind]] of cases.entries()) {
    await request(page, 'ui.tool.select', { tool });
    const x = 80 + (i % 4) * 180;
    const y = 80 + Math.floor(i / 4) * 170;
    await drag(page, W([x, y]), W([x + 90, y + 70]));
    steps += 1;
    const drawnNode = await drawn(page, steps);
    assert.equal(drawnNode.kind, kind, tool);
  }
  // Each drawing was one step: as many undos take the document back to empty, one object each.
  const rows = async () => (await inspectDocument(page)).layerRows;
  for (let left = cases.length; left > 0; left--) {
    const before = await rows();
    await undo(page, 1);
    assert.ok(await rows() < before, `undo ${cases.length - left + 1} removed an object`);
  }
  assert.equal(await rows(), emptyRows);
});
