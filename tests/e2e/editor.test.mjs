// The editor as a person uses it: real clicks, wheel turns and key presses at the places the last
// frame laid out (ui.docking regions), checked both in the interface's state and in the pixels on
// screen. Scripts only set the scene (documents, shapes) where a person's route would be long.
import assert from 'node:assert/strict';
import { after, test } from 'node:test';
import { openEditor, shutdown, testTimeout } from './harness.mjs';
import {
  request,
  execute,
  inspect,
  inspectDocument,
  regions,
  until,
  centre,
  settledRegion,
  clickRegion,
  tap,
  screenshot,
  pixel,
  colours,
  untilPixels,
  toScreen,
  toDocument,
  screenBox,
  rectangleComplaints,
  drawing,
} from './editor_util.mjs';

after(shutdown);

const red = { x: 100, y: 80, width: 200, height: 120, fill: '#ff0000' };
const blue = { x: 380, y: 240, width: 120, height: 100, fill: '#0000ff' };

// --- Tests ---

test('a click on a Home preset makes a document: a tab, and a white artboard on the grey pasteboard',
  { timeout: testTimeout }, async (t) => {
    const { page } = await openEditor(t);
    const start = await inspect(page);
    assert.equal(start.home, true);
    assert.deepEqual(start.documents, []);

    const { presets } = await execute(page, 'file.newPresets');
    const preset = presets.find((p) => p.name === 'Print');
    assert.ok(preset, `presets: ${presets.map((p) => p.name).join(', ')}`);
    await clickRegion(page, 'home:preset:Print');

    const ui = await until('the new document', () => inspect(page), (u) => u.documents.length === 1 && !u.home);
    assert.equal(ui.documents[0].active, true);
    assert.equal(ui.rotation, 0);
    const doc = await inspectDocument(page);
    assert.equal(doc.artboards.length, 1);
    const board = doc.artboards[0];
    assert.deepEqual([board.width, board.height], [preset.settings.width, preset.settings.height]);
    // The document's tab is laid out next to Home.
    const laid = await regions(page);
    assert.ok(laid['tab:0'], `regions: ${Object.keys(laid).join(', ')}`);
    assert.ok(laid['tab:0'][0] > laid['tab:home'][0]);

    const [l, top, r, bottom] = screenBox(ui, board);
    const [cx, , cw] = ui.canvas;
    // Pasteboard to the left and right of the fitted artboard, at its middle height.
    assert.ok(l - cx > 12 && cx + cw - r > 12, `no pasteboard beside the artboard ${[l, r]} in ${ui.canvas}`);
    const probes = [
      { at: [(l + r) / 2, (top + bottom) / 2], colour: 'white', what: 'the middle of the artboard' },
      { at: [l + 10, top + 10], colour: 'white', what: 'the artboard\'s top left' },
      { at: [(cx + l) / 2, (top + bottom) / 2], colour: 'grey', what: 'the pasteboard left of the artboard' },
      { at: [(r + cx + cw) / 2, (top + bottom) / 2], colour: 'grey', what: 'the pasteboard right of the artboard' },
    ];
    await untilPixels(page, 'the artboard on the pasteboard', (png) => probes
      .map(({ at, colour, what }) => ({ p: pixel(png, ...at), colour, what }))
      .filter(({ p, colour }) => !colours[colour](p))
      .map(({ p, colour, what }) => `${what} is rgb(${p}), not ${colour}`));
  });

test('painted rectangles show on the canvas where the view puts them', { timeout: testTimeout }, async (t) => {
  const { page } = await openEditor(t);
  await drawing(page, [red, blue]);
  const ui = await inspect(page);
  assert.equal(ui.rotation, 0);
  await untilPixels(page, 'the rectangles on screen', (png) => [
    ...rectangleComplaints(png, ui, red, 'red', 'the red rectangle'),
    ...rectangleComplaints(png, ui, blue, 'blue', 'the blue rectangle'),
  ]);
  // Between them the artboard stays white.
  const png = await screenshot(page);
  const between = toScreen(ui, [340, 220]);
  assert.ok(colours.white(pixel(png, ...between)), `between the rectangles: rgb(${pixel(png, ...between)})`);
});

test('the wheel over the canvas pans the view, and the drawing moves with it', { timeout: testTimeout }, async (t) => {
  const { page } = await openEditor(t);
  await drawing(page, [red]);
  const before = await inspect(page);
  await untilPixels(page, 'the red rectangle before panning', (png) => rectangleComplaints(png, before, red, 'red', 'the red rectangle'));

  // Over the canvas, one notch down: the view goes down the page, the drawing moves up.
  await page.mouse.move(...toScreen(before, [red.x + red.width / 2, red.y + red.height / 2]));
  await page.mouse.wheel(0, 100);
  const panned = await until('the view to pan', () => inspect(page), (u) => u.center[1] !== before.center[1]);
  assert.equal(panned.zoom, before.zoom);
  assert.equal(panned.center[0], before.center[0]);
  const moved = (panned.center[1] - before.center[1]) * before.zoom;
  // A notch is a modest step: the drawing stays in sight.
  assert.ok(moved > 5 && moved < 200, `one notch down moved the view by ${moved} px (want a few tens, downwards)`);
  await untilPixels(page, 'the red rectangle after panning', (png) => rectangleComplaints(png, panned, red, 'red', 'the red rectangle'));
});

test('Ctrl with the wheel zooms about the pointer: the point under it stays', { timeout: testTimeout }, async (t) => {
  const { page } = await openEditor(t);
  await drawing(page, [red]);
  const before = await inspect(page);
  await untilPixels(page, 'the red rectangle before zooming', (png) => rectangleComplaints(png, before, red, 'red', 'the red rectangle'));

  // Off the view's centre, so that zooming about the middle instead would move the point.
  const pointer = toScreen(before, [red.x + 30, red.y + 30]);
  const under = toDocument(before, pointer);
  await page.mouse.move(...pointer);
  await page.keyboard.down('Control');
  await page.mouse.wheel(0, -100);
  await page.keyboard.up('Control');
  const zoomed = await until('the view to zoom', () => inspect(page), (u) => u.zoom !== before.zoom);
  assert.ok(zoomed.zoom > before.zoom && zoomed.zoom < before.zoom * 4,
    `Ctrl + one notch up took the zoom from ${before.zoom} to ${zoomed.zoom}`);
  const still = toDocument(zoomed, pointer);
  assert.ok(Math.hypot(still[0] - under[0], still[1] - under[1]) < 0.5, `under the pointer was ${under}, now ${still}`);
  await untilPixels(page, 'the red rectangle after zooming', (png) => rectangleComplaints(png, zoomed, red, 'red', 'the red rectangle'));

  // And back out with a notch down.
  await page.keyboard.down('Control');
  await page.mouse.wheel(0, 100);
  await page.keyboard.up('Control');
  const out = await until('the view to zoom out', () => inspect(page), (u) => u.zoom < zoomed.zoom);
  assert.ok(Math.abs(out.zoom - before.zoom) < 1e-6 * before.zoom, `in and out again: ${before.zoom} → ${out.zoom}`);
  const back = toDocument(out, pointer);
  assert.ok(Math.hypot(back[0] - under[0], back[1] - under[1]) < 0.5, `under the pointer was ${under}, now ${back}`);
});

test('the Layers panel by mouse: the eye hides the layer and its drawing; Ctrl+Z shows it again',
  { timeout: testTimeout }, async (t) => {
    const { page } = await openEditor(t);
    await drawing(page, [red]);
    const ui = await inspect(page);
    await untilPixels(page, 'the red rectangle', (png) => rectangleComplaints(png, ui, red, 'red', 'the red rectangle'));
    const layer = (await inspectDocument(page)).layers[0];
    assert.equal(layer.visible, true);

    await clickRegion(page, 'panelTab:layers');
    const eye = `layer:${layer.id}:visible`;
    await until('the Layers tab to show its rows', () => regions(page), (r) => eye in r);
    await clickRegion(page, eye);
    await until('the layer to be hidden', () => inspectDocument(page), (d) => d.layers[0].visible === false);
    const where = centre(screenBox(ui, red));
    await untilPixels(page, 'the hidden layer\'s drawing', (png) => {
      const p = pixel(png, ...where);
      return colours.white(p) ? [] : [`the hidden rectangle's middle is rgb(${p}), not the white artboard`];
    });

    // The key goes to the editor: the canvas has had the focus since the click.
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'figuresmith_canvas');
    await tap(page, 'Control+z');
    await until('the layer to be shown again', () => inspectDocument(page), (d) => d.layers[0].visible === true);
    await untilPixels(page, 'the red rectangle back', (png) => rectangleComplaints(png, ui, red, 'red', 'the red rectangle'));
  });

test('document tabs take a click; Tab hides the panels, toolbar and Control bar, and Tab again brings them back',
  { timeout: testTimeout }, async (t) => {
    const { page } = await openEditor(t);
    await execute(page, 'file.new', { title: 'One' });
    await execute(page, 'file.new', { title: 'Two' });
    let ui = await inspect(page);
    assert.deepEqual(ui.documents.map((d) => [d.title, d.active]), [['One', false], ['Two', true]]);

    await clickRegion(page, 'tab:0');
    ui = await until('the first tab to be active', () => inspect(page), (u) => u.documents[0].active);
    assert.equal(ui.documents[1].active, false);

    const dock = await settledRegion(page, 'dock');
    const shown = (u) => [u.dock, u.toolbar, u.control_bar];
    assert.deepEqual(shown(ui), [true, true, true]);
    // The dock side of the window, as drawn with the panels.
    const withPanels = await screenshot(page);
    // The share of the dock's pixels (every other row and column) that differ between two shots.
    const differing = (a, b) => {
      let changed = 0;
      let all = 0;
      const [x0, y0, w, h] = dock.map(Math.round);
      for (let y = y0; y < y0 + h; y += 2) {
        for (let x = x0; x < x0 + w; x += 2) {
          const p = pixel(a, x, y);
          const q = pixel(b, x, y);
          if (!p || !q) continue;
          all++;
          if (p.some((v, i) => Math.abs(v - q[i]) > 16)) changed++;
        }
      }
      return all ? changed / all : 0;
    };

    await tap(page, 'Tab');
    ui = await until('Tab to hide the chrome', () => inspect(page), (u) => !u.dock);
    assert.deepEqual(shown(ui), [false, false, false]);
    // The canvas takes the room of the toolbar and the dock.
    assert.deepEqual([ui.canvas[0], ui.canvas[0] + ui.canvas[2]], [0, ui.window.width], `canvas ${ui.canvas}`);
    await untilPixels(page, 'the dock side without panels', (png) => {
      const share = differing(png, withPanels);
      return share > 0.3 ? [] : [`only ${(share * 100).toFixed(1)}% of the dock's area changed`];
    });

    await tap(page, 'Tab');
    ui = await until('Tab to show the chrome again', () => inspect(page), (u) => u.dock);
    assert.deepEqual(shown(ui), [true, true, true]);
    assert.deepEqual(await settledRegion(page, 'dock'), dock);
    await untilPixels(page, 'the dock side with panels again', (png) => {
      const share = differing(png, withPanels);
      return share < 0.02 ? [] : [`${(share * 100).toFixed(1)}% of the dock's area differs from before`];
    });
  });

test('Ctrl+S downloads the document; dropping that file on the canvas opens it in a new tab with the same drawing',
  { timeout: testTimeout }, async (t) => {
    const { page } = await openEditor(t);
    await drawing(page, [red, blue], { title: 'Kept' });
    const saved = await inspectDocument(page);
    await page.evaluate(() => window.figuresmith.captureDownloads(true));

    const ui = await inspect(page);
    // A click on empty pasteboard gives the canvas the keyboard.
    const [cx, cy] = ui.canvas;
    await page.mouse.click(cx + 8, cy + 8);
    await tap(page, 'Control+s');
    const files = await until('the saved file', () => page.evaluate(() => window.figuresmith.files()),
      (names) => names.some((n) => n.endsWith('.figuresmith')));
    const name = files.find((n) => n.endsWith('.figuresmith'));
    assert.match(name, /Kept/);
    const length = await page.evaluate((n) => window.figuresmith.readFile(n).length, name);
    assert.ok(length > 0);

    // Dropped as a person drags a file from the desktop onto the canvas.
    const [dx, dy] = centre(ui.canvas);
    await page.evaluate(([n, x, y]) => {
      const bytes = window.figuresmith.readFile(n);
      const transfer = new DataTransfer();
      transfer.items.add(new File([bytes], n, { type: 'application/octet-stream' }));
      const canvas = document.getElementById('figuresmith_canvas');
      for (const type of ['dragenter', 'dragover', 'drop']) {
        canvas.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y, dataTransfer: transfer }));
      }
    }, [name, dx, dy]);

    const opened = await until('the dropped file to open', () => inspect(page), (u) => u.documents.length === 2);
    assert.equal(opened.documents[1].active, true, JSON.stringify(opened.documents));
    assert.match(opened.documents[1].title, /Kept/);
    const reopened = await inspectDocument(page);
    const drawn = (d) => d.layers.map((l) => ({
      name: l.name,
      visible: l.visible,
      children: l.children.map((c) => ({ kind: c.kind, bounds: c.bounds, paint: c.paint })),
    }));
    assert.deepEqual(drawn(reopened), drawn(saved));
    assert.deepEqual(reopened.artboards.map((a) => [a.width, a.height]), saved.artboards.map((a) => [a.width, a.height]));
    const view = await inspect(page);
    await untilPixels(page, 'the reopened drawing', (png) => [
      ...rectangleComplaints(png, view, red, 'red', 'the red rectangle'),
      ...rectangleComplaints(png, view, blue, 'blue', 'the blue rectangle'),
    ]);
  });

test('Ctrl+N opens the New Document dialog; its name makes the new document\'s title', { timeout: testTimeout }, async (t) => {
  const { page } = await openEditor(t);
  // A click on the Home screen's empty corner gives the editor the keyboard.
  const [cx, cy, cw, ch] = (await inspect(page)).canvas;
  await page.mouse.click(cx + cw - 8, cy + ch - 8);
  await tap(page, 'Control+n');
  const { dialog } = await until('the dialog', () => inspect(page), (u) => u.dialog !== null);
  assert.equal(dialog.kind, 'newDocument');
  assert.ok('name' in dialog.fields, JSON.stringify(dialog.fields));
  // Drawn, with its fields where a person would type.
  await settledRegion(page, 'dialog:name');

  await request(page, 'ui.dialog.set', { field: 'name', value: 'Poster' });
  await request(page, 'ui.dialog.confirm');
  const done = await inspect(page);
  assert.equal(done.dialog, null);
  assert.equal(done.home, false);
  assert.deepEqual(done.documents.map((d) => [d.title, d.active]), [['Poster', true]]);
});

test('quitting with unsaved changes asks first; a click on Cancel keeps the document', { timeout: testTimeout }, async (t) => {
  const { page } = await openEditor(t);
  await drawing(page, [red], { title: 'Sketch' });
  assert.equal((await inspect(page)).documents[0].dirty, true);

  await request(page, 'app.quit');
  const { dialog } = await until('the unsaved-changes prompt', () => inspect(page), (u) => u.dialog !== null);
  assert.equal(dialog.fields.message, 'Do you want to save the changes you made to “Sketch”?');
  assert.equal(dialog.fields.detail, 'Your changes will be lost if you don\'t save them.');
  assert.deepEqual(dialog.buttons, ['Save', 'Don\'t Save', 'Cancel']);

  await clickRegion(page, 'dialog:button:Cancel');
  const answered = await until('the prompt to close', () => inspect(page), (u) => u.dialog === null);
  assert.deepEqual(answered.documents.map((d) => [d.title, d.dirty]), [['Sketch', true]]);
  // The editor still runs: the page has its canvas and answers.
  assert.equal(await page.evaluate(() => document.getElementById('figuresmith_canvas') !== null), true);
  assert.equal((await inspectDocument(page)).layers[0].children.length, 1);
});

test('a key tapped quicker than a frame still counts', { timeout: testTimeout }, async (t) => {
  const { page } = await openEditor(t);
  await execute(page, 'file.new', { title: 'One' });
  assert.equal((await inspect(page)).dock, true);
  // Down and up in one script turn, so no frame runs between them: what a fast tap does while
  // the editor is busy with a slow frame.
  await page.evaluate(() => {
    const canvas = document.getElementById('figuresmith_canvas');
    canvas.focus();
    for (const type of ['keydown', 'keyup']) {
      const e = new KeyboardEvent(type, { key: 'Tab', code: 'Tab', bubbles: true, cancelable: true });
      // The key code is what the toolkit's listeners read; script-made events have none.
      Object.defineProperty(e, 'keyCode', { value: 9 });
      Object.defineProperty(e, 'which', { value: 9 });
      canvas.dispatchEvent(e);
    }
  });
  // Frames to come have run once a request made now has an answer, twice over.
  await inspect(page);
  const ui = await inspect(page);
  assert.deepEqual([ui.dock, ui.toolbar, ui.control_bar], [false, false, false], 'the Tab was lost');
});
