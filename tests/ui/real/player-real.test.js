"use strict";
// The player against the real program: a clip made by brivet-synthclip in
// the clip folder plays through the program's asset protocol (over the test
// bridge in Chromium), seeks by click and by keys, changes speed and zoom,
// and a seek far into the clip is answered from a byte range.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { RealBrivet, realSkipReason } = require("../support/real_brivet");
const { launchBrowser, openPage, browserSkipReason } = require("../support/browser");
const { makeClip, synthClipSkipReason, until } = require("../pages/player-clip-support");

const skip = realSkipReason() || browserSkipReason() || synthClipSkipReason() || false;
let browser;
let app;

test.before(async () => {
  if (skip) return;
  browser = await launchBrowser();
  app = new RealBrivet();
  const clip = makeClip(12);
  fs.copyFileSync(clip.file, path.join(app.clipDir, "Long clip.mp4"));
  fs.rmSync(clip.root, { recursive: true, force: true });
  await app.start();
});
test.after(async () => {
  if (browser) await browser.close();
  if (app) await app.stop();
});

test("a clip from the clip folder plays, seeks by click and keys, changes speed and zoom", { skip }, async () => {
  const { page, context, errors } = await openPage(browser, app.base + "index.html", { fake: false });
  try {
    await until(page, () => clips.length === 1);
    await page.click("#grid .card");
    await until(page, () => document.getElementById("video").currentTime > 0.3 && document.getElementById("video").duration > 10);
    const duration = await page.evaluate(() => document.getElementById("video").duration);

    // Seek by a click on the bar, far into the clip.
    await page.click("#pv-play");
    const bar = await page.locator("#pv-scrub").boundingBox();
    await page.mouse.click(Math.round(bar.x + bar.width * 0.9), Math.round(bar.y + bar.height / 2));
    await until(page, (d) => Math.abs(document.getElementById("video").currentTime - 0.9 * d) < 0.2 && document.getElementById("video").readyState >= 2, duration);
    // Keys: back 5 s, speed up, zoom in.
    const t = await page.evaluate(() => document.getElementById("video").currentTime);
    await page.keyboard.press("j");
    assert.ok(Math.abs((await page.evaluate(() => document.getElementById("video").currentTime)) - (t - 5)) < 0.05);
    await page.keyboard.press("ArrowUp");
    assert.equal(await page.evaluate(() => document.getElementById("video").playbackRate), 1.25);
    assert.equal(await page.textContent("#pv-speed"), "1.25\u00d7");
    await page.keyboard.press("+");
    assert.equal(await page.textContent("#pv-zoom-label"), "130%");
    // Playback goes on at the new speed.
    await page.keyboard.press("k");
    await until(page, (from) => document.getElementById("video").currentTime > from + 0.5, t - 5);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test("a fresh seek into the clip asks the program for a byte range and gets 206", { skip }, async () => {
  // The same address the player uses, asked the way a media element asks.
  const url = await (async () => {
    const { page, context } = await openPage(browser, app.base + "index.html", { fake: false });
    try {
      await until(page, () => clips.length === 1);
      return await page.evaluate(() => new URL(convertFileSrc(clips[0].path), location.href).href);
    } finally {
      await context.close();
    }
  })();
  const size = fs.statSync(path.join(app.clipDir, "Long clip.mp4")).size;
  const start = Math.floor(size * 0.8);
  const res = await fetch(url, { headers: { Range: `bytes=${start}-` } });
  assert.equal(res.status, 206);
  assert.equal(res.headers.get("content-range"), `bytes ${start}-${size - 1}/${size}`);
  assert.equal((await res.arrayBuffer()).byteLength, size - start);
});
