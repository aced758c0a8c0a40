"use strict";
// The share sheet against the real program (test bridge), the S3 store and
// the recording peer standing in for Discord: a copy prepared under 10 MB
// with a moving progress bar and handed to a drag, a link destination's
// template filled and opened (a recording xdg-open stands in for the
// browser), and a Discord webhook that receives the file.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const { RealBrivet, realSkipReason } = require("../support/real_brivet");
const { launchBrowser, browserSkipReason, saveScreenshot } = require("../support/browser");
const { makeClip, synthClipSkipReason, until } = require("../pages/player-clip-support");
const { CloudPeers, peersSkipReason } = require("./cloud-peers-support");

const skip = realSkipReason() || browserSkipReason() || synthClipSkipReason() || peersSkipReason() || false;
let browser;
let peers;
let store;
let discord;
let app;
let bin;
let page;
let context;

test.before(async () => {
  if (skip) return;
  browser = await launchBrowser();
  peers = new CloudPeers(["discord.com"]);
  store = await peers.startStore();
  discord = await peers.startRecorder();
  bin = fs.mkdtempSync(path.join(os.tmpdir(), "brivet-opener-"));
  const opener = path.join(bin, "xdg-open");
  fs.writeFileSync(opener, '#!/bin/sh\nprintf \'%s\\n\' "$1" >> "$BRIVET_TEST_OPENED"\n', { mode: 0o755 });
  const settings = CloudPeers.cloudToml(store) + "\n";
  app = new RealBrivet({
    settings: 'discord_webhook = "https://discord.com/api/webhooks/1234/secret-token"\n' + settings,
    env: {
      BRIVET_CA_BUNDLE: peers.pki.ca,
      BRIVET_CONNECT_TO: `discord.com:443:127.0.0.1:${discord.port}`,
      BRIVET_TEST_OPENED: path.join(bin, "opened.txt"),
      PATH: `${bin}:${process.env.PATH}`,
    },
  });
  // A noisy clip well over 10 MB (about 50 MB), so the 10 MB size really
  // re-encodes; short, as the re-encode's time follows its length.
  execFileSync("ffmpeg", ["-v", "error", "-f", "lavfi", "-i", "testsrc2=size=640x360:rate=30", "-f", "lavfi", "-i", "sine=frequency=440",
    "-vf", "noise=alls=12:allf=t+u", "-t", "8", "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", "-c:a", "aac", "-shortest",
    path.join(app.clipDir, "Big noisy.mp4")], { timeout: 180000 });
  const small = makeClip(3);
  fs.copyFileSync(small.file, path.join(app.clipDir, "Small clip.mp4"));
  fs.rmSync(small.root, { recursive: true, force: true });
  await app.start();
  context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  page = await context.newPage();
  await page.goto(app.base + "index.html");
  await until(page, () => clips.length === 2);
  // Records the page's command calls and their outcomes, then passes them on.
  await page.evaluate(() => {
    const original = invoke;
    window.__calls = [];
    invoke = (cmd, args) => {
      const entry = { cmd, args, outcome: "pending" };
      window.__calls.push(entry);
      return original(cmd, args).then(
        (v) => { entry.outcome = "ok"; entry.value = v; return v; },
        (e) => { entry.outcome = "rejected"; entry.error = e; throw e; },
      );
    };
  });
});
test.after(async () => {
  if (context) await context.close();
  if (app) await app.stop();
  if (browser) await browser.close();
  if (peers) peers.stop();
  if (bin) fs.rmSync(bin, { recursive: true, force: true });
});

const clipNamed = (name) => page.evaluate((n) => clips.findIndex((c) => c.name === n), name);
const callsOf = (cmd) => page.evaluate((c) => window.__calls.filter((e) => e.cmd === c), cmd);

test("a copy under 10 MB is prepared with a moving progress bar and offered for dragging", { skip }, async () => {
  const big = await clipNamed("Big noisy");
  assert.ok(fs.statSync(path.join(app.clipDir, "Big noisy.mp4")).size > 12e6);
  await page.evaluate(() => {
    window.__progress = [];
    new MutationObserver(() => window.__progress.push($("share-progress-fill").style.width))
      .observe($("share-progress-fill"), { attributes: true, attributeFilter: ["style"] });
  });
  await page.evaluate((i) => openShareSheet(clips[i]), big);
  await page.click('#share-targets [data-target="discord"]');
  await page.click("#share-sizes >> text=10 MB");
  await until(page, () => $("share-drop-title").textContent === "Drag & drop" || $("share-drop-title").textContent === "Could not prepare", null, 300000);
  assert.equal(await page.textContent("#share-drop-title"), "Drag & drop");
  const moving = await page.evaluate(() => window.__progress.filter((w) => parseFloat(w) > 0 && parseFloat(w) < 100));
  assert.ok(moving.length >= 1, "the bar moved between 0 and 100: " + JSON.stringify(await page.evaluate(() => window.__progress)));
  const [prepare] = await callsOf("prepare_share");
  assert.equal(prepare.outcome, "ok");
  assert.equal(prepare.args.targetMb, 10);
  assert.ok(fs.statSync(prepare.value).size <= 10e6, `${prepare.value} is over 10 MB`);
  await saveScreenshot(page, "share-real-ready-1280x800");

  const box = await page.locator("#share-drop").boundingBox();
  await page.mouse.move(Math.round(box.x + 40), Math.round(box.y + 40));
  await page.mouse.down();
  await page.mouse.move(Math.round(box.x + 60), Math.round(box.y + 40));
  await page.mouse.up();
  await until(page, () => window.__calls.some((e) => e.cmd === "start_file_drag" && e.outcome !== "pending"));
  const [drag] = await callsOf("start_file_drag");
  assert.deepEqual(drag.args, { paths: [prepare.value] });
  assert.equal(drag.outcome, "ok", JSON.stringify(drag));
  await page.click("#share-close");
});

test("X fills its template with the uploaded clip's address and opens it", { skip }, async () => {
  const small = await clipNamed("Small clip");
  await page.evaluate((i) => openShareSheet(clips[i]), small);
  await page.click('#share-targets [data-target="x"]');
  await page.click("#share-sizes >> text=Original");
  await until(page, () => $("share-modal").classList.contains("hidden"), null, 120000);
  const opened = fs.readFileSync(path.join(bin, "opened.txt"), "utf8").trim().split("\n");
  assert.equal(opened.length, 1);
  const url = new URL(opened[0]);
  assert.equal(url.pathname, "/intent/post");
  assert.equal(url.searchParams.get("text"), "Small clip");
  const objectUrl = url.searchParams.get("url");
  assert.match(objectUrl, new RegExp(`^${store.origin}/clips/[0-9a-f]{10}/Small-clip\\.mp4$`));
  // Uploaded for the link (the upload thread may upload other clips meanwhile).
  const puts = (await store.log()).requests.filter((r) => r.method === "PUT" && r.url.endsWith("/Small-clip.mp4"));
  assert.equal(puts.length, 1);
});

test("Send to Discord posts the file to the webhook", { skip }, async () => {
  const small = await clipNamed("Small clip");
  await page.evaluate((i) => openShareMenu(clips[i], $("cloud-refresh")), small);
  await page.waitForSelector("#clip-menu:not(.hidden)");
  await page.click("#clip-menu >> text=Send to Discord (uploads the file)");
  await until(page, () => window.__calls.some((e) => e.cmd === "share_discord" && e.outcome !== "pending"), null, 120000);
  const [post] = await callsOf("share_discord");
  assert.equal(post.outcome, "ok", JSON.stringify(post));
  const requests = await discord.log();
  assert.equal(requests.length, 1);
  assert.equal(requests[0].method, "POST");
  assert.match(requests[0].url, /^\/api\/webhooks\/1234\/secret-token/);
  const body = Buffer.from(requests[0].body, "base64");
  const size = fs.statSync(path.join(app.clipDir, "Small clip.mp4")).size;
  assert.ok(body.length > size, "the multipart body carries the whole file");
  assert.ok(body.includes("Small clip.mp4"));
});
