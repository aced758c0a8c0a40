"use strict";
// The main page against the real program through its loopback test bridge:
// the real command shapes behind the header, Pause and Clip.
const test = require("node:test");
const assert = require("node:assert/strict");
const { launchBrowser, openPage, saveScreenshot, browserSkipReason } = require("../support/browser");
const { RealBrivet, realSkipReason } = require("../support/real_brivet");

const skip = browserSkipReason() || realSkipReason() || false;
let browser;
let app;

test.before(async () => {
  if (skip) return;
  app = new RealBrivet({ settings: 'hotkey = "F8"\nbuffer_secs = 30\n' });
  await app.start();
  browser = await launchBrowser();
});
test.after(async () => {
  if (browser) await browser.close();
  if (app) await app.stop();
});

test("get_status answers the record the header reads", { skip }, async () => {
  const reply = await app.invoke("get_status");
  assert.equal(reply.ok, true, JSON.stringify(reply));
  const s = reply.value;
  assert.deepEqual(Object.keys(s), ["buffered_secs", "buffered_mb", "tracks", "hotkey", "hotkey_ok", "hotkey_error",
    "clip_dir", "game", "cloud_enabled", "storage_bytes", "storage_limit_bytes", "paused", "encoder", "trash_count"]);
  assert.equal(typeof s.buffered_secs, "number");
  assert.equal(typeof s.buffered_mb, "number");
  assert.ok(Array.isArray(s.tracks));
  assert.equal(s.hotkey, "F8");
  assert.equal(s.clip_dir, app.clipDir);
});

test("the page shows the live status and pauses and resumes capture", { skip }, async () => {
  const { page, errors, context } = await openPage(browser, app.base + "index.html", { fake: false });
  try {
    await page.waitForFunction(() => /^\d+\.\ds$/.test(document.getElementById("buf-secs").textContent), null, { timeout: 30000 });
    assert.match(await page.textContent("#buf-mb"), /^\d+ MB$/);
    assert.equal(await page.textContent("#hotkey"), "F8");
    await saveScreenshot(page, "shell-real-1280x800");

    await page.click("#pause-capture");
    await page.waitForFunction(() => document.getElementById("cap-label").textContent === "Paused", null, { timeout: 30000 });
    assert.equal(await page.getAttribute("#pause-capture", "title"), "Resume capture");
    assert.equal((await app.invoke("get_status")).value.paused, true);
    assert.match(await page.textContent(".toast:last-child .toast-text"), /Capture paused/);

    await page.click("#pause-capture");
    await page.waitForFunction(() => document.getElementById("cap-label").textContent === "Now clipping", null, { timeout: 30000 });
    assert.equal((await app.invoke("get_status")).value.paused, false);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
