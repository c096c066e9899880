// Losing the WebGL context: the editor restarts on a fresh canvas with its documents, three times;
// the fourth loss ends it with a message.
import assert from 'node:assert/strict';
import { after, test } from 'node:test';
import { openEditor, shutdown, testTimeout, waitTimeout } from './harness.mjs';

after(shutdown);

const lostLine = 'figuresmith: the graphics device was lost: the WebGL context was lost';

// Loses the context of the canvas in the page now, keeping that element in window.__lostCanvas.
async function loseContext(page) {
  await page.evaluate(() => {
    const canvas = document.getElementById('figuresmith_canvas');
    window.__lostCanvas = canvas;
    canvas.getContext('webgl2').getExtension('WEBGL_lose_context').loseContext();
  });
}

// What must survive a restart: the open documents and the active one's content, selection and history.
async function documentsNow(page) {
  return page.evaluate(async () => ({
    documents: (await window.figuresmith.inspect()).documents,
    active: await window.figuresmith.request('document.inspect', {}),
  }));
}

test('a lost WebGL context restarts the editor on a new canvas three times, then gives up with a message',
  { timeout: testTimeout * 2 }, async (t) => {
    const editor = await openEditor(t);
    const { page } = editor;
    await page.evaluate(async () => {
      const fs = window.figuresmith;
      await fs.execute('file.new', { title: 'One' });
      await fs.execute('file.new', { title: 'Two' });
      const { id } = await fs.execute('shape.rectangle', { x: 20, y: 30, width: 200, height: 100 });
      await fs.execute('select.set', { ids: [id] });
    });
    const kept = await documentsNow(page);
    assert.equal(kept.documents.length, 2);

    for (let loss = 1; loss <= 3; loss++) {
      await loseContext(page);
      await editor.waitForConsole(lostLine, loss);
      await page.waitForFunction(() => {
        const c = document.getElementById('figuresmith_canvas');
        return c instanceof HTMLCanvasElement && c !== window.__lostCanvas && c.isConnected && !window.__lostCanvas.isConnected;
      }, null, { timeout: waitTimeout });
      // The editor runs again: a request is answered, and the documents are as they were.
      const now = await documentsNow(page);
      assert.deepEqual(now, kept, `after loss ${loss}`);
    }

    // Recovery copies can't be kept yet: each restart tries, fails and says so in the log, and
    // the final message doesn't promise the changes are kept.
    const recovery = await page.evaluate(() => window.figuresmith.execute('file.recovery.list', {})
      .then(() => 'listed', (e) => e.message));
    assert.match(recovery, /not built yet/);
    const noCopies = editor.console.filter((l) => l.startsWith('figuresmith: no recovery copies after losing the graphics'));
    assert.equal(noCopies.length, 3, editor.console.join('\n'));

    await loseContext(page);
    await editor.waitForConsole(lostLine, 4);
    await page.waitForFunction(() => {
      const el = document.getElementById('figuresmith_loading');
      return el && el.querySelectorAll('p').length >= 2;
    }, null, { timeout: waitTimeout });
    const end = await page.evaluate(() => ({
      paragraphs: [...document.getElementById('figuresmith_loading').querySelectorAll('p')].map((p) => p.textContent),
      canvas: document.getElementById('figuresmith_canvas') !== null,
    }));
    assert.equal(end.paragraphs[0], 'The graphics were lost and couldn\'t be restarted.');
    assert.equal(end.paragraphs[1], 'Reload the page to go on (changes not saved yet may be lost).');
    assert.ok(editor.console.includes('figuresmith-web: giving up on the graphics: the graphics were lost 3 times'),
      editor.console.join('\n'));
    assert.equal(end.canvas, false, 'the canvas is still in the page');
  });
