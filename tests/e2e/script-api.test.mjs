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

test('a request nested far too deep is refused, and the requests made with it in the same turn all settle',
  { timeout: testTimeout }, async (t) => {
    const { page } = await openEditor(t);
    const out = await page.evaluate(async () => {
      const fs = window.figuresmith;
      const text = (e) => (e instanceof Error ? e.message : String(e));
      let deep = 1;
      for (let i = 0; i < 1500; i++) deep = [deep];
      const settled = (p) => p.then(() => 'resolved', (e) => `rejected: ${text(e)}`);
      const nested = settled(fs.execute('shape.rectangle', { radius: deep }));
      const before = settled(fs.request('ui.inspect', {}));
      const after = settled(fs.execute('file.new', { title: 'After' }));
      return { nested: await nested, before: await before, after: await after };
    });
    assert.match(out.nested, /^rejected: .*nested more than 1000 levels deep/);
    assert.equal(out.before, 'resolved');
    assert.equal(out.after, 'resolved');
  });

test('exports captured by a script are named after their path, each kept under its own name', { timeout: testTimeout }, async (t) => {
  const { page } = await openEditor(t);
  const out = await page.evaluate(async () => {
    const fs = window.figuresmith;
    fs.captureDownloads(true);
    await fs.execute('file.new', { title: 'Cover', width: 40, height: 20 });
    const png = await fs.request('app.export', { path: 'art/cover.png' });
    const jpg = await fs.request('app.export', { path: 'cover-small.jpg', scale: 0.5 });
    const bytes = fs.readFile('cover.png');
    return { files: fs.files(), png: png.downloaded, jpg: jpg.downloaded, signature: Array.from(bytes.slice(1, 4)) };
  });
  assert.deepEqual(out.png, ['cover.png']);
  assert.deepEqual(out.jpg, ['cover-small.jpg']);
  assert.deepEqual(out.files, ['cover.png', 'cover-small.jpg']);
  assert.deepEqual(out.signature, [0x50, 0x4e, 0x47]);
});
