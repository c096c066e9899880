// Copy, cut, paste and delete as a person does them on the canvas: Ctrl+C, Ctrl+X and Ctrl+V go
// through the browser's clipboard events, within a document and into another one; Delete clears
// the selection; a paste of data the editor didn't write is refused and changes nothing.
import assert from 'node:assert/strict';
import { after, test } from 'node:test';
import { openEditor, shutdown, testTimeout } from './harness.mjs';
import { execute, inspect, inspectDocument, until, tap } from './editor_util.mjs';

after(shutdown);

const count = async (page) => (await execute(page, 'document.find', {})).total;

// A synthetic paste on the canvas carrying `text`, as another program's data would come.
const pasteText = (page, text) => page.evaluate((t) => {
  const data = new DataTransfer();
  data.setData('text/plain', t);
  document.querySelector('canvas').dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true }));
}, text);

test('Ctrl+C and Ctrl+V copy art within and between documents, Ctrl+X and Delete remove it, foreign data is refused',
  { timeout: testTimeout }, async (t) => {
    const { page } = await openEditor(t);
    await execute(page, 'file.new', { title: 'First', width: 400, height: 300 });
    const { id } = await execute(page, 'shape.rectangle', { x: 20, y: 30, width: 50, height: 40 });
    await execute(page, 'select.set', { ids: [id] });
    await page.focus('canvas');
    const one = await count(page);

    // Copy and paste in the same document: a second rectangle, one undo step.
    const steps = (await inspectDocument(page)).history.undo.length;
    await tap(page, 'Control+c');
    await tap(page, 'Control+v');
    await until('the pasted copy', () => count(page), (n) => n === one + 1);
    const doc = await inspectDocument(page);
    assert.equal(doc.history.undo.length, steps + 1);
    assert.equal(doc.selection.length, 1);
    assert.notEqual(doc.selection[0], id);

    // Into another document.
    await execute(page, 'file.new', { title: 'Second', width: 400, height: 300 });
    await until('the second document', () => inspect(page), (u) => u.documents.length === 2);
    const none = await count(page);
    await page.focus('canvas');
    await tap(page, 'Control+v');
    await until('the paste in the second document', () => count(page), (n) => n === none + 1);

    // Cut takes it away and the clipboard still holds it.
    await tap(page, 'Control+x');
    await until('the cut', () => count(page), (n) => n === none);
    await tap(page, 'Control+v');
    await until('the cut art pasted back', () => count(page), (n) => n === none + 1);

    // Delete clears the selection.
    await tap(page, 'Delete');
    await until('the deletion', () => count(page), (n) => n === none);

    // Data the editor didn't write: nothing changes and the status bar says why.
    const before = await inspectDocument(page);
    await pasteText(page, '{"kind":"objects","objects":[{"id":"not a node"}]}');
    await until('the refusal', () => inspect(page), (u) => u.status.startsWith("Couldn't paste"));
    assert.deepEqual((await inspectDocument(page)).history, before.history);
    assert.equal(await count(page), none);
    await pasteText(page, 'just some words');
    assert.equal(await count(page), none);
  });
