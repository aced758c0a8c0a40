"use strict";
// The main page against the real program through its loopback test bridge:
// the real command shapes behind the header, Pause, Clip, a save by the
// global hotkey, and the banner of a hotkey that another program holds.
const test = require("node:test");
const assert = require("node:assert/strict");
const { launchBrowser, openPage, saveScreenshot, browserSkipReason } = require("../support/browser");
const { execFile } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const { promisify } = require("node:util");
const { RealBrivet, realSkipReason } = require("../support/real_brivet");
const { keepToastLog, loggedToasts } = require("../support/toast_log");

const run = promisify(execFile);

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
    "clip_dir", "game", "cloud_enabled", "storage_bytes", "storage_limit_bytes", "paused", "encoder", "trash_count",
    "recording_stopped"]);
  assert.equal(s.recording_stopped, false);
  assert.equal(typeof s.buffered_secs, "number");
  assert.equal(typeof s.buffered_mb, "number");
  assert.ok(Array.isArray(s.tracks));
  assert.equal(s.hotkey, "F8");
  assert.equal(s.clip_dir, app.clipDir);
});

test("the page shows the live status and pauses and resumes capture", { skip }, async () => {
  const { page, errors, context } = await openPage(browser, app.base + "index.html", {
    fake: false, beforeLoad: (p) => p.addInitScript(keepToastLog) });
  try {
    await page.waitForFunction(() => /^\d+\.\ds$/.test(document.getElementById("buf-secs").textContent), null, { timeout: 30000 });
    assert.match(await page.textContent("#buf-mb"), /^\d+ MB$/);
    assert.equal(await page.textContent("#hotkey"), "F8");
    await saveScreenshot(page, "shell-real-1280x800");

    await page.click("#pause-capture");
    await page.waitForFunction(() => document.getElementById("cap-label").textContent === "Paused", null, { timeout: 30000 });
    assert.equal(await page.getAttribute("#pause-capture", "title"), "Resume capture");
    assert.equal((await app.invoke("get_status")).value.paused, true);
    assert.equal((await loggedToasts(page)).at(-1), "Capture paused — nothing is being buffered");

    await page.click("#pause-capture");
    await page.waitForFunction(() => document.getElementById("cap-label").textContent === "Now clipping", null, { timeout: 30000 });
    assert.equal((await app.invoke("get_status")).value.paused, false);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

// Waits until the recorder holds at least `secs` seconds.
async function waitForBuffer(secs) {
  const deadline = Date.now() + 60000;
  for (;;) {
    const reply = await app.invoke("get_status");
    if (reply.ok && reply.value.buffered_secs >= secs) return;
    if (Date.now() > deadline) throw new Error(`the buffer never reached ${secs} s: ${JSON.stringify(reply)}`);
    await new Promise((r) => setTimeout(r, 250));
  }
}

test("Clip saves a clip and the hotkey's save event shows the saved notice", { skip }, async () => {
  const { page, errors, context } = await openPage(browser, app.base + "index.html", { fake: false });
  try {
    await waitForBuffer(3);
    await page.waitForFunction(() => document.getElementById("hotkey").textContent === "F8", null, { timeout: 30000 });
    await page.click("#clip-now");
    await page.waitForFunction(() => !document.getElementById("saved-hud").classList.contains("hidden") ||
      document.querySelector("#toasts .toast.bad"), null, { timeout: 60000 });
    assert.equal(await page.locator("#toasts .toast.bad").count(), 0, await page.locator("#toasts").textContent());
    // The list was empty when the save answered, so the figure is the buffer
    // length: 30 s once the settings form has loaded the file, else the default 120 s.
    const target = await page.evaluate(() => bufferTarget);
    assert.ok([30, 120].includes(target), `buffer length ${target}`);
    assert.equal(await page.textContent("#saved-hud-text"), target === 30 ? "Saved the last 30s" : "Saved the last 2m");
    await page.waitForFunction(() => clips.length === 1, null, { timeout: 30000 });
    const saved = await page.evaluate(() => clips[0].path);
    assert.equal(path.dirname(saved), app.clipDir);
    assert.ok(fs.statSync(saved).size > 0);

    await page.waitForFunction(() => document.getElementById("saved-hud").classList.contains("hidden"), null, { timeout: 30000 });
    await waitForBuffer(3);
    await run("xdotool", ["key", "F8"]);
    await page.waitForFunction(() => !document.getElementById("saved-hud").classList.contains("hidden"), null, { timeout: 60000 });
    await page.waitForFunction(() => clips.length === 2, null, { timeout: 60000 });
    assert.match(await page.textContent("#saved-hud-text"), /^Saved the last \d+s$/);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test("a hotkey that another program holds shows the banner", { skip }, async () => {
  const second = new RealBrivet({ settings: 'hotkey = "F8"\nbuffer_secs = 30\n' });
  try {
    await second.start();
    const { page, context } = await openPage(browser, second.base + "index.html", { fake: false });
    try {
      await page.waitForFunction(() => !document.getElementById("banner").classList.contains("hidden"), null, { timeout: 60000 });
      assert.equal(await page.getAttribute("#banner", "data-kind"), "bad");
      assert.equal(await page.getAttribute("#banner", "data-id"), "hotkey:F8");
      assert.equal(await page.textContent("#banner-text"), "F8 is already taken by another app. Pick a different shortcut.");
      assert.equal(await page.textContent("#hotkey-label"), "Not working");
      await saveScreenshot(page, "shell-real-hotkey-banner-1280x800");
    } finally {
      await context.close();
    }
  } finally {
    await second.stop();
  }
});
