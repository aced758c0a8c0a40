"use strict";
// Helpers of the editor's tests against the real program: a recorded clip,
// ffprobe and ffmpeg readings of exports, and the page opened on a clip.
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { execFileSync, spawnSync } = require("node:child_process");
const { openPage, launchBrowser, browserSkipReason } = require("../support/browser");
const { RealBrivet, realSkipReason } = require("../support/real_brivet");
const { BINARY_DIR } = require("../support/paths");
const { keepToastLog } = require("../support/toast_log");

const CLIP_SECONDS = 8;

function run(tool, args) {
  return execFileSync(tool, args, { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
}

// Records a clip of the synthetic screen and tones through the real saving
// path into the clip folder.
function synthClip(clipDir) {
  const out = run(path.join(BINARY_DIR, "brivet-synthclip"), [clipDir, String(CLIP_SECONDS)]).trim();
  assert.ok(fs.existsSync(out), `brivet-synthclip made ${out}`);
  return out;
}

// Another clip of the clip folder with the same content as `source` and its
// side files (metadata, thumbnail), named `name`: cheaper than recording one.
function copyClip(source, name) {
  const dir = path.dirname(source);
  const stem = path.basename(source, ".mp4");
  const target = path.join(dir, `${name}.mp4`);
  for (const ext of [".json", ".jpg"]) {
    fs.copyFileSync(path.join(dir, ".dulo", stem + ext), path.join(dir, ".dulo", name + ext));
  }
  fs.copyFileSync(source, target);
  return target;
}

function duration(file) {
  return Number(JSON.parse(run("ffprobe", ["-v", "error", "-show_entries", "format=duration", "-of", "json", file])).format.duration);
}

// The picture's average frame rate (frames over duration), as the program's
// metadata gives it.
function averageFps(file) {
  const rate = JSON.parse(run("ffprobe", ["-v", "error", "-select_streams", "v:0", "-show_entries", "stream=avg_frame_rate",
    "-of", "json", file])).streams[0].avg_frame_rate;
  const [num, den] = rate.split("/").map(Number);
  return num / den;
}

// The names of the audio streams, in order (an MP4 keeps a stream's name as
// its handler name).
function audioNames(file) {
  return JSON.parse(run("ffprobe", ["-v", "error", "-select_streams", "a", "-show_entries", "stream_tags=handler_name",
    "-of", "json", file])).streams.map((s) => s.tags && s.tags.handler_name);
}

// The loudest sample of one audio stream over [from, from + length) s, in dB.
function volumeDb(file, position, from, length) {
  // Cut by a filter, which is exact for audio, unlike an output seek.
  const result = spawnSync("ffmpeg", ["-hide_banner", "-nostats", "-i", file, "-map", `0:a:${position}`,
    "-af", `atrim=start=${from}:end=${from + length},volumedetect`, "-f", "null", "-"], { encoding: "utf8" });
  const m = /max_volume: (-?[\d.]+|-inf) dB/.exec(result.stderr);
  assert.ok(m, `volumedetect of ${file} stream a:${position}: ${result.stderr}`);
  return m[1] === "-inf" ? -Infinity : Number(m[1]);
}

// The video packets in decode order.
function packetsOfVideo(file) {
  return JSON.parse(run("ffprobe", ["-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts_time,size,flags",
    "-of", "json", file])).packets;
}

// The main page of the running program, without a fake bridge, with every
// toast noted from the start (support/toast_log.js).
async function openMainPage(browser, app, options = {}) {
  const beforeLoad = async (page) => {
    await page.addInitScript(keepToastLog);
    if (options.beforeLoad) await options.beforeLoad(page);
  };
  const opened = await openPage(browser, app.base + "index.html", { fake: false, ...options, beforeLoad });
  await opened.page.waitForFunction(() => typeof window.openEditor === "function");
  return opened;
}

// Waits until the page's clip list holds `file` with its metadata, then opens
// the editor on that record; answers the record. The clip was made beside
// the program, which announces none, so the page lists the folder again
// (one listing at a time) until the clip is there. (A wait's condition must
// answer at once: Playwright takes the promise of an async one as true.)
async function openEditorOn(page, file) {
  await page.waitForFunction((p) => {
    const clip = clips.find((c) => c.path === p);
    if (clip && clip.meta && clip.meta.duration_secs > 0) return true;
    if (!window.__listing) window.__listing = refresh().finally(() => { window.__listing = null; });
    return false;
  }, file, { timeout: 60000, polling: 250 });
  return page.evaluate((p) => {
    const clip = clips.find((c) => c.path === p);
    window.openEditor(clip);
    return clip;
  }, file);
}

// The set-up of an editor test file against the real program: one program
// (with its test bridge) and one browser, started in before() and ended in
// after(). Answers {skip, app, browser}, filled in before(); pass `skip` to
// each test.
function useRealEditorHarness(test) {
  const harness = { skip: browserSkipReason() || realSkipReason() || false, app: null, browser: null };
  test.before(async () => {
    if (harness.skip) return;
    // The program records all along; the editor works on clips made apart,
    // so it records at a low rate that leaves the processor to the pages.
    harness.app = new RealBrivet({ settings: 'hotkey = "F8"\nbuffer_secs = 20\nfps = 10\n' });
    await harness.app.start();
    harness.browser = await launchBrowser();
  });
  test.after(async () => {
    if (harness.browser) await harness.browser.close();
    if (harness.app) await harness.app.stop();
  });
  return harness;
}

module.exports = {
  useRealEditorHarness, synthClip, copyClip, duration, averageFps, audioNames, volumeDb, packetsOfVideo, openMainPage, openEditorOn };
