// SPDX-License-Identifier: MIT
// A small client of the DevTools protocol over Chromium's --remote-debugging-pipe: JSON messages
// separated by NUL bytes, commands on fd 3, replies and events on fd 4. No socket, no download.
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

function findChromium() {
  if (process.env.ROWSCAN_CHROMIUM) return process.env.ROWSCAN_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    for (const dir of (process.env.PATH || '').split(':')) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch (_) { /* not here */ }
    }
  }
  throw new Error('no Chromium on PATH (Debian: apt-get install chromium), or set ROWSCAN_CHROMIUM');
}

class Browser {
  // profileParent: where the fresh profile goes (the system's temporary folder by default).
  static async launch({ width = 1024, height = 768, profileParent = os.tmpdir() } = {}) {
    const profile = fs.mkdtempSync(path.join(profileParent, 'rowscan-chromium-'));
    const args = [
      '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--remote-debugging-pipe', `--user-data-dir=${profile}`, `--window-size=${width},${height}`,
      // Headless tabs count as hidden to some timers; the page must run as a visible one.
      '--disable-renderer-backgrounding', '--disable-background-timer-throttling',
      '--allow-file-access-from-files',
    ];
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    args.push('about:blank');
    const child = spawn(findChromium(), args, { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (d) => { stderr += d; });
    const browser = new Browser(child, profile, () => stderr);
    await browser.ready();
    return browser;
  }

  constructor(child, profile, stderr) {
    this.child = child;
    this.profile = profile;
    this.stderr = stderr;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    this.buffer = Buffer.alloc(0);
    this.exited = new Promise((resolve) => child.on('exit', resolve));
    child.on('exit', (code) => {
      for (const { reject } of this.pending.values()) {
        reject(new Error(`Chromium exited (${code}): ${stderr().slice(-2000)}`));
      }
      this.pending.clear();
    });
    child.stdio[4].on('data', (chunk) => this.receive(chunk));
  }

  receive(chunk) {
    this.buffer = Buffer.concat([this.buffer, chunk]);
    let end;
    while ((end = this.buffer.indexOf(0)) >= 0) {
      const message = JSON.parse(this.buffer.subarray(0, end).toString('utf8'));
      this.buffer = this.buffer.subarray(end + 1);
      if (message.id !== undefined && this.pending.has(message.id)) {
        const { resolve, reject, method } = this.pending.get(message.id);
        this.pending.delete(message.id);
        if (message.error) reject(new Error(`${method}: ${message.error.message}`));
        else resolve(message.result);
      } else if (message.method) {
        for (const listener of this.listeners) listener(message);
      }
    }
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, method });
      this.child.stdio[3].write(JSON.stringify(message) + '\0');
    });
  }

  async ready() {
    await this.send('Browser.getVersion');
  }

  // Opens a page at url and waits until its load event; in the background (a hidden tab) if
  // asked to.
  async open(url, { background = false } = {}) {
    const { targetId } = await this.send('Target.createTarget', { url: 'about:blank', background });
    const { sessionId } = await this.send('Target.attachToTarget', { targetId, flatten: true });
    const page = new Page(this, sessionId, targetId);
    await page.send('Page.enable');
    await page.send('Runtime.enable');
    await page.send('Log.enable');
    await page.navigate(url);
    return page;
  }

  async close() {
    try {
      await Promise.race([this.send('Browser.close'), new Promise((r) => setTimeout(r, 3000))]);
    } catch (_) { /* already gone */ }
    if (this.child.exitCode === null) this.child.kill('SIGKILL');
    await this.exited;
    // Chromium's helpers may still be writing to the profile for a moment after it exits.
    for (let attempt = 0; ; ++attempt) {
      try {
        fs.rmSync(this.profile, { recursive: true, force: true });
        break;
      } catch (error) {
        if (attempt === 50) throw error;
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
    }
  }
}

class Page {
  constructor(browser, sessionId, targetId) {
    this.browser = browser;
    this.sessionId = sessionId;
    this.targetId = targetId;
    this.consoleLines = [];
    this.errors = [];
    browser.listeners.push((m) => {
      if (m.sessionId !== sessionId) return;
      if (m.method === 'Runtime.consoleAPICalled') {
        this.consoleLines.push(m.params.args.map((a) => a.value ?? a.description).join(' '));
      } else if (m.method === 'Runtime.exceptionThrown') {
        const d = m.params.exceptionDetails;
        this.errors.push((d.exception && d.exception.description) || d.text);
      } else if (m.method === 'Log.entryAdded' && m.params.entry.level === 'error') {
        // The browser's own complaints: a Content-Security-Policy violation, a failed load.
        this.errors.push(`${m.params.entry.source}: ${m.params.entry.text}`);
      }
    });
  }

  send(method, params = {}) {
    return this.browser.send(method, params, this.sessionId);
  }

  close() {
    return this.browser.send('Target.closeTarget', { targetId: this.targetId });
  }

  // Brings a background tab to the front.
  activate() {
    return this.browser.send('Target.activateTarget', { targetId: this.targetId });
  }

  waitFor(method, timeoutMs = 20000) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`timed out waiting for ${method}`)), timeoutMs);
      const listener = (m) => {
        if (m.sessionId === this.sessionId && m.method === method) {
          clearTimeout(timer);
          this.browser.listeners.splice(this.browser.listeners.indexOf(listener), 1);
          resolve(m.params);
        }
      };
      this.browser.listeners.push(listener);
    });
  }

  async navigate(url) {
    const loaded = this.waitFor('Page.loadEventFired');
    const result = await this.send('Page.navigate', { url });
    if (result.errorText) throw new Error(`cannot open ${url}: ${result.errorText}`);
    await loaded;
  }

  // Evaluates an expression in the page (awaiting a Promise) and returns its value as JSON.
  async evaluate(expression) {
    const result = await this.send('Runtime.evaluate', {
      expression, awaitPromise: true, returnByValue: true,
    });
    if (result.exceptionDetails) {
      const d = result.exceptionDetails;
      throw new Error(`in the page: ${(d.exception && d.exception.description) || d.text}`);
    }
    return result.result.value;
  }

  // A key as the keyboard sends it: DOM code and key name, down or up.
  async key(type, code, key, modifiers = 0) {
    await this.send('Input.dispatchKeyEvent', {
      type, code, key, modifiers, windowsVirtualKeyCode: VIRTUAL_KEYS[code] || 0,
    });
  }
}

// Windows virtual-key codes, which Chromium wants beside the DOM code for non-character keys.
const VIRTUAL_KEYS = {
  Escape: 0x1B, PageUp: 0x21, PageDown: 0x22, End: 0x23, Home: 0x24, ArrowLeft: 0x25,
  ArrowUp: 0x26, ArrowRight: 0x27, ArrowDown: 0x28, Enter: 0x0D, KeyF: 0x46, Space: 0x20,
  Numpad2: 0x62, Numpad3: 0x63, Numpad8: 0x68, Numpad9: 0x69,
};

module.exports = { Browser, findChromium };
