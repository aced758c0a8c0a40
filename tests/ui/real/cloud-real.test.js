"use strict";
// The Cloud clips view against the real program (test bridge) and the
// SigV4-checking S3 store of the cloud tests: listing merged with local
// clips, playing by a signed address, download, delete, the not-configured
// state and a bucket error shown as text.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { RealBrivet, realSkipReason } = require("../support/real_brivet");
const { launchBrowser, browserSkipReason, saveScreenshot } = require("../support/browser");
const { makeClip, synthClipSkipReason, until } = require("../pages/player-clip-support");
const { CloudPeers, peersSkipReason } = require("./cloud-peers-support");

const skip = realSkipReason() || browserSkipReason() || synthClipSkipReason() || peersSkipReason() || false;
let browser;
let peers;
let store;
// Two clips made by brivet-synthclip once for the file; each program gets copies.
let made = [];

test.before(async () => {
  if (skip) return;
  browser = await launchBrowser();
  peers = new CloudPeers();
  store = await peers.startStore();
  made = [makeClip(4), makeClip(3)];
});
test.after(async () => {
  if (browser) await browser.close();
  if (peers) peers.stop();
  for (const clip of made) fs.rmSync(clip.root, { recursive: true, force: true });
});

// The program with `settings`, copies of the two clips in its clip folder,
// and a Chromium page on its test bridge.
async function startProgram(settings) {
  const app = new RealBrivet({ settings, env: { BRIVET_CA_BUNDLE: peers.pki.ca } });
  const paths = made.map((clip, i) => {
    const target = path.join(app.clipDir, `Clip ${i === 0 ? "one" : "two"}.mp4`);
    fs.copyFileSync(clip.file, target);
    return target;
  });
  await app.start();
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, ignoreHTTPSErrors: true });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (err) => errors.push(err.message));
  await page.goto(app.base + "index.html");
  await until(page, (n) => status !== null && clips.length === n, 2);
  return { app, context, page, paths, errors };
}

test("the bucket's clips merged with local ones: play by signed address, download, delete", { skip }, async () => {
  const { app, context, page, paths, errors } = await startProgram(CloudPeers.cloudToml(store));
  try {
    for (const p of paths) assert.equal((await app.invoke("upload_clip", { path: p })).ok, true);
    // The second clip leaves this PC: its object is now cloud-only.
    assert.equal((await app.invoke("delete_clip", { path: paths[1] })).ok, true);
    await page.evaluate(() => refresh());
    await until(page, () => clips.length === 1 && status.cloud_enabled === true);

    await page.click('.rail [data-view="cloud"]');
    await until(page, () => $("cloud-grid").children.length === 2);
    const cards = await page.evaluate(() => libraryState.lastRendered.map((c) => [c.name, Boolean(c.localPath)]));
    // A clip kept on this PC is named as the library names it; a cloud-only
    // one by its object key.
    assert.deepEqual(cards.sort(), [["Clip one", true], ["Clip-two", false]]);
    assert.equal(await page.textContent("#cloud-count"), "2 of 2");
    assert.deepEqual((await page.$$eval("#cloud-grid .cloud.remote", (els) => els.map((e) => e.textContent))).sort(), ["cloud only", "in cloud"]);
    await saveScreenshot(page, "cloud-real-list-1280x800");

    // Playing streams from a freshly signed address of the store.
    await page.evaluate(() => openPlayer(libraryState.lastRendered.find((c) => !c.localPath)));
    await until(page, () => document.getElementById("video").currentTime > 0.2);
    const src = await page.evaluate(() => document.getElementById("video").currentSrc);
    assert.ok(src.startsWith(store.origin + "/clips/") && /X-Amz-Signature=[0-9a-f]{64}/.test(src), src);
    await page.click("#player-close");

    // Download: the file lands in the clip folder and the card now matches it.
    await page.evaluate(() => downloadFromCloud(libraryState.lastRendered.find((c) => !c.localPath)));
    await until(page, () => libraryState.lastRendered.length === 2 && libraryState.lastRendered.every((c) => c.localPath));
    assert.ok(fs.existsSync(path.join(app.clipDir, "Clip-two.mp4")));
    assert.deepEqual(await page.$$eval("#cloud-grid .cloud.remote", (els) => els.map((e) => e.textContent)), ["in cloud", "in cloud"]);

    // Delete from the cloud.
    const before = (await store.log()).requests.filter((r) => r.method === "DELETE").length;
    await page.evaluate(() => { deleteFromCloud(libraryState.lastRendered.find((c) => c.name === "Clip one")); });
    await page.waitForSelector("#confirm:not(.hidden)");
    await page.click("#confirm-yes");
    await until(page, () => libraryState.lastRendered.length === 1);
    const deletes = (await store.log()).requests.filter((r) => r.method === "DELETE");
    assert.equal(deletes.length, before + 1);
    const listed = await app.invoke("cloud_list");
    assert.deepEqual(listed.value.map((o) => o.name), ["Clip-two"]);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
    await app.stop();
  }
});

test("without cloud settings: not configured; with a wrong secret: the bucket's refusal as text", { skip }, async () => {
  const off = await startProgram(undefined);
  try {
    await off.page.click('.rail [data-view="cloud"]');
    await until(off.page, () => $("cloud-empty-title").textContent === "No cloud storage yet");
  } finally {
    await off.context.close();
    await off.app.stop();
  }
  const wrong = await startProgram(CloudPeers.cloudToml(store).replace('secret_access_key = "S3RVER"', 'secret_access_key = "wrong"'));
  try {
    await wrong.page.click('.rail [data-view="cloud"]');
    await until(wrong.page, () => $("cloud-empty-title").textContent === "Could not read the bucket");
    assert.equal(await wrong.page.textContent("#cloud-empty-note"),
      "listing rejected (403). Access key, secret, or bucket permissions are wrong.");
    await saveScreenshot(wrong.page, "cloud-real-error-1280x800");
  } finally {
    await wrong.context.close();
    await wrong.app.stop();
  }
});
