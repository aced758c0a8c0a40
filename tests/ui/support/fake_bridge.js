"use strict";
// The scripted fake bridge on the Node side: installs fake_bridge_page.js and
// every tests/ui/support/fakes/*.js (name order) into a page before its
// scripts run, then lets a test script answers, emit events and read calls.
const fs = require("node:fs");
const path = require("node:path");

const FAKES_DIR = path.join(__dirname, "fakes");

function fakeBridgeSource() {
  const parts = [fs.readFileSync(path.join(__dirname, "fake_bridge_page.js"), "utf8")];
  const tables = fs.readdirSync(FAKES_DIR).filter((f) => f.endsWith(".js")).sort();
  for (const file of tables) {
    parts.push(`// ${file}\n(() => {\n${fs.readFileSync(path.join(FAKES_DIR, file), "utf8")}\n})();`);
  }
  return parts.join("\n");
}

class FakeBridge {
  constructor(page) {
    this.page = page;
  }

  // `setup(fake, arg)` runs in the page after the shared tables, before the
  // page's scripts: the place for a test's own answers.
  async install({ setup, arg } = {}) {
    await this.page.addInitScript({ content: fakeBridgeSource() });
    if (setup) {
      await this.page.addInitScript(
        ([source, value]) => {
          // eslint-disable-next-line no-new-func
          const fn = new Function(`return (${source});`)();
          fn(window.__fakeBridge, value);
        },
        [setup.toString(), arg === undefined ? null : arg],
      );
    }
  }

  // The argument objects of every call of `cmd` so far, oldest first.
  calls(cmd) {
    return this.page.evaluate((c) => window.__fakeBridge.callsOf(c), cmd);
  }

  // Every call so far as {cmd, args}.
  allCalls() {
    return this.page.evaluate(() => window.__fakeBridge.calls.map(({ cmd, args }) => ({ cmd, args })));
  }

  async waitForCalls(cmd, count = 1, timeout = 20000) {
    await this.page.waitForFunction(([c, n]) => window.__fakeBridge.callsOf(c).length >= n, [cmd, count], { timeout });
    return this.calls(cmd);
  }

  answer(cmd, value) {
    return this.page.evaluate(([c, v]) => window.__fakeBridge.answer(c, v), [cmd, value]);
  }

  reject(cmd, text) {
    return this.page.evaluate(([c, t]) => window.__fakeBridge.reject(c, t), [cmd, text]);
  }

  delay(cmd, ms) {
    return this.page.evaluate(([c, m]) => window.__fakeBridge.delay(c, m), [cmd, ms]);
  }

  // Delivers an event to the page's listeners; answers how many there were.
  emit(event, payload) {
    return this.page.evaluate(([e, p]) => window.__fakeBridge.emit(e, p), [event, payload]);
  }

  listenerCount(event) {
    return this.page.evaluate((e) => window.__fakeBridge.listenerCount(e), event);
  }
}

module.exports = { FakeBridge, fakeBridgeSource };
