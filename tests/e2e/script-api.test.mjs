// window.figuresmith: the request queue and captured downloads.
import assert from 'node:assert/strict';
import { after, test } from 'node:test';
import { openEditor, shutdown, testTimeout, waitTimeout } from './harness.mjs';

after(shutdown);

test('requests settle in the order they were made; an unknown method fails alone', { timeout: testTimeout }, async (t) => {
  const { page } = await openEditor(t);
  const out = await page.evaluate(async () => {
    const fs = window.figuresmith;
    // The page may reject with an Error or with the text itself.
    const text = (e) => (e instanceof Error ? e.message : String(e));
    const order = [];
    const note = (name) => (v) => { order.push(name); return v; };
    // All made in this one script turn, before any frame ran.
    const first = fs.execute('file.new', { title: 'First' }).then(note('first'));
    const second = fs.execute('file.new', { title: 'Second' }).then(note('second'));
    const unknown = fs.request('nope').then(() => 'resolved', (e) => { order.push('nope'); return text(e); });
    const next = fs.execute('file.new', {}).then(note('next'));
    const results = { first: await first, second: await second, unknown: await unknown, next: await next };
    const documents = (await fs.inspect()).documents.map((d) => d.title);
    return { order, results, documents };
  });
  assert.deepEqual(out.order, ['first', 'second', 'nope', 'next']);
  assert.equal(out.results.unknown, 'unknown method `nope`');
  // Each execute gives the command's own result: file.new answers the new document's index.
  assert.deepEqual([out.results.first.index, out.results.second.index, out.results.next.index], [0, 1, 2]);
  assert.equal(out.results.first.previewMode, 'default');
  assert.deepEqual(out.documents.slice(0, 2), ['First', 'Second']);
  assert.equal(out.documents.length, 3);
});

test('captured downloads stay in memory: files() names them, readFile() gives their bytes, nothing is downloaded',
  { timeout: testTimeout }, async (t) => {
    const editor = await openEditor(t);
    const { page } = editor;
    const out = await page.evaluate(async () => {
      const fs = window.figuresmith;
      fs.captureDownloads(true);
      await fs.execute('file.new', { title: 'Kept' });
      await fs.execute('shape.rectangle', { x: 10, y: 10, width: 100, height: 50 });
      await fs.request('app.save', {});
      const names = fs.files();
      const name = names.find((n) => n.endsWith('.figuresmith'));
      const bytes = name === undefined ? null : fs.readFile(name);
      let missing;
      try {
        fs.readFile('never captured.figuresmith');
        missing = 'no error';
      } catch (e) {
        missing = e instanceof Error ? e.message : String(e);
      }
      return {
        names,
        name,
        isBytes: bytes instanceof Uint8Array,
        length: bytes ? bytes.length : 0,
        missing,
      };
    });
    assert.ok(out.name, `no .figuresmith file among ${JSON.stringify(out.names)}`);
    assert.equal(out.isBytes, true);
    assert.ok(out.length > 0);
    assert.notEqual(out.missing, 'no error');

    // With capturing off, the same save is a real download: the check above could see one.
    const download = page.waitForEvent('download', { timeout: waitTimeout });
    await page.evaluate(async () => {
      window.figuresmith.captureDownloads(false);
      await window.figuresmith.request('app.save', {});
    });
    assert.match((await download).suggestedFilename(), /\.figuresmith$/);
    assert.equal(editor.downloads.length, 1, `downloads: ${editor.downloads.join(', ')}`);
  });
