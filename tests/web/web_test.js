// SPDX-License-Identifier: MIT
// The web page in real browsers, against the native tools: its pictures pixel for pixel against
// rowscan-shot's, its scripted traces line for line against rowscan-trace's, its live viewer
// driven by keys in real time, pages rowscan-pack --web made for other sheets, and Firefox's
// rendering of it.
//   node web_test.js GROUP --page rowscan.html --bin DIR --work DIR --sheets DIR --long-sheet FILE
//                    --ansi-sheets DIR --art-sheets DIR --encoding-sheets DIR
// GROUP is one of the names in GROUPS below; --bin holds rowscan-trace, rowscan-shot,
// rowscan-pack and print_equivalence_scripts; --sheets the short sheet files to pack,
// --long-sheet one long enough to scroll for seconds (the build may have any sheet built in),
// --ansi-sheets ANSI art to pack as colour sheets, --art-sheets art with a font and palette of
// its own, and --encoding-sheets text shown in another code page's font.
'use strict';
const assert = require('assert');
const { execFileSync, spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const http = require('http');
const { pathToFileURL } = require('url');
const { Browser } = require('./devtools.js');

function parseArguments(argv) {
  const options = { group: argv[0] };
  for (let i = 1; i < argv.length; i += 2) options[argv[i].replace(/^--/, '')] = argv[i + 1];
  for (const required of ['page', 'bin', 'work', 'sheets', 'long-sheet', 'ansi-sheets', 'art-sheets', 'encoding-sheets']) {
    if (!options[required]) throw new Error(`--${required} is missing`);
  }
  return options;
}

const options = parseArguments(process.argv.slice(2));
fs.mkdirSync(options.work, { recursive: true });
const tool = (name) => path.join(options.bin, name);

// --- the native side ---------------------------------------------------------------------------

function trace(script, args = []) {
  return execFileSync(tool('rowscan-trace'), args, { input: script, maxBuffer: 1 << 28 }).toString();
}

let shots = 0;
function shot(script, args = []) {
  const out = path.join(options.work, `shot-${process.pid}-${shots++}.png`);
  execFileSync(tool('rowscan-shot'), [...args, out], { input: script });
  const data = fs.readFileSync(out);
  fs.unlinkSync(out);
  return `data:image/png;base64,${data.toString('base64')}`;
}

function equivalenceScripts(kind) {
  return execFileSync(tool('print_equivalence_scripts'), [kind], { maxBuffer: 1 << 26 })
    .toString().split('\n').filter((line) => line)
    .map((line) => {
      const tab = line.indexOf('\t');
      return { name: line.slice(0, tab), script: line.slice(tab + 1) };
    });
}

// FNV-1a over a text's UTF-16 units: a long trace compared without carrying it out of the page.
function textHash(text) {
  let h = 2166136261;
  for (let i = 0; i < text.length; ++i) h = Math.imul(h ^ text.charCodeAt(i), 16777619);
  return h >>> 0;
}

// What the page keeps of a scripted run: a run past it is refused (web_main.cpp).
const MAX_SCRIPTED_FRAMES = 1000000;
const MAX_SCRIPT_BYTES = 64 << 20;

// The glyphs' credit, in the source and in the legend of every page.
const CREDIT = /Ultimate Oldschool PC Font Pack by VileR.*int10h\.org.*CC BY-SA 4\.0/s;

function checkCreditInSource(html, what) {
  const comments = html.match(/<!--[\s\S]*?-->/g) || [];
  assert.ok(comments.some((c) => /Ultimate Oldschool PC Font Pack by VileR/.test(c) &&
    /int10h\.org/.test(c) && /CC BY-SA 4\.0/.test(c)), `${what}: no credit for the glyphs in its source`);
}

// The legend's rows as the key policy words them (key_policy_test holds them to the policy).
const LEGEND = ['Down/Up: scroll', 'PgDn/PgUp: faster', 'Esc: quit', 'F or Alt+Enter: full screen'];

async function checkCreditInLegend(tab, what) {
  const legend = await tab.evaluate('document.getElementById("legend").textContent');
  assert.match(legend, CREDIT, `${what}: no credit for the glyphs in its legend`);
  assert.deepStrictEqual(await tab.evaluate(`Array.from(document.querySelectorAll('#legend > span:not(#credit)'), (e) => e.textContent)`),
    LEGEND, `${what}: the legend's keys`);
}

// --- the page's side ---------------------------------------------------------------------------

// Helpers put into the page: pictures decoded without any colour conversion, compared pixel by
// pixel. A data: URL is decoded by hand: the page's policy lets nothing be fetched, not even that.
const PAGE_HELPERS = `
window.testing = {
  async pixels(url) {
    const bytes = Uint8Array.from(atob(url.slice(url.indexOf(',') + 1)), (c) => c.charCodeAt(0));
    const blob = new Blob([bytes], { type: 'image/png' });
    const bitmap = await createImageBitmap(blob, { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
    const canvas = document.createElement('canvas');
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    const context = canvas.getContext('2d');
    context.drawImage(bitmap, 0, 0);
    return context.getImageData(0, 0, bitmap.width, bitmap.height);
  },
  frame() {
    return rowscan.frameCanvas.getContext('2d').getImageData(0, 0, 720, 400);
  },
  differing(a, b) {
    if (a.width !== b.width || a.height !== b.height) return -1;
    let count = 0;
    for (let i = 0; i < a.data.length; i += 4) {
      if (a.data[i] !== b.data[i] || a.data[i + 1] !== b.data[i + 1] || a.data[i + 2] !== b.data[i + 2]) ++count;
    }
    return count;
  },
  // Pixels in the sheet's green (attribute 02h: the palette's 00AA00h).
  green(image) {
    let count = 0;
    for (let i = 0; i < image.data.length; i += 4) {
      if (image.data[i] === 0 && image.data[i + 1] === 0xAA && image.data[i + 2] === 0) ++count;
    }
    return count;
  },
  hash(image) {
    let h = 2166136261;
    for (let i = 0; i < image.data.length; i += 4) h = Math.imul(h ^ image.data[i + 1], 16777619);
    return h >>> 0;
  },
  textHash: ${textHash},
};`;

async function openPage(browser, page = options.page, query = '') {
  const tab = await browser.open(pathToFileURL(path.resolve(page)).href + query);
  // Headless, the tab would never have the focus that keys go to.
  await tab.send('Emulation.setFocusEmulationEnabled', { enabled: true });
  await tab.evaluate(PAGE_HELPERS);
  await waitFor(tab, 'rowscan.figures.firstFrameMs !== null', 'the first frame');
  return tab;
}

async function waitFor(tab, condition, what, timeoutMs = 10000) {
  const until = Date.now() + timeoutMs;
  while (!(await tab.evaluate(condition))) {
    if (Date.now() > until) throw new Error(`timed out waiting for ${what}`);
    await sleep(20);
  }
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Pixels that differ between the live frame (or a data URL) and a PNG of rowscan-shot's.
async function differing(tab, source, png) {
  const a = source === 'frame' ? 'testing.frame()' : `await testing.pixels(${JSON.stringify(source)})`;
  return tab.evaluate(`(async () => testing.differing(${a}, await testing.pixels(${JSON.stringify(png)})))()`);
}

async function runScript(tab, script) {
  return tab.evaluate(`rowscan.runScript(${JSON.stringify(script)})`);
}

// The first `cycles` cycles of a key script, as a script.
function scriptPrefix(script, cycles) {
  const out = [];
  for (const token of script.replace(/#[^\n]*/g, '').split(/\s+/).filter(Boolean)) {
    if (cycles <= 0) break;
    const [byte, count = '1'] = token.split('*');
    const n = Math.min(Number(count), cycles);
    out.push(n === 1 ? byte : `${byte}*${n}`);
    cycles -= n;
  }
  return out.join(' ');
}

function cyclesOf(script) {
  return script.replace(/#[^\n]*/g, '').split(/\s+/).filter(Boolean)
    .reduce((sum, token) => sum + Number(token.split('*')[1] || 1), 0);
}

// Samples, at every animation frame from now on, the time, the cycles of the played script that
// the picture shows (rowscan.played) and the picture's hash, into window.playLog.
const SAMPLE_PLAYING = `
  window.playLog = [];
  (function sample() {
    playLog.push([performance.now(), rowscan.played, testing.hash(testing.frame())]);
    requestAnimationFrame(sample);
  }());`;

// Every picture of a played script in the log is rowscan-shot's for as many of its cycles; the
// number of them, and of the different pictures among them.
async function checkPlayedPictures(tab, log, script, what, sheetArgs = []) {
  const byCycles = new Map();
  for (const [, played, hash] of log) {
    if (played === null) continue;
    assert.ok(!byCycles.has(played) || byCycles.get(played) === hash, `${what}: two pictures after ${played} cycles`);
    byCycles.set(played, hash);
  }
  for (const [cycles, hash] of byCycles) {
    const png = shot(scriptPrefix(script, cycles), sheetArgs);
    const expected = await tab.evaluate(`testing.pixels(${JSON.stringify(png)}).then((p) => testing.hash(p))`);
    assert.strictEqual(hash, expected, `${what}: after ${cycles} cycles the picture is not rowscan-shot's`);
  }
  return { cycles: byCycles.size, pictures: new Set(byCycles.values()).size };
}

// --- the groups --------------------------------------------------------------------------------

const PICTURE_SCRIPTS = [
  { name: 'scrolled_a_row_and_a_bit', script: '51*12 00*20' },
  { name: 'coasted_from_top_speed', script: '51*40 00*80' },
  { name: 'at_the_forward_stop', script: '51*1200 00*40' },
  { name: 'back_at_the_top', script: '51*40 49*60 00*60' },
  { name: 'cleared_by_esc', script: '51*20 01' },
];

const GROUPS = {
  // The live page's first frame, then scripted runs' pictures, each against rowscan-shot.
  async pictures(browser) {
    const tab = await openPage(browser);
    checkCreditInSource(fs.readFileSync(options.page).toString(), 'the page');
    await checkCreditInLegend(tab, 'the page');
    const still = shot('');
    assert.strictEqual(await differing(tab, 'frame', still), 0, 'first frame differs from rowscan-shot');
    // Not blank, so the comparison above is not of two empty screens; a sheet the build was
    // configured with may hold no more than a few cells.
    assert.ok(await tab.evaluate('testing.green(testing.frame())') > 0, 'the first frame shows no sheet');
    // The comparison sees a scanline's difference.
    assert.ok(await differing(tab, 'frame', shot('50*2 00')) > 0, 'a frame one scanline on compares equal');
    for (const { name, script } of PICTURE_SCRIPTS) {
      const result = await runScript(tab, script);
      assert.match(result.png, /^data:image\/png;base64,/, name);
      assert.strictEqual(await differing(tab, result.png, shot(script)), 0, `${name}: picture differs`);
    }
    assert.deepStrictEqual(tab.errors, []);
  },

  // From a static web server as from disk, and nothing is fetched but the page itself.
  async served(browser) {
    const page = fs.readFileSync(options.page);
    const server = http.createServer((request, response) => {
      response.writeHead(request.url === '/rowscan.html' ? 200 : 404, { 'Content-Type': 'text/html' });
      response.end(request.url === '/rowscan.html' ? page : '');
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    try {
      const tab = await browser.open('about:blank');
      const requests = [];
      browser.listeners.push((m) => {
        if (m.sessionId === tab.sessionId && m.method === 'Network.requestWillBeSent') requests.push(m.params.request.url);
      });
      await tab.send('Network.enable');
      await tab.navigate(`http://127.0.0.1:${server.address().port}/rowscan.html`);
      await tab.evaluate(PAGE_HELPERS);
      await waitFor(tab, 'rowscan.figures.firstFrameMs !== null', 'the first frame');
      assert.strictEqual(await differing(tab, 'frame', shot('')), 0, 'served, the first frame differs');
      const result = await runScript(tab, '51*30 00*40');
      assert.strictEqual(await differing(tab, result.png, shot('51*30 00*40')), 0, 'served, a scripted picture differs');
      // The page asks for nothing but itself, and its scripted runs' worker from its own blob.
      const origin = `http://127.0.0.1:${server.address().port}`;
      assert.deepStrictEqual(requests.filter((url) => !url.startsWith(`blob:${origin}/`)),
        [`${origin}/rowscan.html`]);
      assert.ok(requests.some((url) => url.startsWith('blob:')), 'no worker for the scripted runs');
      // Nothing broke the page's policy so far; and it is in force: a fetch of the page's own
      // server is refused, and the refusal reported.
      assert.deepStrictEqual(tab.errors, []);
      const policy = await tab.evaluate('document.querySelector(\'meta[http-equiv="Content-Security-Policy"]\').content');
      for (const directive of ["default-src 'none'", "connect-src 'none'", "worker-src blob:"]) {
        assert.ok(policy.includes(directive), `the page's policy lacks ${directive}: ${policy}`);
      }
      assert.doesNotMatch(policy, /unsafe-inline|https?:|\*/, 'the page allows more than its own');
      assert.strictEqual(await tab.evaluate("fetch('/rowscan.html').then(() => 'fetched', (e) => e.name)"), 'TypeError');
      for (const until = Date.now() + 5000; tab.errors.length === 0 && Date.now() < until;) await sleep(20);
      assert.ok(tab.errors.some((e) => /^security: .*violates .*Content Security Policy directive: "connect-src 'none'"/.test(e)),
        `the refused fetch was not reported: ${tab.errors}`);
      assert.ok(tab.errors.every((e) => /Content Security Policy/.test(e)), tab.errors.join('\n'));
      assert.deepStrictEqual(requests.filter((url) => !url.startsWith('blob:')), [`${origin}/rowscan.html`]);
    } finally {
      server.close();
    }
  },

  // A tab in the background gets no animation frames and runs nothing; brought to the front it
  // runs at the VGA's rate from where it was, without racing through the time it was hidden.
  async hidden(browser) {
    const tab = await browser.open(pathToFileURL(path.resolve(options.page)).href, { background: true });
    assert.strictEqual(await tab.evaluate('document.visibilityState'), 'hidden');
    const before = await tab.evaluate('({ ...rowscan.figures })');
    await sleep(2000);
    const hidden = await tab.evaluate('({ ...rowscan.figures })');
    assert.strictEqual(hidden.busyFrames, before.busyFrames, 'hidden, it ran frames');
    assert.strictEqual(hidden.busyMs, before.busyMs, 'hidden, it worked');
    await tab.activate();
    const shown = Date.now();
    await waitFor(tab, `rowscan.figures.busyFrames >= ${hidden.busyFrames} + 35`, 'frames once shown');
    const frames = (await tab.evaluate('rowscan.figures.busyFrames')) - hidden.busyFrames;
    const due = ((Date.now() - shown) / 1000) * 70.0866;
    assert.ok(frames < due + 20, `shown, it ran ${frames} frames where ${due.toFixed(0)} were due`);
    assert.deepStrictEqual(tab.errors, []);
  },

  // The scripted mode's traces equal rowscan-trace's over the table the DOS build is held to; a
  // bad script is refused with rowscan-trace's own error; the live viewer is left alone.
  async traces(browser) {
    const tab = await openPage(browser);
    const framesBefore = await tab.evaluate('rowscan.figures.busyFrames');
    for (const { name, script } of equivalenceScripts('builtin')) {
      const result = await runScript(tab, script);
      const expected = trace(script);
      assert.ok(expected.length > 0, name);
      const lines = expected.split('\n');
      lines.pop();
      const at = lines.findIndex((line, i) => line !== result.trace[i]);
      assert.ok(at === -1 && result.trace.length === lines.length,
        `${name}: traces part at line ${at + 1}: web ${result.trace[at]} / native ${lines[at]}`);
    }
    for (const bad of ['5', '51*0', 'zz', '51*99999999999']) {
      const native = spawnSync(tool('rowscan-trace'), [], { input: bad });
      assert.strictEqual(native.status, 2, bad);
      const message = native.stderr.toString().split('\n')[0].replace(/^rowscan-trace: /, '');
      const error = await tab.evaluate(
        `rowscan.runScript(${JSON.stringify(bad)}).then(() => 'accepted', (e) => e.message)`);
      assert.strictEqual(error, message, `bad script ${bad}`);
    }
    // The live viewer kept running on its own machine and still shows its first picture.
    await waitFor(tab, `rowscan.figures.busyFrames > ${framesBefore} + 5`, 'the live viewer to go on');
    assert.strictEqual(await differing(tab, 'frame', shot('')), 0, 'the live picture changed');
    assert.deepStrictEqual(tab.errors, []);
  },

  // Scripted runs are bounded: a script past rowscan-trace's cap is refused in its words, a run
  // past the frames the page keeps is refused, and one at that bound traces as rowscan-trace
  // does. They run in a worker, so the live viewer goes on meanwhile.
  async bounds(browser) {
    const tab = await openPage(browser);
    const native = spawnSync(tool('rowscan-trace'), [], { input: Buffer.alloc(MAX_SCRIPT_BYTES + 1, '0') });
    assert.strictEqual(native.status, 2);
    const tooLarge = native.stderr.toString().split('\n')[0].replace(/^rowscan-trace: /, '');
    assert.match(tooLarge, /larger than 67108864 bytes/);
    assert.strictEqual(await tab.evaluate(
      `rowscan.runScript('0'.repeat(${MAX_SCRIPT_BYTES + 1})).then(() => 'accepted', (e) => e.message)`), tooLarge);
    assert.strictEqual(await tab.evaluate(
      `rowscan.runScript('51*3' + ' '.repeat(${MAX_SCRIPT_BYTES - 4})).then((r) => r.trace.length, (e) => e.message)`), 5);
    // play() refuses it as soon, and in the same words: it hands the module no more than the cap.
    const played = await tab.evaluate(`(() => {
      const text = '0'.repeat(500e6);
      const began = performance.now();
      let message = 'played';
      try { rowscan.play(text); } catch (e) { message = e.message; }
      return { message, ms: performance.now() - began };
    })()`);
    assert.strictEqual(played.message, tooLarge, 'play() of a script past the cap');
    assert.ok(played.ms < 1000, `play() took ${played.ms.toFixed(0)} ms to refuse a script past the cap`);
    console.log(`play() refused 500e6 bytes in ${played.ms.toFixed(0)} ms`);

    const tooLong = `the run is longer than ${MAX_SCRIPTED_FRAMES} frames, the most a scripted run in the page keeps`;
    for (const script of [`51*${MAX_SCRIPTED_FRAMES + 1}`, '51*4000000000', `00*${MAX_SCRIPTED_FRAMES} 01`]) {
      assert.strictEqual(await tab.evaluate(`rowscan.runScript('${script}').then(() => 'accepted', (e) => e.message)`),
        tooLong, script);
    }
    // At the bound, and a run that ends long before its script does, as rowscan-trace traces them.
    for (const script of [`51*${MAX_SCRIPTED_FRAMES / 2} 49*${MAX_SCRIPTED_FRAMES / 2}`, '51*10 01 00*4000000000']) {
      const expected = trace(script);
      const result = await tab.evaluate(`rowscan.runScript('${script}').then((r) =>
        ({ lines: r.trace.length, hash: testing.textHash(r.trace.join('\\n') + '\\n') }))`);
      assert.strictEqual(result.lines, expected.split('\n').length - 1, script);
      assert.strictEqual(result.hash, textHash(expected), `${script}: the trace differs from rowscan-trace's`);
    }

    // Runs of the longest kind one after another: the live viewer's frames go on meanwhile.
    const before = await tab.evaluate('rowscan.figures.busyFrames');
    await tab.evaluate(`window.longRuns = Promise.allSettled([1, 2, 3, 4].map(() =>
      rowscan.runScript('51*${MAX_SCRIPTED_FRAMES + 1}'))).then(() => { window.longRunsDone = true; }); undefined`);
    await sleep(1000);
    const during = await tab.evaluate('({ frames: rowscan.figures.busyFrames, done: window.longRunsDone === true })');
    assert.ok(!during.done, 'the long runs were over before the live viewer was looked at');
    assert.ok(during.frames - before >= 35, `the live viewer ran ${during.frames - before} frames in a second of long scripted runs`);
    await tab.evaluate('window.longRuns');
    assert.deepStrictEqual(tab.errors, []);
  },

  // Keys through the protocol in real time: PgDn held scrolls, released it coasts to rest, the
  // page itself never scrolls, Esc clears the screen and a key or a click starts the viewer again,
  // F and Alt+Enter toggle full screen. On a page packed with a sheet long enough to scroll for all that.
  async real_time(browser) {
    const page = path.join(options.work, `long-${process.pid}.html`);
    execFileSync(tool('rowscan-pack'), ['--web', options['long-sheet'], '-o', page, '--image', options.page]);
    const tab = await openPage(browser, page);
    fs.unlinkSync(page);
    const top = shot('', ['--sheet', options['long-sheet']]);
    await tab.evaluate(`
      window.keyLog = [];
      window.addEventListener('keydown', (e) => keyLog.push([e.code, e.defaultPrevented]));
      window.frameLog = [];
      (function sample() {
        frameLog.push([performance.now(), testing.hash(testing.frame())]);
        requestAnimationFrame(sample);
      }());`);
    const start = await tab.evaluate('testing.hash(testing.frame())');
    await tab.key('rawKeyDown', 'PageDown', 'PageDown');
    await sleep(1200);  // past the typematic delay: the emulated keyboard repeats
    const held = await tab.evaluate('frameLog.map((f) => f[1])');
    const pictures = new Set(held);
    assert.ok(pictures.size > 20, `PgDn held for 1.2 s showed ${pictures.size} pictures`);
    await tab.key('keyUp', 'PageDown', 'PageDown');
    const released = await tab.evaluate('performance.now()');
    await sleep(1500);
    const after = await tab.evaluate(`frameLog.filter((f) => f[0] > ${released})`);
    const changes = after.filter((f, i) => i > 0 && f[1] !== after[i - 1][1]);
    assert.ok(changes.length > 5, `released, the picture changed ${changes.length} times: no coast`);
    const lastChange = changes[changes.length - 1][0];
    assert.ok(after[after.length - 1][0] - lastChange > 500, 'the picture did not come to rest');
    assert.notStrictEqual(after[after.length - 1][1], start, 'the picture did not move');
    // A tap of Down moves it one scanline further on and no more.
    const rest = await tab.evaluate('testing.hash(testing.frame())');
    await tab.key('rawKeyDown', 'ArrowDown', 'ArrowDown');
    await tab.key('keyUp', 'ArrowDown', 'ArrowDown');
    await waitFor(tab, `testing.hash(testing.frame()) !== ${rest}`, 'Down to move the picture');
    assert.deepStrictEqual(await tab.evaluate('[window.scrollX, window.scrollY, document.scrollingElement.scrollTop]'),
      [0, 0, 0], 'the page scrolled');

    assert.ok(await tab.evaluate('testing.green(testing.frame())') > 10000);
    await tab.key('rawKeyDown', 'Escape', 'Escape');
    await tab.key('keyUp', 'Escape', 'Escape');
    await waitFor(tab, 'rowscan.ended', 'Esc to end the viewer');
    assert.strictEqual(await tab.evaluate('testing.green(testing.frame())'), 0, 'Esc did not clear the screen');
    assert.ok(await tab.evaluate('getComputedStyle(document.getElementById("message")).display !== "none"'),
      'no word that the viewer has ended');
    // Every key the viewer took had its default (scrolling the page) prevented.
    const log = await tab.evaluate('keyLog');
    assert.deepStrictEqual(log, [['PageDown', true], ['ArrowDown', true], ['Escape', true]]);
    await tab.evaluate('keyLog.length = 0');

    await tab.key('rawKeyDown', 'Space', ' ');
    await tab.key('keyUp', 'Space', ' ');
    await waitFor(tab, '!rowscan.ended && testing.green(testing.frame()) > 10000', 'a key to start it again');
    assert.strictEqual(await differing(tab, 'frame', top), 0, 'restarted, it does not show the top');

    // Ended again, a click starts it too.
    await tab.key('rawKeyDown', 'Escape', 'Escape');
    await tab.key('keyUp', 'Escape', 'Escape');
    await waitFor(tab, 'rowscan.ended', 'Esc to end the viewer again');
    for (const type of ['mousePressed', 'mouseReleased']) {
      await tab.send('Input.dispatchMouseEvent', { type, x: 300, y: 200, button: 'left', clickCount: 1 });
    }
    await waitFor(tab, '!rowscan.ended && testing.green(testing.frame()) > 10000', 'a click to start it again');

    // F toggles full screen.
    await tab.key('rawKeyDown', 'KeyF', 'f');
    await tab.key('keyUp', 'KeyF', 'f');
    await waitFor(tab, 'document.fullscreenElement === document.getElementById("rowscan")', 'F to go full screen');
    await tab.key('rawKeyDown', 'KeyF', 'f');
    await tab.key('keyUp', 'KeyF', 'f');
    await waitFor(tab, 'document.fullscreenElement === null', 'F to leave full screen');
    // So does Alt+Enter (the protocol's modifier 1 is Alt).
    await tab.key('rawKeyDown', 'Enter', 'Enter', 1);
    await tab.key('keyUp', 'Enter', 'Enter', 1);
    await waitFor(tab, 'document.fullscreenElement === document.getElementById("rowscan")', 'Alt+Enter to go full screen');
    await tab.key('rawKeyDown', 'Enter', 'Enter', 1);
    await tab.key('keyUp', 'Enter', 'Enter', 1);
    await waitFor(tab, 'document.fullscreenElement === null', 'Alt+Enter to leave full screen');
    assert.deepStrictEqual(tab.errors, []);
  },
};

// rowscan.play: a script played in the live viewer in real time, a cycle a VGA frame, shows
// rowscan-shot's picture of as many of its cycles at every frame; past its end the viewer goes
// on by itself; the reader's first key takes the keyboard (and reaches the viewer); stop() stops
// it; a bad script is refused in rowscan-trace's words.
GROUPS.play = async (browser) => {
  // A page of the long sheet, whatever sheet the build has: the scripts scroll a long way.
  const sheetArgs = ['--sheet', options['long-sheet']];
  const longPage = path.join(options.work, `play-${process.pid}.html`);
  execFileSync(tool('rowscan-pack'), ['--web', options['long-sheet'], '-o', longPage, '--image', options.page]);
  const shotOf = (script) => shot(script, sheetArgs);
  const tab = await openPage(browser, longPage);
  assert.deepStrictEqual(await tab.evaluate('[rowscan.playing, rowscan.played]'), [false, null],
    'a page without a script plays nothing');
  const script = '51*40 00*60 49*25 00*40 50*30 00*20';
  const total = cyclesOf(script);
  await tab.evaluate(`${SAMPLE_PLAYING}\nrowscan.play(${JSON.stringify(script)}); undefined`);
  assert.strictEqual(await tab.evaluate('rowscan.playing'), true);
  await waitFor(tab, `rowscan.played > ${total - 20}`, 'the script to be played nearly to its end', 20000);
  // The last byte (no key) stays at the port, and the viewer goes on with it.
  await waitFor(tab, 'rowscan.played === null && !rowscan.playing', 'the viewer to go on past the script');
  const log = await tab.evaluate('playLog');
  const last = Math.max(...log.map((entry) => entry[1]));
  assert.ok(last > total - 3 && last <= total, `the last picture of the script shown is of cycle ${last} of ${total}`);
  const seen = await checkPlayedPictures(tab, log, script, 'played', sheetArgs);
  assert.ok(seen.cycles > total / 2, `only ${seen.cycles} of ${total} cycles were seen`);
  assert.ok(seen.pictures > 50, `only ${seen.pictures} different pictures: it hardly moved`);
  // In real time: about 70 cycles a second.
  const playedAt = log.filter((entry) => entry[1] !== null);
  const [firstAt, firstCycles] = playedAt[0], [lastAt, lastCycles] = playedAt[playedAt.length - 1];
  const rate = ((lastCycles - firstCycles) * 1000) / (lastAt - firstAt);
  assert.ok(rate > 60 && rate < 80, `played at ${rate.toFixed(1)} cycles a second, not 70`);

  // The reader's key: the play stops, and the key is the viewer's. At rest, a tap of Down moves
  // the picture a scanline, as it would after the script's first cycles.
  const resting = '51*30 00*3000';
  await tab.evaluate(`rowscan.play(${JSON.stringify(resting)}); undefined`);
  await waitFor(tab, 'rowscan.played > 200', 'the second script to come to rest', 20000);
  assert.strictEqual(await tab.evaluate('rowscan.playing'), true);
  const at = await tab.evaluate('rowscan.played');
  assert.strictEqual(await differing(tab, 'frame', shotOf(scriptPrefix(resting, at))), 0, 'at rest');
  await tab.evaluate("window.keyLog = []; window.addEventListener('keydown', (e) => keyLog.push([e.code, e.defaultPrevented])); undefined");
  await tab.key('rawKeyDown', 'ArrowDown', 'ArrowDown');
  await tab.key('keyUp', 'ArrowDown', 'ArrowDown');
  assert.deepStrictEqual(await tab.evaluate('[rowscan.playing, keyLog]'), [false, [['ArrowDown', true]]]);
  const tapped = shotOf('51*30 00*300 E0 50 E0 D0 00*40');
  // Down went to the viewer: the picture moves on by the scanlines of the frames Down was held for.
  const rest = shotOf(scriptPrefix(resting, at));
  await waitFor(tab, `testing.hash(testing.frame()) !== ${await tab.evaluate(`testing.pixels(${JSON.stringify(rest)}).then((p) => testing.hash(p))`)}`,
    'Down to move the picture', 5000);
  await sleep(500);
  let moved = null;
  // (Whether the grey key's prefix reached the viewer before its make code, in a frame of its own,
  // is down to when the key event came.)
  for (let frames = 1; frames <= 8 && moved === null; ++frames) {
    for (const keys of [`50*${frames} 00*40`, `E0 50*${frames} E0 D0 00*40`]) {
      if (await differing(tab, 'frame', shotOf(`51*30 00*300 ${keys}`)) === 0) moved = keys;
    }
  }
  assert.ok(moved !== null, 'after Down the picture is not the rest picture a few scanlines on');
  assert.strictEqual(await tab.evaluate('rowscan.played'), null);
  // And it stays the reader's: nothing plays again when the viewer is started again.
  await tab.key('rawKeyDown', 'Escape', 'Escape');
  await tab.key('keyUp', 'Escape', 'Escape');
  await waitFor(tab, 'rowscan.ended', 'Esc to end the viewer');
  await tab.key('rawKeyDown', 'Space', ' ');
  await tab.key('keyUp', 'Space', ' ');
  await waitFor(tab, '!rowscan.ended', 'a key to start it again');
  await sleep(300);
  assert.deepStrictEqual(await tab.evaluate('[rowscan.playing, rowscan.played]'), [false, null]);
  assert.strictEqual(await differing(tab, 'frame', shotOf('')), 0, 'started again, it is not at the top');

  // stop() hands the keyboard over without a key; a modifier alone and F (full screen) do not.
  await tab.evaluate(`rowscan.play(${JSON.stringify(resting)}); undefined`);
  await waitFor(tab, 'rowscan.played > 10', 'the script to play again');
  await tab.key('rawKeyDown', 'AltLeft', 'Alt', 1);
  await tab.key('keyUp', 'AltLeft', 'Alt');
  await tab.key('rawKeyDown', 'KeyF', 'f');
  await tab.key('keyUp', 'KeyF', 'f');
  await waitFor(tab, 'document.fullscreenElement !== null', 'F to go full screen');
  assert.strictEqual(await tab.evaluate('rowscan.playing'), true, 'Alt or F stopped the play');
  await tab.key('rawKeyDown', 'KeyF', 'f');
  await tab.key('keyUp', 'KeyF', 'f');
  await tab.evaluate('rowscan.stop()');
  assert.deepStrictEqual(await tab.evaluate('[rowscan.playing, rowscan.played]'), [false, null]);

  const native = spawnSync(tool('rowscan-trace'), [], { input: '51*0' });
  const message = native.stderr.toString().split('\n')[0].replace(/^rowscan-trace: /, '');
  assert.strictEqual(await tab.evaluate("(() => { try { rowscan.play('51*0'); return 'played'; } catch (e) { return e.message; } })()"),
    message);
  // A script with no cycle is refused as rowscan-pack --play refuses it.
  const emptyScript = path.join(options.work, `empty-${process.pid}.keys`);
  fs.writeFileSync(emptyScript, '# nothing\n');
  const neverPage = path.join(options.work, `never-${process.pid}.html`);
  const packed = spawnSync(tool('rowscan-pack'), ['--web', options['long-sheet'], '--play', emptyScript, '-o', neverPage, '--image', options.page]);
  fs.unlinkSync(emptyScript);
  fs.rmSync(neverPage, { force: true });
  assert.notStrictEqual(packed.status, 0, 'rowscan-pack took a script with no cycle');
  const refusal = packed.stderr.toString().split('\n')[0].replace(/^.*?: error: /, '');
  assert.match(refusal, /^bad key script: /);
  for (const empty of ['', '# comment', '\n  \n']) {
    assert.strictEqual(await tab.evaluate(`(() => { try { rowscan.play(${JSON.stringify(empty)}); return 'played'; } catch (e) { return e.message; } })()`),
      refusal, `play(${JSON.stringify(empty)})`);
  }
  assert.deepStrictEqual(await tab.evaluate('[rowscan.playing, rowscan.played]'), [false, null], 'a refused script plays');
  assert.deepStrictEqual(tab.errors, []);
};

// Pages packed to play: --play's script from the page's start, --loop starting the viewer again
// at its end (and at its Esc), every picture rowscan-shot's, under the page's policy; the first
// key stops the loop. --embed and ?embed leave the legend out and the picture fills the page.
GROUPS.packed_play = async (browser) => {
  const sheet = options['long-sheet'];
  const sheetArgs = ['--sheet', sheet];
  const scriptFile = path.join(options.work, `loop-${process.pid}.keys`);
  // Comments and runs written as a person would: the page carries the runs.
  const script = '# PgDn held, then coasting\n51*20\n00*50 00*20 # at rest\n01\n';
  fs.writeFileSync(scriptFile, script);
  const page = path.join(options.work, `loop-${process.pid}.html`);
  execFileSync(tool('rowscan-pack'), ['--web', sheet, '--play', scriptFile, '--loop', '-o', page, '--image', options.page]);
  const tab = await openPage(browser, page);
  await tab.evaluate(SAMPLE_PLAYING);
  assert.strictEqual(await tab.evaluate('rowscan.playing'), true, 'the packed page does not play');
  // Started again: the cycles shown go back to the start more than once (the script takes 1.3 s).
  await waitFor(tab, `(() => {
    const played = playLog.map((entry) => entry[1]).filter((cycles) => cycles !== null);
    return played.filter((cycles, i) => i > 0 && cycles < played[i - 1]).length >= 2 &&
      Math.max(...played) >= ${cyclesOf(script) - 2};
  })()`, 'the looped script to start again twice, seen near its end', 20000);
  const log = await tab.evaluate('playLog');
  const played = log.map((entry) => entry[1]).filter((cycles) => cycles !== null);
  assert.ok(Math.max(...played) >= cyclesOf(script) - 2, `it never got near the script's end: ${Math.max(...played)}`);
  assert.strictEqual(await tab.evaluate('rowscan.ended'), false, 'the Esc in the looped script ended the viewer');
  const seen = await checkPlayedPictures(tab, log, script, 'looped', sheetArgs);
  assert.ok(seen.pictures > 15, `only ${seen.pictures} different pictures`);
  // The first key: the loop is over.
  await tab.key('rawKeyDown', 'ArrowUp', 'ArrowUp');
  await tab.key('keyUp', 'ArrowUp', 'ArrowUp');
  assert.strictEqual(await tab.evaluate('rowscan.playing'), false);
  await tab.evaluate('playLog.length = 0');
  await sleep(2000);
  const after = await tab.evaluate('playLog');
  assert.ok(after.every((entry) => entry[1] === null), 'it played on after the first key');
  assert.strictEqual(new Set(after.slice(-30).map((entry) => entry[2])).size, 1, 'the picture did not come to rest');
  // The legend is there on a page that is not embedded, and the page's policy held.
  assert.strictEqual(await tab.evaluate('getComputedStyle(document.getElementById("legend")).display'), 'flex');
  assert.deepStrictEqual(tab.errors, []);
  await tab.close();

  // Without --loop, the script's Esc ends the viewer as the reader's would.
  execFileSync(tool('rowscan-pack'), ['--web', sheet, '--play', scriptFile, '-o', page, '--image', options.page]);
  const once = await openPage(browser, page);
  await waitFor(once, 'rowscan.ended', 'the script\'s Esc to end the viewer', 10000);
  assert.strictEqual(await once.evaluate('testing.green(testing.frame())'), 0, 'Esc did not clear the screen');
  assert.deepStrictEqual(once.errors, []);
  await once.close();

  // --tour: the page plays the tour of its sheet, which it carries as its script (pack_test holds
  // it to the tour); its first seconds, the rest at the top and Down held, are rowscan-shot's.
  execFileSync(tool('rowscan-pack'), ['--web', sheet, '--tour', '-o', page, '--image', options.page]);
  const packedOptions = JSON.parse(fs.readFileSync(page).toString()
    .match(/<script type="application\/json" id="rowscan-options">([^<]*)<\/script>/)[1]);
  const tour = Buffer.from(packedOptions.play, 'base64').toString();
  assert.match(tour, /^00\*140 50\*\d+ D0\*140 49\*\d+ C9\*70\n$/, 'the tour');
  const touring = await openPage(browser, page);
  await touring.evaluate(SAMPLE_PLAYING);
  await waitFor(touring, 'rowscan.played > 210', 'the tour to go down the sheet', 10000);
  const tourSeen = await checkPlayedPictures(touring, await touring.evaluate('playLog'), tour, 'the tour', sheetArgs);
  assert.ok(tourSeen.pictures > 30, `the tour showed ${tourSeen.pictures} different pictures in its first seconds`);
  assert.deepStrictEqual(touring.errors, []);
  await touring.close();

  // Embedded: by --embed, or by ?embed in the address of any page.
  execFileSync(tool('rowscan-pack'), ['--web', sheet, '--embed', '-o', page, '--image', options.page]);
  for (const [what, file, query] of [['--embed', page, ''], ['?embed', options.page, '?embed']]) {
    const embedded = await openPage(browser, file, query);
    const layout = await embedded.evaluate(`(() => {
      const shown = (id) => getComputedStyle(document.getElementById(id)).display !== 'none';
      const screen = document.getElementById('screen').getBoundingClientRect();
      return { legend: shown('legend'), showLegend: shown('show-legend'), playing: rowscan.playing,
               screen: [screen.width, screen.height], page: [innerWidth, innerHeight],
               title: document.getElementById('picture').title };
    })()`);
    assert.strictEqual(layout.legend, false, `${what}: the legend is shown`);
    assert.strictEqual(layout.showLegend, false, `${what}: the button that shows the legend is shown`);
    assert.deepStrictEqual(layout.screen, layout.page, `${what}: the picture's box does not fill the page`);
    assert.match(layout.title, CREDIT, `${what}: the glyphs' credit is not with the picture`);
    assert.strictEqual(layout.playing, false, `${what}: it plays without a script`);
    assert.strictEqual(await differing(embedded, 'frame', shot('', file === page ? sheetArgs : [])), 0,
      `${what}: the first frame`);
    assert.deepStrictEqual(embedded.errors, []);
    await embedded.close();
  }
  fs.unlinkSync(page);
  fs.unlinkSync(scriptFile);
};

// Pages packed for other sheets show those sheets, and trace on them as rowscan-trace does on the
// same files; the sheet the page carries is the scripted runs' sheet too. ANSI art makes a colour
// page: an iCE one (bright backgrounds) and one whose bit 7 blinks, each in rowscan-shot's colours.
// A plain sheet packed with --attribute shows and traces in it, as the other programs given it.
// An XBin with a font and a palette of its own shows them, in rows of its font's height, and
// text in a code page's font shows in that font.
GROUPS.packed = async (browser) => {
  const firstFrames = [];
  const sheets = [
    [options.sheets, 'short_sheet.txt'], [options.sheets, 'rows25_sheet.txt'],
    [options['ansi-sheets'], 'ice_rows.ans'], [options['ansi-sheets'], 'burps/bs-alove.ans'],
    [options.sheets, 'rows25_sheet.txt', ['--attribute', 'white-on-blue']],
    // Its own font and palette: in rows of 16 lines, and of 8 (50 rows on the screen).
    [options['art-sheets'], 'own_font_and_palette.xb'], [options['art-sheets'], 'own_font_of_8_lines.xb'],
    // A plain sheet in code page 866's font, in its one attribute.
    [options['encoding-sheets'], 'cp866.txt'], [options['encoding-sheets'], 'cp866.txt', ['--attribute', 'yellow-on-blue']],
  ];
  for (const [folder, name, attribute = []] of sheets) {
    const sheet = path.join(folder, name);
    const page = path.join(options.work,
      `${path.basename(name).replace(/\.\w+$/, '')}${attribute.length ? '-attribute' : ''}-${process.pid}.html`);
    execFileSync(tool('rowscan-pack'), ['--web', sheet, '-o', page, '--image', options.page, ...attribute]);
    checkCreditInSource(fs.readFileSync(page).toString(), name);
    const tab = await openPage(browser, page);
    fs.unlinkSync(page);
    await checkCreditInLegend(tab, name);
    const sheetArgs = ['--sheet', sheet, ...attribute];
    // The page is named for the sheet's SAUCE record where it has one ("TITLE by AUTHOR /
    // GROUP", as the window's title), for the tab and a screen reader.
    const record = fs.readFileSync(sheet).subarray(-128);
    const field = (at, length) => record.subarray(at, at + length).toString('latin1').replace(/[\0 ]+$/, '');
    const title = record.subarray(0, 7).toString() !== 'SAUCE00' ? '' : [field(7, 35),
      field(42, 20) && `by ${field(42, 20)}`, field(62, 20) && `/ ${field(62, 20)}`].filter(Boolean).join(' ');
    const named = await tab.evaluate("[document.title, document.getElementById('rowscan').getAttribute('aria-label')]");
    assert.deepStrictEqual(named, title ? [`${title} - rowscan`, title] : ['rowscan', 'rowscan'], `${name}: named`);
    if (title) assert.ok((await accessibleTexts(tab)).includes(title), `${name}: the title is not in the accessibility tree`);
    assert.strictEqual(await differing(tab, 'frame', shot('', sheetArgs)), 0, `${name}: first frame`);
    firstFrames.push(shot('', sheetArgs));
    for (const { name: scriptName, script } of equivalenceScripts('other')) {
      const result = await runScript(tab, script);
      const expected = trace(script, sheetArgs).split('\n');
      expected.pop();
      assert.deepStrictEqual(result.trace, expected, `${name}, ${scriptName}`);
    }
    const script = '51*60 00*40';
    const result = await runScript(tab, script);
    assert.strictEqual(await differing(tab, result.png, shot(script, sheetArgs)), 0, `${name}: ${script}`);
    assert.deepStrictEqual(tab.errors, []);
    await tab.close();
  }
  // The sheets look different, so each page showed its own.
  const tab = await browser.open('about:blank');
  await tab.evaluate(PAGE_HELPERS);
  for (let i = 1; i < firstFrames.length; ++i) {
    assert.ok(await differing(tab, firstFrames[i - 1], firstFrames[i]) > 0,
      `${sheets[i - 1][1]} and ${sheets[i][1]} look alike`);
  }
};

// A sheet's own look: a page packed with --tour from art with a font of its own plays the tour in
// the rows of that font, so its Down phase ends on the forward stop, the sheet's end, and not a
// cycle sooner; every picture of it, live and scripted, is rowscan-shot's. A page that carries
// 8-dot cells draws 640 dots and leaves the rest of the line black; one whose look is damaged
// says how, and runs nothing.
GROUPS.look = async (browser) => {
  for (const name of ['own_font_of_8_lines.xb', 'own_font_and_palette.xb']) {
    const sheet = path.join(options['art-sheets'], name);
    const sheetArgs = ['--sheet', sheet];
    const page = path.join(options.work, `look-${process.pid}.html`);
    execFileSync(tool('rowscan-pack'), ['--web', sheet, '--tour', '-o', page, '--image', options.page]);
    const packedOptions = JSON.parse(fs.readFileSync(page).toString()
      .match(/<script type="application\/json" id="rowscan-options">([^<]*)<\/script>/)[1]);
    const tour = Buffer.from(packedOptions.play, 'base64').toString();
    const [, pause, down] = tour.match(/^00\*(\d+) 50\*(\d+) D0\*\d+ 49\*\d+ C9\*\d+\n$/) || [];
    assert.ok(down, `${name}: the tour ${tour}`);
    // The view moves a scanline in the cycle after each of Down's: it is on the stop after this.
    const downEnds = Number(pause) + Number(down) + 1;
    const tab = await openPage(browser, page);
    fs.unlinkSync(page);
    await tab.evaluate(SAMPLE_PLAYING);
    for (const [cycles, atStop] of [[downEnds, true], [downEnds - 1, false]]) {
      const prefix = scriptPrefix(tour, cycles);
      const result = await runScript(tab, prefix);
      assert.strictEqual(await differing(tab, result.png, shot(prefix, sheetArgs)), 0,
        `${name}: the tour's first ${cycles} cycles`);
      // The viewer's own word for the sheet's end: its forward stop (END_LINE), at scanline 0.
      const end = result.trace[0].match(/ END=(\d+) /)[1];
      const last = result.trace.filter((line) => line.startsWith('F=')).pop();
      assert.strictEqual(new RegExp(` HC=0 LC=${end} `).test(last), atStop,
        `${name}: after the tour's first ${cycles} cycles the view is ${atStop ? 'not ' : ''}at the sheet's end: ${last}`);
    }
    await waitFor(tab, `rowscan.played > ${downEnds + 20}`, `${name}: the tour to reach the sheet's end`, 20000);
    const log = await tab.evaluate('playLog');
    const seen = await checkPlayedPictures(tab, log, tour, `${name}: the tour`, sheetArgs);
    assert.ok(seen.pictures > 30, `${name}: the tour showed ${seen.pictures} different pictures`);
    assert.ok(log.some(([, played]) => played !== null && played >= downEnds),
      `${name}: the live tour never showed the sheet's end`);
    assert.deepStrictEqual(tab.errors, [], name);
    await tab.close();
  }

  // The same page by hand with 8-dot cells, and with its font cut short.
  const sheet = path.join(options['art-sheets'], 'own_font_and_palette.xb');
  const packedPage = path.join(options.work, `look-parts-${process.pid}.html`);
  execFileSync(tool('rowscan-pack'), ['--web', sheet, '-o', packedPage, '--image', options.page]);
  const html = fs.readFileSync(packedPage).toString();
  fs.unlinkSync(packedPage);
  const withOptions = (change) => html.replace(/(id="rowscan-options">)([^<]*)(<\/script>)/,
    (all, open, json, close) => open + JSON.stringify(change(JSON.parse(json))) + close);
  const nine = shot('', ['--sheet', sheet]);
  const eightPage = path.join(options.work, `look-eight-${process.pid}.html`);
  fs.writeFileSync(eightPage, withOptions((o) => ({ ...o, eightDots: true })));
  const eight = await openPage(browser, eightPage);
  fs.unlinkSync(eightPage);
  // Setting 8-dot cells resets the attribute flip-flop at 3DAh, where the page's clock lets the
  // viewer sleep: the first picture is the mode set's blank screen, the sheet a frame later.
  await waitFor(eight, 'rowscan.figures.busyFrames > 3', 'the frames after the first');
  const drawn = await eight.evaluate(`(() => {
    const frame = testing.frame();
    let right = 0, left = 0;
    for (let y = 0; y < 400; ++y) {
      for (let x = 0; x < 720; ++x) {
        const i = (y * 720 + x) * 4;
        const lit = frame.data[i] | frame.data[i + 1] | frame.data[i + 2];
        if (x >= 640 && lit) ++right;
        if (x < 640 && lit) ++left;
      }
    }
    return { right, left };
  })()`);
  assert.strictEqual(drawn.right, 0, '8-dot cells: dots past the 640th are drawn');
  assert.ok(drawn.left > 10000, `8-dot cells: ${drawn.left} dots drawn`);
  assert.ok(await differing(eight, 'frame', nine) > 0, '8-dot cells look as 9-dot ones');
  const scrolled = await runScript(eight, '51*30 00*40');
  assert.ok(await differing(eight, scrolled.png, shot('51*30 00*40', ['--sheet', sheet])) > 0,
    '8-dot cells: the scripted run draws 9-dot ones');
  assert.deepStrictEqual(eight.errors, []);
  await eight.close();

  // Damaged by hand: each is told, in the page and by its scripted runs, and nothing runs.
  const base64Of = (bytes) => Buffer.from(bytes).toString('base64');
  const damages = [
    ['its font cut short', (o) => ({ ...o, font: o.font.slice(0, 400) }),
      'its font is 300 bytes, not the 4096 of its 256 glyphs of 16 lines'],
    ['rows of 40 lines', (o) => ({ ...o, cellLines: 40 }), 'its rows are 40 scanlines, not 8 to 32'],
    ['three tables', (o) => ({ ...o, fontTables: 3 }), 'its font has 3 tables, not 1 or 2'],
    ['a palette of 47 bytes', (o) => ({ ...o, palette: base64Of(Buffer.alloc(47, 1)) }),
      'its palette is 47 bytes, not 48'],
    ['a palette past 6 bits', (o) => ({ ...o, palette: base64Of(Buffer.alloc(48, 64)) }),
      'its palette holds a colour past the DAC\'s 6 bits'],
    ['a font that is not base64', (o) => ({ ...o, font: '*' }), 'its font is not base64'],
  ];
  for (const [what, change, why] of damages) {
    const damagedPage = path.join(options.work, `look-damaged-${process.pid}.html`);
    fs.writeFileSync(damagedPage, withOptions(change));
    const damaged = await browser.open(pathToFileURL(damagedPage).href);
    fs.unlinkSync(damagedPage);
    const told = `this page cannot show its sheet: ${why}`;
    await waitFor(damaged, 'document.getElementById("message").style.display === "block"', `${what} to be told`);
    assert.strictEqual(await damaged.evaluate('document.getElementById("message").textContent'),
      `The viewer cannot start: ${told}`, what);
    assert.strictEqual(await damaged.evaluate('rowscan.figures.runs'), 0, `${what}: the viewer ran`);
    assert.strictEqual(await damaged.evaluate("rowscan.runScript('51*10').then(() => 'ran', (e) => e.message)"), told, what);
    assert.deepStrictEqual(damaged.errors, [], what);
    await damaged.close();
  }
};

// --- touch, wheel, pointer, screen readers and embedding ---------------------------------------

// The rows of a sheet file the viewer shows from its top, as text: each line's trailing spaces cut.
function sheetRows(file) {
  return fs.readFileSync(file, 'utf8').split(/\r?\n/).map((row) => row.replace(/ +$/, ''));
}

// Samples the picture's hash at every animation frame into window.frameLog, [ms, hash] each.
const SAMPLE_FRAMES = `
  window.frameLog = [];
  (function sample() {
    frameLog.push([performance.now(), testing.hash(testing.frame())]);
    requestAnimationFrame(sample);
  }());`;

// How often the picture changed in the log after (and before) a moment of the page's.
async function changesAfter(tab, ms) {
  return tab.evaluate(`frameLog.filter((f, i) => f[0] > ${ms} && i > 0 && f[1] !== frameLog[i - 1][1]).length`);
}

// Waits until the picture has not changed for restMs, at least restMs after the page's moment since.
async function waitForRest(tab, what, since, restMs = 600) {
  await waitFor(tab, `(() => {
    const now = performance.now();
    const changes = frameLog.filter((f, i) => i > 0 && f[1] !== frameLog[i - 1][1]);
    const last = changes.length ? changes[changes.length - 1][0] : 0;
    return now - ${since} > ${restMs} && now - last > ${restMs};
  })()`, `${what} to come to rest`, 15000);
}

// The rows the page offers a screen reader, read from its accessibility tree: the names of its
// text nodes, whitespace collapsed.
async function accessibleTexts(tab) {
  await tab.send('Accessibility.enable');
  const { nodes } = await tab.send('Accessibility.getFullAXTree');
  return nodes.filter((n) => !n.ignored && n.name && n.name.value).map((n) => collapse(n.name.value));
}
const collapse = (text) => text.replace(/\s+/g, ' ').trim();

// A finger on the picture, through the protocol: down at (x, y), moved by dy in steps a frame
// apart, and lifted (after holding still for stillMs, if asked).
async function swipe(tab, x, y, dy, steps, { stillMs = 0 } = {}) {
  await tab.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y, id: 1 }] });
  for (let i = 1; i <= steps; ++i) {
    await sleep(16);
    await tab.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x, y: y + (dy * i) / steps, id: 1 }] });
  }
  if (stillMs) await sleep(stillMs);
  await tab.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  return tab.evaluate('performance.now()');
}

// The viewer's backward stop, where it rests however far it is taken back (a row and a bit below
// its first picture: the stop is the original's).
const BACKWARD_STOP = '51*40 00*100 49*200 00*100';

// Every control of the page inside the viewport, at phone widths: the legend wraps.
async function checkControlsInside(tab, width, height) {
  await tab.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 3, mobile: true });
  await sleep(200);
  const boxes = await tab.evaluate(`Array.from(document.querySelectorAll('#legend > *')).map((e) => {
    const r = e.getBoundingClientRect();
    return { what: e.id || e.textContent, left: r.left, right: r.right, top: r.top, bottom: r.bottom };
  })`);
  assert.ok(boxes.length >= LEGEND.length + 3, `${width}x${height}: the legend has ${boxes.length} parts`);
  for (const b of boxes) {
    assert.ok(b.left >= 0 && b.right <= width && b.top >= 0 && b.bottom <= height && b.right > b.left,
      `${width}x${height}: ${b.what} lies at ${JSON.stringify(b)}, outside the page`);
  }
  const picture = await tab.evaluate('(() => { const r = picture.getBoundingClientRect(); return [r.width, r.height]; })()');
  assert.ok(picture[0] > width * 0.9 && picture[0] <= width, `${width}x${height}: the picture is ${picture[0]} wide`);
}

// At a phone's 390x844 with touch: every control reachable (and at 320 wide), the legend from the
// key policy, a slow swipe up moves the sheet on as Down held and one down brings it back, a
// fling coasts on after the finger has left, and the rows shown are in the accessibility tree.
GROUPS.phone = async (browser) => {
  const sheet = options['long-sheet'];
  const page = path.join(options.work, `phone-${process.pid}.html`);
  execFileSync(tool('rowscan-pack'), ['--web', sheet, '-o', page, '--image', options.page]);
  const tab = await openPage(browser, page);
  fs.unlinkSync(page);
  await tab.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
  await checkControlsInside(tab, 320, 640);
  await checkControlsInside(tab, 390, 844);
  await checkCreditInLegend(tab, 'at a phone\'s width');

  // The first rows of the sheet, as a screen reader finds them.
  const rows = sheetRows(sheet);
  const texts = await accessibleTexts(tab);
  const firstRows = rows.slice(0, 25).map(collapse).filter(Boolean).slice(0, 3);
  for (const row of firstRows) assert.ok(texts.includes(row), `the row '${row}' is not in the accessibility tree`);
  assert.strictEqual(await differing(tab, 'frame', shot('', ['--sheet', sheet])), 0, 'the text changed the picture');

  await tab.evaluate(SAMPLE_FRAMES);
  // Up the screen, 300 pixels in 1.5 s, held still at the end: Down held as long as it moves.
  const lifted = await swipe(tab, 195, 500, -300, 90, { stillMs: 300 });
  const during = await tab.evaluate(`new Set(frameLog.filter((f) => f[0] <= ${lifted}).map((f) => f[1])).size`);
  assert.ok(during > 40, `a swipe of 1.5 s showed ${during} pictures`);
  assert.ok(await changesAfter(tab, lifted) <= 3, 'the sheet moved on after the finger stopped and left');
  await waitForRest(tab, 'the swipe', lifted);
  const swiped = await tab.evaluate('document.getElementById("sheet-text").textContent');
  const shownFirst = collapse(await tab.evaluate('document.getElementById("sheet-text").firstChild.textContent'));
  const at = rows.map(collapse).indexOf(shownFirst, 1);
  assert.ok(at > 2, `after the swipe the first row shown is row ${at} of the sheet: '${shownFirst}'`);
  assert.ok((await accessibleTexts(tab)).includes(shownFirst), 'the accessibility tree did not follow the swipe');
  // Down the screen further: back to the viewer's backward stop.
  await waitForRest(tab, 'the swipe back', await swipe(tab, 195, 200, 400, 110, { stillMs: 300 }));
  assert.strictEqual(await differing(tab, 'frame', shot(BACKWARD_STOP, ['--sheet', sheet])), 0,
    'a swipe down did not take the sheet back to its backward stop');
  assert.notStrictEqual(swiped, await tab.evaluate('document.getElementById("sheet-text").textContent'));

  // A fling: 300 pixels in three moves, lifted moving. The sheet goes on long after the finger left,
  // as far as PgDn takes it, where a slow swipe's Down coasts a scanline or three.
  await tab.evaluate('frameLog.length = 0');
  const flung = await swipe(tab, 195, 650, -300, 3);
  await waitForRest(tab, 'the fling', flung);
  // (A held Down, let go, coasts one to three scanlines: a frame or three.)
  const coasted = await changesAfter(tab, flung);
  const lastChange = await tab.evaluate('frameLog.filter((f, i) => i > 0 && f[1] !== frameLog[i - 1][1]).pop()[0]');
  assert.ok(coasted > 8 && lastChange - flung > 300,
    `after a fling the picture changed ${coasted} times, for ${(lastChange - flung).toFixed(0)} ms`);
  console.log(`a fling: the picture changed ${coasted} times in the ${(lastChange - flung).toFixed(0)} ms after the finger left`);
  // A tap takes nothing of the picture.
  const flingRest = await tab.evaluate('testing.hash(testing.frame())');
  await tab.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: 195, y: 300, id: 2 }] });
  await tab.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await sleep(400);
  assert.strictEqual(await tab.evaluate('testing.hash(testing.frame())'), flingRest, 'a tap moved the sheet');
  assert.deepStrictEqual(await tab.evaluate('[window.scrollX, window.scrollY]'), [0, 0], 'the page itself scrolled');
  assert.deepStrictEqual(tab.errors, []);
};

// The mouse: a drag selects cells, and a copy gives their text as the window's does, without
// touching the frame; a notch of the wheel is Down held for a text row, as in the window (the
// picture at rest is rowscan-shot's for such a hold), and the wheel back takes the sheet to its
// backward stop.
GROUPS.pointer = async (browser) => {
  const sheet = options['long-sheet'];
  const sheetArgs = ['--sheet', sheet];
  const page = path.join(options.work, `pointer-${process.pid}.html`);
  execFileSync(tool('rowscan-pack'), ['--web', sheet, '-o', page, '--image', options.page]);
  const tab = await openPage(browser, page);
  fs.unlinkSync(page);
  await tab.evaluate(SAMPLE_FRAMES);
  const wheel = (deltaY) => tab.send('Input.dispatchMouseEvent', { type: 'mouseWheel', x: 500, y: 300, deltaX: 0, deltaY });
  // A drag from the first row's fourth cell to the third row's eleventh.
  const box = await tab.evaluate('(() => { const r = picture.getBoundingClientRect(); return [r.left, r.top, r.width / 80, r.height / 25]; })()');
  const cell = (column, row) => ({ x: box[0] + (column + 0.5) * box[2], y: box[1] + (row + 0.5) * box[3] });
  const mouse = (type, { x, y }) => tab.send('Input.dispatchMouseEvent', { type, x, y, button: 'left', buttons: type === 'mouseReleased' ? 0 : 1, clickCount: 1 });
  await mouse('mousePressed', cell(3, 0));
  await mouse('mouseMoved', cell(20, 1));
  await mouse('mouseMoved', cell(10, 2));
  await mouse('mouseReleased', cell(10, 2));
  const copied = await tab.evaluate(`(() => {
    let text = null;
    window.addEventListener('copy', (e) => { text = e.clipboardData.getData('text/plain'); }, { once: true });
    document.execCommand('copy');
    return text;
  })()`);
  const rows = fs.readFileSync(sheet, 'utf8').split(/\r?\n/);
  const expected = [[...rows[0]].slice(3).join(''), rows[1], [...rows[2]].slice(0, 11).join('')]
    .map((row) => row.replace(/ +$/, '')).join('\n');
  assert.strictEqual(copied, expected, 'the copied text');
  // The selection shows inverted on the page's picture; the frame stays the VGA's.
  assert.strictEqual(await differing(tab, 'frame', shot('', sheetArgs)), 0, 'the selection changed the frame');
  const inverted = await tab.evaluate(`(() => {
    const c = picture.getContext('2d');
    const k = picture.width / 720;
    const at = (x, y) => Array.from(c.getImageData(Math.floor(x * k), Math.floor(y * k), 1, 1).data.slice(0, 3));
    return { selected: at(9 * 5 + 4, 8), outside: at(9 * 50 + 4, 16 * 4 + 8) };
  })()`);
  assert.deepStrictEqual(inverted.outside, [0, 0, 0], 'an unselected blank cell is not black');
  assert.notDeepStrictEqual(inverted.selected, [0, 0, 0], 'the selection is not shown');
  // A click alone clears it.
  await mouse('mousePressed', cell(40, 10));
  await mouse('mouseReleased', cell(40, 10));
  assert.strictEqual(await tab.evaluate(`(() => {
    let text = 'nothing copied';
    window.addEventListener('copy', (e) => { text = e.clipboardData.getData('text/plain') || 'nothing copied'; }, { once: true });
    document.execCommand('copy');
    return text;
  })()`), 'nothing copied');

  const now = () => tab.evaluate('performance.now()');
  await wheel(100);
  await waitForRest(tab, 'a notch', await now());
  let matched = null;
  // (Whether Down's prefix took a frame of its own is down to when the key went down.)
  for (let frames = 12; frames <= 18 && matched === null; ++frames) {
    for (const keys of [`E0 50*${frames} E0 D0 00*60`, `E0 E0 50*${frames} E0 D0 00*60`, `E0 50*${frames} E0 E0 D0 00*60`]) {
      if (await differing(tab, 'frame', shot(keys, sheetArgs)) === 0) matched = keys;
    }
  }
  assert.ok(matched !== null, 'a notch of the wheel is not Down held for a text row');
  await wheel(-300);
  await waitForRest(tab, 'three notches back', await now());
  assert.strictEqual(await differing(tab, 'frame', shot(BACKWARD_STOP, sheetArgs)), 0,
    'the wheel back did not take the sheet to its backward stop');
  assert.deepStrictEqual(tab.errors, []);
};

// An embedded page, same origin and cross origin, takes no focus by itself: PageDown and the wheel
// scroll the page around it and leave its tour playing; clicked, it has the keys (and a ring says so), and
// PageDown is the viewer's.
GROUPS.embedded = async (browser) => {
  const sheet = options['long-sheet'];
  const page = path.join(options.work, `embedded-${process.pid}.html`);
  execFileSync(tool('rowscan-pack'), ['--web', sheet, '--tour', '--loop', '--embed', '-o', page, '--image', options.page]);
  const embeddedPage = fs.readFileSync(page);
  fs.unlinkSync(page);
  const servers = [];
  const serve = (routes) => new Promise((resolve) => {
    const server = http.createServer((request, response) => {
      const body = routes[request.url];
      response.writeHead(body ? 200 : 404, { 'Content-Type': 'text/html' });
      response.end(body || '');
    });
    servers.push(server);
    server.listen(0, '127.0.0.1', () => resolve(`http://127.0.0.1:${server.address().port}`));
  });
  try {
    const other = await serve({ '/tour.html': embeddedPage });
    const hostPage = (src) => `<!DOCTYPE html><html><head><link rel="icon" href="data:,"></head>
      <body style="margin:0"><p>Above the frame.</p>
      <iframe src="${src}" width="720" height="540" style="border:0"></iframe>
      <div style="height:4000px">Below the frame.</div></body></html>`;
    const host = await serve({
      '/tour.html': embeddedPage, '/same.html': hostPage('/tour.html'), '/cross.html': hostPage(`${other}/tour.html`),
    });
    for (const [what, url, sameOrigin] of [['same origin', `${host}/same.html`, true], ['cross origin', `${host}/cross.html`, false]]) {
      const tab = await browser.open(url);
      await tab.send('Emulation.setFocusEmulationEnabled', { enabled: true });
      const frame = (expression) => tab.evaluate(`document.querySelector('iframe').contentWindow.${expression}`);
      if (sameOrigin) {
        await waitFor(tab, "document.querySelector('iframe').contentWindow.rowscan?.figures.firstFrameMs != null", `${what}: the frame's first picture`);
        assert.strictEqual(await frame('rowscan.playing'), true, `${what}: the tour does not play`);
      } else {
        await sleep(1500);
      }
      assert.strictEqual(await tab.evaluate('document.activeElement.tagName'), 'BODY', `${what}: the frame took the focus`);
      await tab.key('rawKeyDown', 'PageDown', 'PageDown');
      await tab.key('keyUp', 'PageDown', 'PageDown');
      await waitFor(tab, 'window.scrollY > 0', `${what}: PageDown to scroll the page around the frame`);
      if (sameOrigin) assert.strictEqual(await frame('rowscan.playing'), true, `${what}: PageDown stopped the tour`);
      // Back to the top, once PageDown's smooth scroll is over.
      await sleep(700);
      await tab.evaluate("window.scrollTo({ top: 0, behavior: 'instant' })");
      await waitFor(tab, 'window.scrollY === 0', `${what}: the page around the frame to scroll back`);
      const box = await tab.evaluate("(() => { const r = document.querySelector('iframe').getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()");
      // The wheel over the frame scrolls the page around it too.
      await tab.send('Input.dispatchMouseEvent', { type: 'mouseWheel', x: box[0], y: box[1], deltaX: 0, deltaY: 300 });
      await waitFor(tab, 'window.scrollY > 0', `${what}: the wheel over the frame to scroll the page around it`);
      if (sameOrigin) assert.strictEqual(await frame('rowscan.playing'), true, `${what}: the wheel stopped the tour`);
      await sleep(700);
      await tab.evaluate("window.scrollTo({ top: 0, behavior: 'instant' })");
      await waitFor(tab, 'window.scrollY === 0', `${what}: the page around the frame to scroll back again`);
      // The reader clicks the frame.
      for (const type of ['mousePressed', 'mouseReleased']) {
        await tab.send('Input.dispatchMouseEvent', { type, x: box[0], y: box[1], button: 'left', clickCount: 1 });
      }
      await waitFor(tab, "document.activeElement.tagName === 'IFRAME'", `${what}: a click to give the frame the focus`);
      if (sameOrigin) {
        assert.strictEqual(await frame("document.activeElement.id"), 'rowscan', `${what}: the viewer has not the focus`);
        assert.strictEqual(await tab.evaluate(`(() => {
          const d = document.querySelector('iframe').contentDocument;
          return d.defaultView.getComputedStyle(d.activeElement).outlineStyle;
        })()`), 'solid', `${what}: no focus ring`);
      }
      await tab.key('rawKeyDown', 'PageDown', 'PageDown');
      await sleep(300);
      await tab.key('keyUp', 'PageDown', 'PageDown');
      await sleep(300);
      assert.strictEqual(await tab.evaluate('window.scrollY'), 0, `${what}: PageDown in the frame scrolled the page around it`);
      if (sameOrigin) assert.strictEqual(await frame('rowscan.playing'), false, `${what}: the reader's PageDown did not take over`);
      assert.deepStrictEqual(tab.errors, [], what);
      await tab.close();
    }
  } finally {
    for (const server of servers) server.close();
  }
};

// Firefox draws the page too: its headless screenshot shows the sheet in the picture's green (a
// page of the long sheet, so that there is plenty of it whatever sheet the build has).
async function firefox(browser) {
  const out = path.join(options.work, `firefox-${process.pid}.png`);
  const page = path.join(options.work, `firefox-${process.pid}.html`);
  execFileSync(tool('rowscan-pack'), ['--web', options['long-sheet'], '-o', page, '--image', options.page]);
  fs.rmSync(out, { force: true });
  const profile = fs.mkdtempSync(path.join(options.work, 'firefox-profile-'));
  const result = spawnSync('firefox-esr', ['--headless', '--no-remote', '--profile', profile,
    '--screenshot', out, '--window-size=1024,768', pathToFileURL(page).href],
  { timeout: 60000, env: { ...process.env, HOME: profile } });
  fs.unlinkSync(page);
  fs.rmSync(profile, { recursive: true, force: true });
  if (result.error) throw new Error(`cannot run firefox-esr (Debian: apt-get install firefox-esr): ${result.error.message}`);
  assert.ok(fs.existsSync(out), `firefox-esr made no screenshot: ${result.stderr}`);
  const tab = await browser.open('about:blank');
  await tab.evaluate(PAGE_HELPERS);
  const url = `data:image/png;base64,${fs.readFileSync(out).toString('base64')}`;
  fs.unlinkSync(out);
  // Scaled to 1024 wide the sheet's strokes keep their pure green inside.
  const green = await tab.evaluate(`testing.pixels(${JSON.stringify(url)}).then((p) => testing.green(p))`);
  assert.ok(green > 20000, `Firefox's picture holds ${green} green pixels`);
}
GROUPS.firefox = firefox;

async function main() {
  const group = GROUPS[options.group];
  if (!group) throw new Error(`no test group '${options.group}' (${Object.keys(GROUPS).join(', ')})`);
  const browser = await Browser.launch({ profileParent: options.work });
  let failure = null;
  try {
    await group(browser);
  } catch (error) {
    failure = error;
  }
  await browser.close().catch((error) => { failure = failure || error; });
  if (failure) throw failure;
  console.log(`web ${options.group}: passed`);
}

main().catch((error) => {
  console.error(`web ${options.group}: FAILED\n${error.stack || error}`);
  process.exit(1);
});
