// Loads the editor: fetches the gzip'd program, inflates it in the browser, starts it and, once
// the editor runs, announces it with the event "started" on the window (its detail is the
// running instance).
'use strict';

(function () {
  function showFailure(message) {
    var el = document.getElementById('figuresmith_loading');
    if (!el) {
      el = document.createElement('div');
      el.id = 'figuresmith_loading';
      document.body.appendChild(el);
    }
    el.textContent = '';
    ['Pellix Vector failed to start: ' + message, 'A browser with WebGPU or WebGL2 is required.'].forEach(function (text) {
      var p = document.createElement('p');
      p.textContent = text;
      el.appendChild(p);
    });
  }

  async function fetchProgram() {
    var response = await fetch('figuresmith.wasm.gz');
    if (!response.ok) throw new Error('figuresmith.wasm.gz: HTTP ' + response.status);
    if (typeof DecompressionStream !== 'function') throw new Error('this browser has no DecompressionStream');
    var inflated = response.body.pipeThrough(new DecompressionStream('gzip'));
    return new Uint8Array(await new Response(inflated).arrayBuffer());
  }

  async function load() {
    var wasmBinary = await fetchProgram();
    var announce;
    var started = new Promise(function (resolve) { announce = resolve; });
    var instance = await createFigureSmith({
      wasmBinary: wasmBinary,
      onEditorStarted: function () { announce(); },
      onAbort: function (what) { console.error('figuresmith-web: the editor stopped: ' + what); },
    });
    await started;
    window.dispatchEvent(new CustomEvent('started', { detail: instance }));
  }

  load().catch(function (e) {
    var message = e && e.message ? e.message : String(e);
    console.error('figuresmith-web: couldn\'t load the editor: ' + message);
    showFailure(message);
  });
})();
