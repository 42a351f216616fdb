// SPDX-License-Identifier: MIT
// The page around the viewer: the picture, the keyboard, the clock's animation frames, the end
// and the restart, and the scripted runs the tests use (window.rowscan.runScript).
(function () {
  'use strict';

  const WIDTH = 720, HEIGHT = 400;            // the VGA's picture
  const ASPECT_WIDTH = 4, ASPECT_HEIGHT = 3;  // the monitor it was made for
  // Keys the browser would act on itself (scroll the page, leave full screen): the viewer's.
  const PAGE_KEYS = new Set(['ArrowDown', 'ArrowUp', 'ArrowLeft', 'ArrowRight', 'PageDown',
    'PageUp', 'Home', 'End', 'Space', 'Escape', 'Numpad2', 'Numpad3', 'Numpad8', 'Numpad9']);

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
  function carried(id) {
    const text = document.getElementById(id).textContent.replace(/\s+/g, '');
    if (!text) return null;
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }
  // The sheet this page carries (rowscan-pack --web puts it here), or the built-in one.
  const sheet = carried('rowscan-sheet');
  // The module's WebAssembly, for each instance of it.
  const wasmBinary = rowscanGunzip(carried('rowscan-module'));

  // Copies bytes into an instance's memory; the caller frees them.
  function place(instance, bytes) {
    const address = instance._malloc(Math.max(bytes.length, 1));
    instance.HEAPU8.set(bytes, address);
    return address;
  }

  // A key's name (KeyboardEvent.code, plain ASCII) to the live viewer's keyboard. The export is
  // called directly: ccall would take it for an asynchronous call while the viewer sleeps.
  function sendKey(code, down) {
    const bytes = new TextEncoder().encode(code);
    const address = live._malloc(bytes.length + 1);
    live.HEAPU8.set(bytes, address);
    live.HEAPU8[address + bytes.length] = 0;
    live._rowscan_key(address, down ? 1 : 0);
    live._free(address);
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
  }

  // --- the live viewer ----------------------------------------------------------------------

  const figures = {
    loadMs: null, firstFrameMs: null, busyMs: 0, busyFrames: 0, runs: 0,
    // Of busyMs: the viewer's run, drawing frames, handing them to the canvas, scaling them.
    runMs: 0, drawMs: 0, putMs: 0, presentMs: 0,
  };
  let live = null;          // the module instance the live viewer runs in
  let liveSheet = 0;        // its copy of the sheet, kept for every run
  let pendingWake = null;   // resumes the sleeping viewer
  let frameRequested = false;
  let ended = false;
  const swallowed = new Set();  // keys whose release belongs to the page, not the PC

  function requestFrame() {
    if (frameRequested) return;
    frameRequested = true;
    // No animation frames come while the page is hidden: the viewer sleeps until it is shown.
    requestAnimationFrame(onAnimationFrame);
  }

  function showNewFrame() {
    const began = performance.now();
    const address = live._rowscan_new_frame();
    if (!address) return false;
    const drawn = performance.now();
    frameContext.putImageData(rgbaAt(live, address), 0, 0);
    const put = performance.now();
    present();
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
    const framesBefore = live._rowscan_live_frames();
    if (wake) wake();
    figures.runMs += performance.now() - began;
    showNewFrame();
    figures.busyMs += performance.now() - began;
    figures.busyFrames += live._rowscan_live_frames() - framesBefore;
  }

  function start() {
    ended = false;
    message.style.display = 'none';
    ++figures.runs;
    const size = sheet ? sheet.length : 0;
    const run = live.ccall('rowscan_run_live', 'number', ['number', 'number'], [liveSheet, size],
      { async: true });
    // The viewer has drawn its page and waits for the first retrace: show it now, so the first
    // picture needs no animation frame (and is there by the page's load event).
    live._rowscan_snapshot_now();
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

  // --- keys and focus -----------------------------------------------------------------------

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (root.requestFullscreen) root.requestFullscreen().catch(() => {});
    root.focus();
  }

  function isFullscreenKey(e) {
    const plainF = e.code === 'KeyF' && !e.altKey && !e.ctrlKey && !e.metaKey;
    const altEnter = (e.code === 'Enter' || e.code === 'NumpadEnter') && e.altKey;
    return plainF || altEnter;
  }

  root.addEventListener('keydown', (e) => {
    if (!live) return;
    if (PAGE_KEYS.has(e.code)) e.preventDefault();
    if (e.repeat) return;  // the emulated keyboard makes its own repeats
    if (isFullscreenKey(e)) {
      e.preventDefault();
      swallowed.add(e.code);
      toggleFullscreen();
      return;
    }
    if (ended) {
      swallowed.add(e.code);
      start();
      return;
    }
    sendKey(e.code, true);
  });

  root.addEventListener('keyup', (e) => {
    if (!live) return;
    if (PAGE_KEYS.has(e.code)) e.preventDefault();
    if (swallowed.delete(e.code)) return;
    sendKey(e.code, false);
  });

  function releaseAll() {
    swallowed.clear();
    if (live) live._rowscan_release_all();
  }
  window.addEventListener('blur', releaseAll);
  document.addEventListener('visibilitychange', () => { if (document.hidden) releaseAll(); });

  root.addEventListener('mousedown', (e) => {
    if (e.target.tagName === 'BUTTON') return;
    root.focus();
    if (ended) start();
  });

  function button(id, action) {
    document.getElementById(id).addEventListener('click', () => { action(); root.focus(); });
  }
  button('fullscreen', toggleFullscreen);
  button('hide-legend', () => { document.body.classList.add('hidden-legend'); layout(); });
  button('show-legend', () => { document.body.classList.remove('hidden-legend'); layout(); });
  window.addEventListener('resize', layout);
  document.addEventListener('fullscreenchange', layout);

  // --- scripted runs ------------------------------------------------------------------------

  // A second instance of the module: its own machine and its own copy of the viewer's variables,
  // so scripted runs never disturb the live one.
  let scripted = null;
  function scriptedInstance() {
    if (!scripted) {
      scripted = createRowscan({
        wasmBinary,
        onViewerSleep() { throw new Error('a scripted run waits on virtual time only'); },
      });
    }
    return scripted;
  }

  async function runScript(text) {
    const instance = await scriptedInstance();
    const script = new TextEncoder().encode(String(text));
    const scriptAddress = place(instance, script);
    const sheetAddress = sheet ? place(instance, sheet) : 0;
    let status;
    try {
      status = instance._rowscan_run_script(scriptAddress, script.length, sheetAddress,
        sheet ? sheet.length : 0);
    } finally {
      instance._free(scriptAddress);
      if (sheetAddress) instance._free(sheetAddress);
    }
    const output = new TextDecoder().decode(instance.HEAPU8.subarray(
      instance._rowscan_script_output(),
      instance._rowscan_script_output() + instance._rowscan_script_output_size()));
    if (status !== 0) throw new Error(output);
    const canvas = document.createElement('canvas');
    canvas.width = WIDTH;
    canvas.height = HEIGHT;
    canvas.getContext('2d').putImageData(rgbaAt(instance, instance._rowscan_script_pixels()), 0, 0);
    const trace = output.split('\n');
    if (trace[trace.length - 1] === '') trace.pop();
    return { trace, png: canvas.toDataURL('image/png') };
  }

  window.rowscan = {
    runScript,
    frameCanvas: frame,  // the last frame shown, 720x400
    figures,
    get ended() { return ended; },
  };

  // --- start ---------------------------------------------------------------------------------

  // The module compiles synchronously (it is small), so the viewer starts while the page
  // loads and its first picture is there by the load event.
  const options = {
    wasmBinary,
    onViewerSleep(wake) {
      pendingWake = wake;
      requestFrame();
    },
    onRuntimeInitialized() {
      live = options;
      if (sheet) liveSheet = place(live, sheet);
      figures.loadMs = performance.now();
      layout();
      root.focus();
      start();
    },
  };
  createRowscan(options);
}());
