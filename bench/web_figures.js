// SPDX-License-Identifier: MIT
// The web page's figures in headless Chromium: its size, the time from opening it to its first
// picture, and the main thread's time per emulated frame, still and while scrolling.
//   node bench/web_figures.js [PAGE] [--runs N] [--seconds S]
// PAGE defaults to build/share/rowscan/rowscan.html. Medians over the runs are printed.
'use strict';
const fs = require('fs');
const path = require('path');
const { pathToFileURL } = require('url');
const { Browser } = require('../tests/web/devtools.js');

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? Number(args.splice(at, 2)[1]) : fallback;
};
const runs = option('--runs', 5);
const seconds = option('--seconds', 4);
const page = path.resolve(args[0] || path.join(__dirname, '..', 'build', 'share', 'rowscan', 'rowscan.html'));

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

async function metrics(tab) {
  const { metrics: list } = await tab.send('Performance.getMetrics');
  return Object.fromEntries(list.map((m) => [m.name, m.value]));
}

// The page's own count of its animation-frame work, and Chromium's of all main-thread tasks,
// over `seconds`, divided by the VGA frames emulated meanwhile.
async function perFrame(tab, hold) {
  if (hold) await tab.key('rawKeyDown', hold, hold);
  await sleep(300);  // past the key's first frames
  const before = await tab.evaluate('({ ...rowscan.figures })');
  const tasksBefore = await metrics(tab);
  await sleep(seconds * 1000);
  const after = await tab.evaluate('({ ...rowscan.figures })');
  const tasksAfter = await metrics(tab);
  if (hold) await tab.key('keyUp', hold, hold);
  const frames = after.busyFrames - before.busyFrames;
  return {
    frames,
    pageMs: (after.busyMs - before.busyMs) / frames,
    taskMs: ((tasksAfter.TaskDuration - tasksBefore.TaskDuration) * 1000) / frames,
    parts: ['runMs', 'drawMs', 'putMs', 'presentMs'].map((k) => `${k.slice(0, -2)} ${((after[k] - before[k]) / frames).toFixed(3)}`).join(', '),
  };
}

async function main() {
  const size = fs.statSync(page).size;
  const browser = await Browser.launch();
  const first = [], load = [], still = [], scrolling = [];
  try {
    for (let run = 0; run < runs; ++run) {
      const tab = await browser.open(pathToFileURL(page).href);
      await tab.send('Performance.enable');
      await tab.send('Emulation.setFocusEmulationEnabled', { enabled: true });
      while (!(await tab.evaluate('rowscan.figures.firstFrameMs !== null'))) await sleep(10);
      const times = await tab.evaluate(`({ first: rowscan.figures.firstFrameMs,
        load: performance.getEntriesByType('navigation')[0].loadEventStart })`);
      first.push(times.first);
      load.push(times.load);
      still.push(await perFrame(tab, null));
      // Down: a scanline a frame, so every frame is a new picture to draw.
      scrolling.push(await perFrame(tab, 'ArrowDown'));
      await tab.close();
    }
  } finally {
    await browser.close();
  }
  const show = (label, samples) => {
    console.log(`${label}: ${median(samples.map((s) => s.pageMs)).toFixed(3)} ms in the page's frame work, ` +
      `${median(samples.map((s) => s.taskMs)).toFixed(3)} ms of main-thread tasks ` +
      `(${median(samples.map((s) => s.frames))} frames in ${seconds} s; last run: ${samples[samples.length - 1].parts})`);
  };
  console.log(`page: ${page}`);
  console.log(`size: ${size} bytes`);
  console.log(`first frame: ${median(first).toFixed(1)} ms after navigation starts ` +
    `(load event at ${median(load).toFixed(1)} ms); medians of ${runs}`);
  show('per emulated frame, still', still);
  show('per emulated frame, scrolling (Down held)', scrolling);
}

main().catch((error) => {
  console.error(`web_figures: ${error.stack || error}`);
  process.exit(1);
});
