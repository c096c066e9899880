// The browser side of the editor page: the canvas and loading elements, the page's listeners,
// downloads, the file chooser and the script object window.figuresmith. The fs_* functions are
// called from C++ (declared in page.h); they call back into the figuresmith_web_* functions that
// the program exports. Nothing here may throw into C++: every DOM call that can fail is caught.

var FigureSmithPageLibrary = {
  $FSPage__deps: ['malloc', 'free'],
  // Objects other than plain ones and functions can't be written into the library itself.
  $FSPage__postset: 'FSPage.pending = new Map(); FSPage.captured = new Map();',
  $FSPage: {
    canvasId: 'figuresmith_canvas',
    loadingId: 'figuresmith_loading',
    // Requests waiting for their reply from the frame, by id (a Map).
    pending: null,
    nextId: 0,
    // Downloads kept in memory while a script captures them, by name, in the order they came.
    capture: false,
    captured: null,
    resizeObserver: null,
    notRunning: 'Pellix Vector is not running yet',
    // What File › Open accepts.
    readable: 'figuresmith pictorium svg svgz pdf ai ait png jpg jpeg gif webp tif tiff bmp tga vda icb ' +
      'vst pcx psd psb fstemplate dxf emf wmf eps epsf ps af afdesign afpub txt rtf docx',

    errorText: function(e) {
      if (e && typeof e.message === 'string') return e.message;
      return String(e);
    },
    // Memory in the program for `size` bytes; an Error when there is none (never address 0,
    // which the copy would then overwrite).
    alloc: function(size) {
      var ptr = _malloc(Math.max(1, size));
      if (!ptr) {
        var e = new Error('not enough memory for ' + size + ' bytes');
        e.outOfMemory = true;
        throw e;
      }
      return ptr;
    },
    // A C string the caller frees.
    allocText: function(s) {
      var size = lengthBytesUTF8(s) + 1;
      var ptr = FSPage.alloc(size);
      stringToUTF8(s, ptr, size);
      return ptr;
    },
    allocBytes: function(bytes) {
      var ptr = FSPage.alloc(bytes.length);
      HEAPU8.set(bytes, ptr);
      return ptr;
    },
    canvas: function() {
      return Module['canvas'] || document.getElementById(FSPage.canvasId);
    },
    // The loading element, created (empty) and appended to the body when it is gone.
    loadingElement: function() {
      var el = document.getElementById(FSPage.loadingId);
      if (!el) {
        el = document.createElement('div');
        el.id = FSPage.loadingId;
        document.body.appendChild(el);
      }
      return el;
    },
    wake: function() {
      try {
        _figuresmith_web_wake();
      } catch (e) {
        // The program has stopped; there is nothing left to wake.
      }
    },

    // Hands one file to the editor; false when the editor doesn't run.
    handFile: function(name, bytes) {
      var namePtr = FSPage.allocText(String(name));
      var dataPtr = 0;
      try {
        dataPtr = FSPage.allocBytes(bytes);
        return _figuresmith_web_open_file(namePtr, dataPtr, bytes.length) !== 0;
      } finally {
        if (dataPtr) _free(dataPtr);
        _free(namePtr);
      }
    },
    // Reads the files (a drop or the file chooser) and hands them over in their order, once all
    // are read, so that a large first file doesn't arrive after a small second one.
    openFiles: function(files) {
      Promise.all(files.map(function(file) {
        return file.arrayBuffer().then(function(buffer) {
          return { name: file.name, bytes: new Uint8Array(buffer) };
        }, function(e) {
          console.error('figuresmith-web: couldn\'t read ' + file.name + ': ' + FSPage.errorText(e));
          return null;
        });
      })).then(function(read) {
        read.forEach(function(file) {
          if (file && !FSPage.handFile(file.name, file.bytes)) {
            console.error('figuresmith-web: ' + file.name + ' wasn\'t opened: ' + FSPage.notRunning);
          }
        });
      });
    },

    // {"$bytes": Base64} anywhere in a result becomes a Uint8Array.
    reviveBytes: function(key, value) {
      if (value !== null && typeof value === 'object' && !Array.isArray(value)) {
        var keys = Object.keys(value);
        if (keys.length === 1 && keys[0] === '$bytes' && typeof value['$bytes'] === 'string') {
          var text = atob(value['$bytes']);
          var bytes = new Uint8Array(text.length);
          for (var i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
          return bytes;
        }
      }
      return value;
    },

    request: function(method, params) {
      return new Promise(function(resolve, reject) {
        if (typeof method !== 'string') {
          reject(new Error('the method must be a string, not ' + (method === null ? 'null' : typeof method)));
          return;
        }
        var text;
        try {
          // Absent parameters count as an empty object.
          text = params === undefined ? '{}' : JSON.stringify(params);
        } catch (e) {
          reject(new Error('the parameters are not JSON: ' + FSPage.errorText(e)));
          return;
        }
        if (typeof text !== 'string') {
          reject(new Error('the parameters are not JSON: ' + typeof params));
          return;
        }
        var id = ++FSPage.nextId;
        var methodPtr = 0, paramsPtr = 0;
        try {
          methodPtr = FSPage.allocText(method);
          paramsPtr = FSPage.allocText(text);
        } catch (e) {
          if (methodPtr) _free(methodPtr);
          reject(new Error(e && e.outOfMemory ? e.message : FSPage.notRunning));
          return;
        }
        FSPage.pending.set(id, { resolve: resolve, reject: reject });
        try {
          _figuresmith_web_request(id, methodPtr, paramsPtr);
        } catch (e) {
          // The program itself has stopped (a trap or an abort).
          FSPage.pending.delete(id);
          console.error('figuresmith-web: ' + FSPage.errorText(e));
          reject(new Error(FSPage.notRunning));
        } finally {
          try {
            if (paramsPtr) _free(paramsPtr);
            if (methodPtr) _free(methodPtr);
          } catch (e) {
          }
        }
      });
    },

    makeScriptObject: function() {
      var request = FSPage.request;
      return {
        request: request,
        execute: function(command, params) { return request('engine.execute', { command: command, params: params }); },
        commands: function() { return request('engine.commands'); },
        inspect: function() { return request('ui.inspect'); },
        screenshot: function(params) { return request('ui.screenshot', params); },
        openFile: function(name, data) {
          var bytes;
          if (data instanceof Uint8Array) bytes = data;
          else if (data instanceof ArrayBuffer) bytes = new Uint8Array(data);
          else throw new TypeError('openFile takes the file\'s bytes as a Uint8Array or an ArrayBuffer');
          if (!FSPage.handFile(String(name), bytes)) throw new Error(FSPage.notRunning);
        },
        captureDownloads: function(on) { FSPage.capture = !!on; },
        files: function() { return Array.from(FSPage.captured.keys()); },
        readFile: function(name) {
          var bytes = FSPage.captured.get(String(name));
          if (!bytes) throw new Error('no captured file named ' + name);
          return bytes.slice();
        },
      };
    },
  },

  fs_console__deps: ['$FSPage'],
  fs_console: function(level, text) {
    var line = UTF8ToString(text);
    if (level <= 0) console.debug(line);
    else if (level === 1) console.log(line);
    else if (level === 2) console.warn(line);
    else console.error(line);
  },

  // Makes the page's canvas the program's canvas (the one GLFW and WebGL use); 0 when missing.
  fs_use_page_canvas__deps: ['$FSPage'],
  fs_use_page_canvas: function() {
    var canvas = document.getElementById(FSPage.canvasId);
    if (!canvas) return 0;
    Module['canvas'] = canvas;
    return 1;
  },

  // The candidates for the page's message language, one a line: the first lang= of the query
  // string, then the browser's preferred languages, then its language.
  fs_language_candidates__deps: ['$FSPage'],
  fs_language_candidates: function() {
    var out = [];
    var query = location.search.replace(/^\?/, '');
    var parts = query ? query.split('&') : [];
    for (var i = 0; i < parts.length; ++i) {
      if (parts[i].indexOf('lang=') === 0) {
        var value = parts[i].slice(5);
        try {
          value = decodeURIComponent(value.replace(/\+/g, ' '));
        } catch (e) {
          // A malformed escape: the text as written.
        }
        out.push(value);
        break;
      }
    }
    (navigator.languages || []).forEach(function(l) { out.push(l); });
    if (navigator.language) out.push(navigator.language);
    return FSPage.allocText(out.join('\n'));
  },

  fs_query_has_webgl: function() {
    return location.search.indexOf('webgl') >= 0 ? 1 : 0;
  },

  fs_has_eyedropper: function() {
    return typeof window['EyeDropper'] === 'function' ? 1 : 0;
  },

  fs_set_loading_text__deps: ['$FSPage'],
  fs_set_loading_text: function(text) {
    var el = document.getElementById(FSPage.loadingId);
    if (el) el.textContent = UTF8ToString(text);
  },

  // Replaces the loading element's content by paragraphs (the second may be null).
  fs_show_loading_paragraphs__deps: ['$FSPage'],
  fs_show_loading_paragraphs: function(first, second) {
    var el = FSPage.loadingElement();
    el.textContent = '';
    [first, second].forEach(function(ptr) {
      if (!ptr) return;
      var p = document.createElement('p');
      p.textContent = UTF8ToString(ptr);
      el.appendChild(p);
    });
  },

  fs_remove_loading__deps: ['$FSPage'],
  fs_remove_loading: function() {
    var el = document.getElementById(FSPage.loadingId);
    if (el) el.remove();
  },

  fs_remove_canvas__deps: ['$FSPage'],
  fs_remove_canvas: function() {
    var canvas = FSPage.canvas();
    if (canvas) canvas.remove();
  },

  // The clipboard listeners on the document and the browser-key guard on the window, all in the
  // capture phase so that they see the events before the toolkit's handlers. Copy and cut on the
  // canvas put the editor's own data on the browser's clipboard (as its own type and as plain
  // text); a paste of that data on the canvas pastes it into the active document.
  fs_follow_page_keys__deps: ['$FSPage'],
  fs_follow_page_keys: function() {
    var kType = 'application/x-pellix-vector';
    var onCanvas = function(e) {
      var canvas = FSPage.canvas();
      return canvas && (e.target === canvas || document.activeElement === canvas);
    };
    var copy = function(e, cut) {
      if (!onCanvas(e) || !e.clipboardData) return;
      var ptr = _figuresmith_web_copy(cut ? 1 : 0);
      e.preventDefault();
      if (!ptr) return;
      try {
        var text = UTF8ToString(ptr);
        e.clipboardData.setData(kType, text);
        e.clipboardData.setData('text/plain', text);
      } finally {
        _free(ptr);
      }
    };
    try {
      document.addEventListener('copy', function(e) { copy(e, false); }, true);
      document.addEventListener('cut', function(e) { copy(e, true); }, true);
    } catch (e) {
      console.error('figuresmith-web: couldn\'t follow copy events: ' + FSPage.errorText(e));
    }
    try {
      document.addEventListener('paste', function(e) {
        FSPage.wake();
        if (!onCanvas(e) || !e.clipboardData) return;
        var text = e.clipboardData.getData(kType) || e.clipboardData.getData('text/plain');
        // Only the editor's own data; other kinds of paste come with their readers.
        if (!text || text.indexOf('"kind":"objects"') < 0) return;
        e.preventDefault();
        var ptr = 0;
        try {
          ptr = FSPage.allocText(text);
          _figuresmith_web_paste(ptr);
        } catch (err) {
          console.error('figuresmith-web: couldn\'t paste: ' + FSPage.errorText(err));
        } finally {
          if (ptr) _free(ptr);
        }
      }, true);
    } catch (e) {
      console.error('figuresmith-web: couldn\'t follow paste events: ' + FSPage.errorText(e));
    }
    try {
      window.addEventListener('keydown', function(e) {
        if (e.isComposing || e.keyCode === 229) return;
        if (e.target !== FSPage.canvas()) return;
        // Tab would move the focus off the canvas; Backspace deletes in the editor.
        if (e.key === 'Tab' || e.key === 'Backspace') {
          e.preventDefault();
          return;
        }
        if (e.getModifierState && e.getModifierState('AltGraph')) return;
        if (!e.ctrlKey && !e.metaKey) return;
        // Copy, cut and paste arrive as clipboard events only when the browser keeps these
        // chords; reloading stays possible.
        var key = typeof e.key === 'string' ? e.key.toLowerCase() : '';
        if (key === 'c' || key === 'x' || key === 'v' || key === 'r' ||
            e.code === 'KeyC' || e.code === 'KeyX' || e.code === 'KeyV' || e.code === 'KeyR') {
          return;
        }
        // Every other chord is the editor's (save, open, new, print, find, zoom…).
        e.preventDefault();
      }, true);
    } catch (e) {
      console.error('figuresmith-web: couldn\'t follow keydown events: ' + FSPage.errorText(e));
    }
  },

  // Input anywhere on the page wakes the frame loop; the toolkit's own listeners read the input.
  fs_follow_input__deps: ['$FSPage'],
  fs_follow_input: function() {
    var wake = function() { FSPage.wake(); };
    var options = { capture: true, passive: true };
    ['pointerdown', 'pointermove', 'pointerup', 'pointercancel', 'mousedown', 'mousemove', 'mouseup',
     'touchstart', 'touchmove', 'touchend', 'touchcancel', 'wheel', 'keydown', 'keyup', 'keypress',
     'focus', 'blur', 'focusin', 'focusout', 'resize', 'hashchange', 'afterprint', 'copy', 'cut'
    ].forEach(function(type) {
      try {
        window.addEventListener(type, wake, options);
      } catch (e) {
        console.error('figuresmith-web: couldn\'t follow ' + type + ' events: ' + FSPage.errorText(e));
      }
    });
    try {
      document.addEventListener('visibilitychange', wake, options);
    } catch (e) {
      console.error('figuresmith-web: couldn\'t follow visibilitychange events: ' + FSPage.errorText(e));
    }
  },

  // The listeners that belong to one canvas element (a replacement canvas gets them again):
  // drag and drop, focus on a press, and size changes that the window's resize doesn't report.
  fs_follow_canvas__deps: ['$FSPage'],
  fs_follow_canvas: function() {
    var canvas = FSPage.canvas();
    // Wheel events go to the application in notches. A pinch arrives as wheel events with ctrlKey
    // (so does Ctrl with a wheel): the canvas zooms about the pointer, and the browser must not zoom
    // the page.
    try {
      canvas.addEventListener('wheel', function(e) {
        e.preventDefault();
        e.stopImmediatePropagation();
        var lines = e.deltaMode === 1 ? 33 : e.deltaMode === 2 ? 400 : 1;
        if (e.ctrlKey) {
          var box = canvas.getBoundingClientRect();
          _figuresmith_web_pinch(Math.pow(1.2, -e.deltaY * lines / 100), e.clientX - box.left, e.clientY - box.top);
        } else {
          // The toolkit counts wheel notches (100 pixels of a page's wheel), up and left positive.
          _figuresmith_web_wheel(-e.deltaX * lines / 100, -e.deltaY * lines / 100);
        }
      }, { capture: true, passive: false });
    } catch (e) {
      console.error('figuresmith-web: couldn\'t follow wheel events: ' + FSPage.errorText(e));
    }
    try {
      canvas.addEventListener('dragover', function(e) {
        e.preventDefault();
        if (e.dataTransfer) e.dataTransfer.dropEffect = 'copy';
      });
    } catch (e) {
      console.error('figuresmith-web: couldn\'t follow dragover: ' + FSPage.errorText(e));
    }
    try {
      canvas.addEventListener('drop', function(e) {
        e.preventDefault();
        var files = e.dataTransfer && e.dataTransfer.files ? Array.from(e.dataTransfer.files) : [];
        if (files.length) FSPage.openFiles(files);
      });
    } catch (e) {
      console.error('figuresmith-web: couldn\'t follow drop: ' + FSPage.errorText(e));
    }
    try {
      canvas.addEventListener('pointerdown', function() {
        if (document.activeElement !== canvas) canvas.focus({ preventScroll: true });
      }, true);
      if (typeof ResizeObserver === 'function') {
        if (FSPage.resizeObserver) FSPage.resizeObserver.disconnect();
        FSPage.resizeObserver = new ResizeObserver(function() { FSPage.wake(); });
        FSPage.resizeObserver.observe(canvas);
      }
    } catch (e) {
      console.error('figuresmith-web: couldn\'t follow the canvas: ' + FSPage.errorText(e));
    }
  },

  // The canvas takes the keyboard focus, without the browser's focus ring around the editor.
  fs_prepare_canvas__deps: ['$FSPage'],
  fs_prepare_canvas: function() {
    var canvas = FSPage.canvas();
    canvas.tabIndex = 0;
    canvas.style.outline = 'none';
  },

  fs_watch_context_loss__deps: ['$FSPage'],
  fs_watch_context_loss: function() {
    try {
      FSPage.canvas().addEventListener('webglcontextlost', function() {
        try {
          _figuresmith_web_webgl_context_lost();
        } catch (e) {
        }
      });
    } catch (e) {
      console.error('figuresmith-web: couldn\'t watch for a lost WebGL context: ' + FSPage.errorText(e));
    }
  },

  fs_resize_canvas__deps: ['$FSPage'],
  fs_resize_canvas: function(width, height) {
    var canvas = FSPage.canvas();
    canvas.style.width = width + 'px';
    canvas.style.height = height + 'px';
    FSPage.wake();
  },

  fs_focus_canvas__deps: ['$FSPage'],
  fs_focus_canvas: function() {
    try {
      FSPage.canvas().focus({ preventScroll: true });
    } catch (e) {
    }
  },

  // Puts a fresh copy of the canvas in its place (a canvas whose WebGL context was lost can't get
  // another) and makes it the program's canvas. Null on success, else the error text (to free).
  fs_replace_canvas__deps: ['$FSPage'],
  fs_replace_canvas: function() {
    try {
      var old = FSPage.canvas();
      if (!old || !old.parentNode) throw new Error('the canvas is no longer in the page');
      var fresh = old.cloneNode(false);
      // The runtime gave the first canvas its pointer-lock methods once; GLFW calls them on
      // whichever canvas is current, every frame.
      ['requestPointerLock', 'exitPointerLock'].forEach(function(name) {
        if (Object.prototype.hasOwnProperty.call(old, name)) fresh[name] = old[name];
      });
      old.replaceWith(fresh);
      Module['canvas'] = fresh;
      return 0;
    } catch (e) {
      return FSPage.allocText(FSPage.errorText(e));
    }
  },

  // The canvas's CSS size and the device pixel ratio, into three doubles at `out`.
  fs_canvas_metrics__deps: ['$FSPage'],
  fs_canvas_metrics: function(out) {
    var canvas = FSPage.canvas();
    var rect = canvas ? canvas.getBoundingClientRect() : { width: 1, height: 1 };
    HEAPF64[out >> 3] = rect.width;
    HEAPF64[(out >> 3) + 1] = rect.height;
    HEAPF64[(out >> 3) + 2] = window.devicePixelRatio || 1;
  },

  fs_set_canvas_buffer__deps: ['$FSPage'],
  fs_set_canvas_buffer: function(width, height) {
    var canvas = FSPage.canvas();
    if (!canvas) return;
    if (canvas.width !== width) canvas.width = width;
    if (canvas.height !== height) canvas.height = height;
  },

  // Installs window.figuresmith. Null on success, else the error text (to free).
  fs_install_script_object__deps: ['$FSPage'],
  fs_install_script_object: function() {
    try {
      window['figuresmith'] = FSPage.makeScriptObject();
      if (!window['figuresmith'] || typeof window['figuresmith'].request !== 'function') {
        throw new Error('window.figuresmith is taken');
      }
      return 0;
    } catch (e) {
      return FSPage.allocText(FSPage.errorText(e));
    }
  },

  // Settles a request: `ok` with the result's JSON text, else the error text.
  fs_settle__deps: ['$FSPage'],
  fs_settle: function(id, ok, text) {
    var entry = FSPage.pending.get(id);
    if (!entry) return;
    FSPage.pending.delete(id);
    var body = UTF8ToString(text);
    if (!ok) {
      entry.reject(new Error(body));
      return;
    }
    var value;
    try {
      value = JSON.parse(body, FSPage.reviveBytes);
    } catch (e) {
      entry.reject(new Error('the result is not JSON: ' + FSPage.errorText(e)));
      return;
    }
    entry.resolve(value);
  },

  fs_download__deps: ['$FSPage'],
  fs_download: function(name, mime, data, size) {
    var fileName = UTF8ToString(name);
    var type = UTF8ToString(mime) || 'application/octet-stream';
    var bytes = HEAPU8.slice(data, data + size);
    if (FSPage.capture) {
      // The latest file of a name replaces an earlier one and counts as the latest captured.
      FSPage.captured.delete(fileName);
      FSPage.captured.set(fileName, bytes);
      return;
    }
    try {
      var url = URL.createObjectURL(new Blob([bytes], { type: type }));
      var a = document.createElement('a');
      a.href = url;
      a.download = fileName;
      a.style.display = 'none';
      document.body.appendChild(a);
      a.click();
      a.remove();
      // The browser reads the blob after the click returns.
      setTimeout(function() { URL.revokeObjectURL(url); }, 60000);
    } catch (e) {
      console.error('figuresmith-web: couldn\'t download ' + fileName + ': ' + FSPage.errorText(e));
    }
  },

  fs_choose_files__deps: ['$FSPage'],
  fs_choose_files: function() {
    try {
      var input = document.createElement('input');
      input.type = 'file';
      input.multiple = true;
      input.accept = FSPage.readable.split(' ').map(function(ext) { return '.' + ext; }).join(',');
      input.style.display = 'none';
      input.addEventListener('change', function() {
        var files = input.files ? Array.from(input.files) : [];
        input.remove();
        if (files.length) FSPage.openFiles(files);
      });
      input.addEventListener('cancel', function() { input.remove(); });
      document.body.appendChild(input);
      input.click();
    } catch (e) {
      console.error('figuresmith-web: couldn\'t open the file chooser: ' + FSPage.errorText(e));
    }
  },

  // The loader waits for this to announce the started editor.
  fs_announce_started__deps: ['$FSPage'],
  fs_announce_started: function() {
    var started = Module['onEditorStarted'];
    if (typeof started === 'function') {
      try {
        started(Module);
      } catch (e) {
        console.error('figuresmith-web: ' + FSPage.errorText(e));
      }
    }
  },
};

mergeInto(LibraryManager.library, FigureSmithPageLibrary);
