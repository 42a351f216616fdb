// SPDX-License-Identifier: MIT
// The page around the viewer: the picture, the keyboard, the wheel and a finger on the picture
// (as keys at the emulated keyboard), a drag that selects its text, the rows shown as text for a
// screen reader, the clock's animation frames, the end and the restart, a key script played in
// real time (rowscan-pack --play, window.rowscan.play), and the scripted runs the tests use
// (window.rowscan.runScript), which run in a worker.
(function () {
  'use strict';

  const WIDTH = 720, HEIGHT = 400;            // the VGA's picture
  const ASPECT_WIDTH = 4, ASPECT_HEIGHT = 3;  // the monitor it was made for
  // The key policy's modifier bits, and the bits of its answer that are the page's to act on
  // (host/keys/host_key.h, web_main.cpp).
  const MOD_SHIFT = 1, MOD_CTRL = 2, MOD_ALT = 4, MOD_META = 8;
  const CLAIMS_KEY = 1, TOGGLES_FULL_SCREEN = 2, STARTS_AGAIN = 4;

  const root = document.getElementById('rowscan');
  const screenBox = document.getElementById('screen');
  const picture = document.getElementById('picture');
  const message = document.getElementById('message');
  const pictureContext = picture.getContext('2d', { alpha: false });

  // The frame as the VGA drew it, 720x400.
  const frame = document.createElement('canvas');
  frame.width = WIDTH;
  frame.height = HEIGHT;
  const frameContext = frame.getContext('2d', { alpha: false });

  // The bytes an element of the page carries in base64, or null if it is empty.
  function bytesInElement(id) {
    const text = document.getElementById(id).textContent.replace(/\s+/g, '');
    if (!text) return null;
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }
  // The sheet this page carries (rowscan-pack --web puts it here), or the built-in one.
  const sheet = bytesInElement('rowscan-sheet');
  // What rowscan-pack asked of the page: a script to play (its text in base64) and whether to
  // loop it, and whether to show the picture alone, for an iframe (as ?embed in its address
  // does).
  const packed = JSON.parse(document.getElementById('rowscan-options').textContent.trim() || '{}');
  const pageScript = packed.play ? atob(packed.play) : null;
  // The bytes of a member in base64, or null without it; a member that is not base64 is told
  // (packedProblem) instead of shown as something else.
  let packedProblem = null;
  const packedBytes = (name) => {
    if (packed[name] === undefined) return null;
    try {
      if (typeof packed[name] === 'string') return Uint8Array.from(atob(packed[name]), (c) => c.charCodeAt(0));
    } catch (error) { /* told below */ }
    packedProblem = packedProblem || `its ${name} is not base64`;
    return null;
  };
  // A count the page carries, its default without it, or -1 (which the module refuses) for
  // anything but a count.
  const packedCount = (name, absent) => (packed[name] === undefined ? absent
    : Number.isInteger(packed[name]) && packed[name] >= 0 && packed[name] <= 255 ? packed[name] : -1);
  // What the viewer is given with the sheet: a colour sheet's attribute plane (as long as the
  // sheet) and whether it is iCE; a plain sheet's attribute (rowscan-pack --attribute), or -1 for
  // the build's; and the sheet's own look, as the colour program loads it: its font (of fontTables
  // tables of 256 glyphs, cellLines bytes each, the rows' height), its 16 colours (48 bytes of
  // 6 bits) and 8-dot cells. A page without them shows the sheet in the VGA's own.
  const shown = {
    attributes: packedBytes('attributes'),
    ice: packed.ice === true ? 1 : 0,
    attribute: packedCount('attribute', -1),
    font: packedBytes('font'),
    fontTables: packedCount('fontTables', 0),
    cellLines: packedCount('cellLines', 16),
    palette: packedBytes('palette'),
    eightDots: packed.eightDots === true ? 1 : 0,
  };
  const pageLoop = packed.loop === true;
  // The sheet's SAUCE title ("TITLE by AUTHOR"), for the tab and a screen reader.
  if (packed.title) {
    const title = new TextDecoder().decode(Uint8Array.from(atob(packed.title), (c) => c.charCodeAt(0)));
    document.title = `${title} - rowscan`;
    root.setAttribute('aria-label', title);
  }
  const embedded = packed.embed === true || new URLSearchParams(window.location.search).has('embed');
  if (embedded) {
    document.body.classList.add('embed');
    // The glyphs' credit stays with the picture, where the legend that carries it is left out.
    picture.title = document.getElementById('credit').textContent;
  }
  // The module's WebAssembly, for each instance of it.
  const wasmBinary = rowscanGunzip(bytesInElement('rowscan-module'));

  // Copies bytes into an instance's memory; the caller frees them.
  function copyIntoInstance(instance, bytes) {
    const address = instance._malloc(Math.max(bytes.length, 1));
    instance.HEAPU8.set(bytes, address);
    return address;
  }

  // Hands an instance of the module the page's sheet for all its runs (rowscan_set_sheet, which
  // copies it): null, or why it cannot show it. Its source goes into the worker too.
  function setSheet(instance, sheet, shown) {
    const copies = [];
    const copy = (bytes) => {
      if (!bytes) return 0;
      copies.push(copyIntoInstance(instance, bytes));
      return copies[copies.length - 1];
    };
    const length = (bytes) => (bytes ? bytes.length : 0);
    const status = instance._rowscan_set_sheet(copy(sheet), length(sheet), copy(shown.attributes),
      shown.ice, shown.attribute, copy(shown.font), length(shown.font), shown.fontTables,
      shown.cellLines, copy(shown.palette), length(shown.palette), shown.eightDots);
    copies.forEach((address) => instance._free(address));
    if (status === 0) return null;
    const at = instance._rowscan_script_output();
    return new TextDecoder().decode(instance.HEAPU8.subarray(at, at + instance._rowscan_script_output_size()));
  }

  // A key event, by its name (KeyboardEvent.code, plain ASCII), through the module's key policy:
  // a key of the PC's goes to the live viewer's keyboard there, and the answer says what is left
  // for the page. The export is called directly: ccall would take it for an asynchronous call
  // while the viewer sleeps.
  function keyThroughPolicy(e, down) {
    const bytes = new TextEncoder().encode(e.code);
    const address = liveModule._malloc(bytes.length + 1);
    liveModule.HEAPU8.set(bytes, address);
    liveModule.HEAPU8[address + bytes.length] = 0;
    const modifiers = (e.shiftKey ? MOD_SHIFT : 0) | (e.ctrlKey ? MOD_CTRL : 0) |
      (e.altKey ? MOD_ALT : 0) | (e.metaKey ? MOD_META : 0);
    const answer = liveModule._rowscan_key_event(address, down ? 1 : 0, e.repeat ? 1 : 0,
      modifiers, ended ? 1 : 0);
    liveModule._free(address);
    return answer;
  }

  function rgbaAt(instance, address) {
    return new ImageData(new Uint8ClampedArray(instance.HEAPU8.buffer, address, WIDTH * HEIGHT * 4),
      WIDTH, HEIGHT);
  }

  // --- the picture ---------------------------------------------------------------------------

  // The largest 4:3 rectangle in the screen box. The canvas holds the picture blown up by whole
  // pixels to at least that rectangle's size in device pixels, and the browser filters it down
  // linearly as it composes the page: sharp bilinear, as the window scales, and the main thread
  // only copies pixels.
  function layout() {
    const box = screenBox.getBoundingClientRect();
    let w = box.width, h = box.height;
    if (w * ASPECT_HEIGHT > h * ASPECT_WIDTH) w = h * ASPECT_WIDTH / ASPECT_HEIGHT;
    else h = w * ASPECT_HEIGHT / ASPECT_WIDTH;
    const ratio = window.devicePixelRatio || 1;
    const kx = Math.max(1, Math.ceil(w * ratio / WIDTH)), ky = Math.max(1, Math.ceil(h * ratio / HEIGHT));
    Object.assign(picture.style, {
      left: `${(box.width - w) / 2}px`, top: `${(box.height - h) / 2}px`,
      width: `${w}px`, height: `${h}px`,
    });
    if (picture.width !== WIDTH * kx || picture.height !== HEIGHT * ky) {
      picture.width = WIDTH * kx;
      picture.height = HEIGHT * ky;
    }
    present();
  }

  function present() {
    pictureContext.imageSmoothingEnabled = false;
    pictureContext.drawImage(frame, 0, 0, picture.width, picture.height);
    if (!liveReady) return;
    // The selected cells inverted, as the window shows them, on the picture only: the frame
    // stays the VGA's.
    const at = liveModule._rowscan_selection_rects() >> 2;
    const count = liveModule.HEAP32[at];
    if (count === 0) return;
    const kx = picture.width / WIDTH, ky = picture.height / HEIGHT;
    pictureContext.globalCompositeOperation = 'difference';
    pictureContext.fillStyle = '#fff';
    for (let i = 0; i < count; ++i) {
      const [x, y, w, h] = liveModule.HEAP32.subarray(at + 1 + 4 * i, at + 5 + 4 * i);
      pictureContext.fillRect(x * kx, y * ky, w * kx, h * ky);
    }
    pictureContext.globalCompositeOperation = 'source-over';
  }

  // --- the live viewer ----------------------------------------------------------------------

  const figures = {
    loadMs: null, firstFrameMs: null, busyMs: 0, busyFrames: 0, runs: 0,
    // Of busyMs: the viewer's run, drawing frames, handing them to the canvas, scaling them.
    runMs: 0, drawMs: 0, putMs: 0, presentMs: 0,
  };
  let liveReady = false;    // the live viewer's instance of the module (liveModule) is running
  let sheetProblem = null;  // why the module cannot show the page's sheet
  let pendingWake = null;   // resumes the sleeping viewer
  let frameRequested = false;
  let ended = false;

  function requestFrame() {
    if (frameRequested) return;
    frameRequested = true;
    // No animation frames come while the page is hidden: the viewer sleeps until it is shown.
    requestAnimationFrame(onAnimationFrame);
  }

  function showNewFrame() {
    const began = performance.now();
    const address = liveModule._rowscan_new_frame();
    if (!address) return false;
    const drawn = performance.now();
    frameContext.putImageData(rgbaAt(liveModule, address), 0, 0);
    const put = performance.now();
    present();
    textDue();
    figures.drawMs += drawn - began;
    figures.putMs += put - drawn;
    figures.presentMs += performance.now() - put;
    if (figures.firstFrameMs === null) figures.firstFrameMs = performance.now();
    return true;
  }

  function onAnimationFrame() {
    frameRequested = false;
    const wake = pendingWake;
    pendingWake = null;
    const began = performance.now();
    const framesBefore = liveModule._rowscan_live_frames();
    if (wake) wake();
    figures.runMs += performance.now() - began;
    showNewFrame();
    figures.busyMs += performance.now() - began;
    figures.busyFrames += liveModule._rowscan_live_frames() - framesBefore;
  }

  // Hands a script to the module to play from the live viewer's start; a running viewer starts
  // afresh with it there, an ended one here.
  function play(text = pageScript, loop = pageLoop) {
    if (text === null || text === undefined) throw new Error('this page has no key script to play');
    // Past the cap the module refuses the script; it need not be handed more (as runScript's).
    const limit = liveModule._rowscan_max_script_bytes();
    const whole = String(text);
    const bytes = new TextEncoder().encode(whole.length > limit ? whole.slice(0, limit + 1) : whole)
      .subarray(0, limit + 1);
    const address = copyIntoInstance(liveModule, bytes);
    const status = liveModule._rowscan_play(address, bytes.length, loop ? 1 : 0);
    liveModule._free(address);
    if (status !== 0) {
      const at = liveModule._rowscan_script_output();
      throw new Error(new TextDecoder().decode(liveModule.HEAPU8.subarray(at,
        at + liveModule._rowscan_script_output_size())));
    }
    if (ended) start();
  }

  function stopPlaying() {
    liveModule._rowscan_stop_playing();
  }

  function start() {
    if (sheetProblem !== null) {
      message.textContent = sheetProblem;
      message.style.display = 'block';
      return;
    }
    ended = false;
    message.style.display = 'none';
    ++figures.runs;
    const run = liveModule.ccall('rowscan_run_live', 'number', [], [], { async: true });
    // The viewer has drawn its page and waits for the first retrace: show it now, so the first
    // picture needs no animation frame (and is there by the page's load event).
    liveModule._rowscan_snapshot_now();
    showNewFrame();
    run.then(() => {
      ended = true;
      pendingWake = null;
      showNewFrame();  // the screen its exit cleared
      message.style.display = 'block';
    }, (error) => {
      message.textContent = `The viewer failed: ${error}`;
      message.style.display = 'block';
    });
  }

  // A string the module keeps, at address, length bytes of UTF-8.
  function moduleText(address, length) {
    return new TextDecoder().decode(liveModule.HEAPU8.subarray(address, address + length));
  }

  // --- the rows as text ---------------------------------------------------------------------

  // The rows the picture shows, a line each, kept in step with it for a screen reader: at once
  // while it stands, and while it scrolls no more often than a screen reader could keep up.
  const sheetText = document.getElementById('sheet-text');
  const TEXT_AT_REST_MS = 300, TEXT_WHILE_MOVING_MS = 1000;
  let textTimer = null, textShownAt = -Infinity;
  function showText() {
    clearTimeout(textTimer);
    textTimer = null;
    textShownAt = performance.now();
    const address = liveModule._rowscan_selection_text(1);
    const rows = moduleText(address, liveModule._rowscan_selection_text_size()).split('\n');
    while (sheetText.childElementCount < rows.length) sheetText.appendChild(document.createElement('div'));
    while (sheetText.childElementCount > rows.length) sheetText.lastChild.remove();
    rows.forEach((row, i) => {
      if (sheetText.children[i].textContent !== row) sheetText.children[i].textContent = row;
    });
  }
  function textDue() {
    if (performance.now() - textShownAt > TEXT_WHILE_MOVING_MS) {
      showText();
      return;
    }
    clearTimeout(textTimer);
    textTimer = setTimeout(showText, TEXT_AT_REST_MS);
  }

  // --- keys and focus -----------------------------------------------------------------------

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (root.requestFullscreen) root.requestFullscreen().catch(() => {});
    root.focus();
  }

  function onKey(e, down) {
    if (!liveReady) return;
    const answer = keyThroughPolicy(e, down);
    if (answer & CLAIMS_KEY) e.preventDefault();
    if (answer & TOGGLES_FULL_SCREEN) toggleFullscreen();
    if (answer & STARTS_AGAIN) start();
  }
  root.addEventListener('keydown', (e) => onKey(e, true));
  root.addEventListener('keyup', (e) => onKey(e, false));

  // Keys let go of elsewhere never come up here.
  function releaseAll() {
    if (!liveReady) return;
    letGo();
    liveModule._rowscan_release_all();
  }
  window.addEventListener('blur', releaseAll);
  document.addEventListener('visibilitychange', () => { if (document.hidden) releaseAll(); });

  root.addEventListener('mousedown', (e) => {
    if (e.target.tagName === 'BUTTON') return;
    root.focus();
    if (ended) {
      // The reader's click: the viewer starts again with the keyboard, not the script.
      stopPlaying();
      start();
      return;
    }
    if (e.button === 0 && screenBox.contains(e.target)) {
      // A drag selects cells, as in the window: Alt for a rectangle.
      const [x, y] = screenPixel(e);
      liveModule._rowscan_select_press(x, y, e.altKey ? 1 : 0);
      selecting = true;
      present();
    }
  });

  // --- the pointer, the wheel and a finger -----------------------------------------------------

  // The pixel of the VGA's picture under a pointer, clamped to it.
  function screenPixel(e) {
    const box = picture.getBoundingClientRect();
    const x = Math.floor((e.clientX - box.left) * WIDTH / box.width);
    const y = Math.floor((e.clientY - box.top) * HEIGHT / box.height);
    return [Math.min(Math.max(x, 0), WIDTH - 1), Math.min(Math.max(y, 0), HEIGHT - 1)];
  }

  let selecting = false;
  window.addEventListener('mousemove', (e) => {
    if (!selecting) return;
    const [x, y] = screenPixel(e);
    if (liveModule._rowscan_select_drag(x, y)) present();
  });
  window.addEventListener('mouseup', () => {
    if (!selecting) return;
    selecting = false;
    liveModule._rowscan_select_release();
  });
  // Ctrl+C (or the browser's Copy) copies the selected cells as the window does: Unicode, each
  // row's trailing spaces cut.
  document.addEventListener('copy', (e) => {
    if (!liveReady) return;
    const text = moduleText(liveModule._rowscan_selection_text(0), liveModule._rowscan_selection_text_size());
    if (!text) return;
    e.clipboardData.setData('text/plain', text);
    e.preventDefault();
  });

  // Whether the reader has handed this page the keyboard: an embedded page leaves the wheel to
  // the page around it until then, as it leaves it the keys.
  const takesInput = () => !embedded || document.activeElement === root;

  // A notch of the wheel is Down or Up held for a text row, at the emulated keyboard, as in the
  // window. Browsers give a notch as 100 pixels or 3 lines (Chromium, Firefox); a page as the
  // screen's 25 rows.
  const PIXELS_A_NOTCH = 100, LINES_A_NOTCH = 3, NOTCHES_A_PAGE = 25;
  screenBox.addEventListener('wheel', (e) => {
    if (!liveReady || !takesInput()) return;
    e.preventDefault();
    const notches = e.deltaMode === WheelEvent.DOM_DELTA_LINE ? e.deltaY / LINES_A_NOTCH
      : e.deltaMode === WheelEvent.DOM_DELTA_PAGE ? e.deltaY * NOTCHES_A_PAGE
        : e.deltaY / PIXELS_A_NOTCH;
    liveModule._rowscan_wheel(notches);
  }, { passive: false });

  // A finger moving up the picture holds Down (and down it Up) for as long as it moves; one that
  // leaves it moving fast (a fling) holds PgDn or PgUp for longer the faster it went, and the
  // viewer coasts on from there by itself. The module's key numbers: rowscan_hold.
  const HOLD_DOWN = 0, HOLD_UP = 1, HOLD_PAGE_DOWN = 2, HOLD_PAGE_UP = 3;
  const SWIPE_START_PX = 6;     // a tap that wobbles is not a swipe
  const STILL_MS = 120;         // a finger that stops lets go of the key
  const FLING_SAMPLE_MS = 100;  // the speed of its last stretch
  const FLING_PX_PER_MS = 0.5, FLING_MS_PER_PX_PER_MS = 150, FLING_MAX_MS = 700;
  let finger = null;  // { id, startY, lastY, samples: [[ms, y]], moving }
  let held = null, stillTimer = null, flingTimer = null;
  function hold(key) {
    if (held === key) return;
    letGo();
    liveModule._rowscan_hold(key, 1);
    held = key;
  }
  function letGo() {
    clearTimeout(stillTimer);
    clearTimeout(flingTimer);
    if (held !== null) liveModule._rowscan_hold(held, 0);
    held = null;
  }
  function touchOf(e) {
    return finger && Array.from(e.changedTouches).find((t) => t.identifier === finger.id);
  }
  screenBox.addEventListener('touchstart', (e) => {
    if (!liveReady) return;
    root.focus();
    letGo();
    if (e.touches.length !== 1) {
      finger = null;
      return;
    }
    const t = e.changedTouches[0];
    finger = { id: t.identifier, startY: t.clientY, lastY: t.clientY, samples: [[e.timeStamp, t.clientY]], moving: false };
  }, { passive: true });
  screenBox.addEventListener('touchmove', (e) => {
    const t = touchOf(e);
    if (!t || ended) return;
    e.preventDefault();
    if (!finger.moving && Math.abs(t.clientY - finger.startY) < SWIPE_START_PX) return;
    finger.moving = true;
    const dy = t.clientY - finger.lastY;
    finger.lastY = t.clientY;
    finger.samples.push([e.timeStamp, t.clientY]);
    if (dy === 0) return;
    hold(dy < 0 ? HOLD_DOWN : HOLD_UP);
    clearTimeout(stillTimer);
    stillTimer = setTimeout(letGo, STILL_MS);
  }, { passive: false });
  function fingerUp(e, cancelled) {
    const t = touchOf(e);
    if (!t) return;
    const { samples, moving } = finger;
    finger = null;
    letGo();
    if (cancelled || !moving || ended) return;
    const [lastMs, lastY] = samples[samples.length - 1];
    const first = samples.find(([ms]) => ms >= lastMs - FLING_SAMPLE_MS);
    const elapsed = lastMs - first[0];
    if (elapsed <= 0 || e.timeStamp - lastMs > STILL_MS) return;
    const speed = (lastY - first[1]) / elapsed;  // pixels a millisecond, down the screen
    if (Math.abs(speed) < FLING_PX_PER_MS) return;
    hold(speed < 0 ? HOLD_PAGE_DOWN : HOLD_PAGE_UP);
    flingTimer = setTimeout(letGo, Math.min(FLING_MAX_MS, Math.abs(speed) * FLING_MS_PER_PX_PER_MS));
  }
  screenBox.addEventListener('touchend', (e) => fingerUp(e, false));
  screenBox.addEventListener('touchcancel', (e) => fingerUp(e, true));

  function button(id, action) {
    document.getElementById(id).addEventListener('click', () => { action(); root.focus(); });
  }
  button('fullscreen', toggleFullscreen);
  button('hide-legend', () => { document.body.classList.add('hidden-legend'); layout(); });
  button('show-legend', () => { document.body.classList.remove('hidden-legend'); layout(); });
  window.addEventListener('resize', layout);

  // The keys' rows of the legend, from the key policy, before its buttons.
  function showLegend() {
    const legend = document.getElementById('legend');
    const rows = moduleText(liveModule._rowscan_legend(), liveModule._rowscan_legend_size()).split('\n');
    for (const row of rows.filter(Boolean)) {
      const span = document.createElement('span');
      span.textContent = row;
      legend.insertBefore(span, document.getElementById('fullscreen'));
    }
  }
  document.addEventListener('fullscreenchange', layout);

  // --- scripted runs ------------------------------------------------------------------------

  // The worker's side, run there from its own copy of this function's source after the module's
  // factory: each run gets a fresh instance of the module (its own machine and its own copy of the
  // viewer's variables, so the live one is never disturbed), dropped with all it used once the
  // run has answered.
  function scriptedRunWorker() {
    let wasmBinary = null, sheet = null, shown = null;
    async function run(text) {
      const instance = await createRowscan({
        wasmBinary,
        onViewerSleep() { throw new Error('a scripted run waits on virtual time only'); },
      });
      // Past the cap the module refuses the script as rowscan-trace does; it need not see more.
      const limit = instance._rowscan_max_script_bytes();
      const whole = String(text);
      const script = new TextEncoder().encode(whole.length > limit ? whole.slice(0, limit + 1) : whole)
        .subarray(0, limit + 1);
      const problem = setSheet(instance, sheet, shown);
      if (problem !== null) return { error: problem };
      const scriptAddress = copyIntoInstance(instance, script);
      const status = instance._rowscan_run_script(scriptAddress, script.length);
      const outputAt = instance._rowscan_script_output();
      const output = new TextDecoder().decode(instance.HEAPU8.subarray(outputAt,
        outputAt + instance._rowscan_script_output_size()));
      if (status !== 0) return { error: output };
      const pixelsAt = instance._rowscan_script_pixels();
      const pixels = instance.HEAPU8.slice(pixelsAt, pixelsAt + 720 * 400 * 4);
      const trace = output.split('\n');
      if (trace[trace.length - 1] === '') trace.pop();
      return { trace, pixels };
    }
    self.onmessage = async (message) => {
      if (message.data.wasmBinary) {
        ({ wasmBinary, sheet, shown } = message.data);
        return;
      }
      const { id, text } = message.data;
      let answer;
      try {
        answer = await run(text);
      } catch (error) {
        answer = { error: `the scripted run failed: ${error}` };
      }
      self.postMessage({ id, ...answer }, answer.pixels ? [answer.pixels.buffer] : []);
    };
  }

  let worker = null;
  let nextRunId = 0;
  const runsAnswering = new Map();  // run id -> its promise's resolve and reject

  // The worker runs the module's factory (this page's own script element) and the function above,
  // from a blob: the page loads nothing.
  function scriptedRuns() {
    if (worker) return worker;
    const source = `${document.getElementById('rowscan-factory').textContent}\n${copyIntoInstance}\n${setSheet}\n(${scriptedRunWorker})();\n`;
    const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
    worker = new Worker(url);
    URL.revokeObjectURL(url);
    worker.postMessage({ wasmBinary, sheet, shown });
    worker.onmessage = (message) => {
      const { id, error, trace, pixels } = message.data;
      const { resolve, reject } = runsAnswering.get(id);
      runsAnswering.delete(id);
      if (error !== undefined) {
        reject(new Error(error));
        return;
      }
      const canvas = document.createElement('canvas');
      canvas.width = WIDTH;
      canvas.height = HEIGHT;
      canvas.getContext('2d').putImageData(
        new ImageData(new Uint8ClampedArray(pixels.buffer), WIDTH, HEIGHT), 0, 0);
      resolve({ trace, png: canvas.toDataURL('image/png') });
    };
    // A worker that died (out of memory, say) fails what it had, and the next run gets a new one.
    worker.onerror = (event) => {
      for (const { reject } of runsAnswering.values()) reject(new Error(`the scripted run failed: ${event.message}`));
      runsAnswering.clear();
      worker.terminate();
      worker = null;
    };
    return worker;
  }

  function runScript(text) {
    if (packedProblem) return Promise.reject(new Error(`this page cannot show its sheet: ${packedProblem}`));
    return new Promise((resolve, reject) => {
      const id = nextRunId++;
      runsAnswering.set(id, { resolve, reject });
      scriptedRuns().postMessage({ id, text: String(text) });
    });
  }

  window.rowscan = {
    runScript,
    // play(script, loop): plays a key script (the page's own without one) from a fresh viewer's
    // start in real time; stop() hands the keyboard to the reader where the viewer is.
    play,
    stop: stopPlaying,
    get playing() { return liveReady && liveModule._rowscan_playing() === 1; },
    // The cycles of the played script that the picture on screen shows, or null when it shows
    // something else (nothing played, the reader took over, or past the script's end).
    get played() {
      const cycles = liveReady ? liveModule._rowscan_shown_script_cycles() : -1;
      return cycles < 0 ? null : cycles;
    },
    frameCanvas: frame,  // the last frame shown, 720x400
    figures,
    get ended() { return ended; },
  };

  // --- start ---------------------------------------------------------------------------------

  // The module compiles synchronously (it is small), so the viewer starts while the page
  // loads and its first picture is there by the load event. Emscripten makes the instance of this
  // very object.
  const liveModule = {
    wasmBinary,
    onViewerSleep(wake) {
      pendingWake = wake;
      requestFrame();
    },
    onRuntimeInitialized() {
      liveReady = true;
      const problem = packedProblem ? `this page cannot show its sheet: ${packedProblem}`
        : setSheet(liveModule, sheet, shown);
      if (problem !== null) sheetProblem = `The viewer cannot start: ${problem}`;
      figures.loadMs = performance.now();
      showLegend();
      layout();
      // An embedded page leaves the keys to the page around it until the reader hands it them.
      if (!embedded) root.focus();
      if (pageScript !== null) play();
      start();
    },
  };
  createRowscan(liveModule);
}());
