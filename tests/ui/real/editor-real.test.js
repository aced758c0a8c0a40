"use strict";
// The clip editor against the real program (loopback test bridge): a clip
// recorded by brivet-synthclip opens with its tracks as lanes, is cut by
// keyboard, has one track silenced over a range, and is exported; ffprobe
// reads the result. Replacing the original puts the old clip in the trash,
// from where restore_clip brings it back. Without an audio context the editor
// still opens, edits and exports.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { execFileSync, spawnSync } = require("node:child_process");
const { launchBrowser, openPage, saveScreenshot, browserSkipReason } = require("../support/browser");
const { RealBrivet, realSkipReason } = require("../support/real_brivet");
const { BINARY_DIR } = require("../support/paths");
const {
  waitForLanes, shownTime, dragSelect, waveColumnHeights, meanOver, waitForToast, press,
} = require("../pages/editor-support");

const skip = browserSkipReason() || realSkipReason() || false;
const CLIP_SECONDS = 8;
let browser;
let app;

function run(tool, args) {
  return execFileSync(tool, args, { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
}

// Records a clip of the synthetic screen and tones through the real saving
// path into the program's clip folder.
function synthClip() {
  const out = run(path.join(BINARY_DIR, "brivet-synthclip"), [app.clipDir, String(CLIP_SECONDS)]).trim();
  assert.ok(fs.existsSync(out), `brivet-synthclip made ${out}`);
  return out;
}

function probeJson(file, entries) {
  return JSON.parse(run("ffprobe", ["-v", "error", "-show_entries", entries, "-of", "json", file]));
}

function duration(file) {
  return Number(probeJson(file, "format=duration").format.duration);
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

test.before(async () => {
  if (skip) return;
  app = new RealBrivet({ settings: 'hotkey = "F8"\nbuffer_secs = 20\n' });
  await app.start();
  browser = await launchBrowser();
});
test.after(async () => {
  if (browser) await browser.close();
  if (app) await app.stop();
});

async function openMainPage(options = {}) {
  const opened = await openPage(browser, app.base + "index.html", { fake: false, ...options });
  await opened.page.waitForFunction(() => typeof window.openEditor === "function");
  return opened;
}

// Waits until the page's clip list holds `file` with its metadata, then opens
// the editor on that record.
async function openEditorOn(page, file) {
  await page.waitForFunction(async (p) => {
    await refresh();
    const clip = clips.find((c) => c.path === p);
    return Boolean(clip && clip.meta && clip.meta.duration_secs > 0);
  }, file, { timeout: 60000, polling: 1000 });
  return page.evaluate((p) => {
    const clip = clips.find((c) => c.path === p);
    window.openEditor(clip);
    return clip;
  }, file);
}

// Keys that move the playhead forward from `from` to just at or after `to`:
// whole seconds by L, then single frames by ".".
function seekKeys(from, to, fps) {
  const whole = Math.floor(to - from);
  const frames = Math.ceil((to - from - whole) * fps - 1e-6);
  return [...Array(whole).fill("l"), ...Array(frames).fill(".")];
}

test("a synthetic clip is cut by keyboard, silenced on one track and exported with its picture copied", { skip }, async () => {
  const source = synthClip();
  const keyframes = (await app.invoke("keyframes", { path: source })).value;
  const { page, errors, context } = await openMainPage();
  try {
    const clip = await openEditorOn(page, source);
    const D = clip.meta.duration_secs;
    const fps = clip.meta.fps;
    const cutPoint = keyframes.find((k) => k >= 1.5 && k <= D - 3);
    assert.ok(cutPoint !== undefined, `a key frame between 1.5 s and ${D - 3} s: ${JSON.stringify(keyframes)}`);
    await waitForLanes(page);
    const lanes = await page.$$eval("#ed-lanes .ed-lane", (n) => n.map((l) => l.dataset.src));
    assert.deepEqual(lanes, clip.meta.tracks.filter((t) => t !== "Mix"));
    assert.deepEqual(lanes, ["Desktop", "Mic"]);

    // The waveform reflects the audio: a steady tone draws bars as tall as
    // the tone's peak in the extracted WAV.
    const tracks = (await app.invoke("prepare_edit", { path: source })).value;
    for (const [i, t] of tracks.entries()) {
      const wav = fs.readFileSync(t.path);
      const dataAt = wav.indexOf("data") + 8;
      const channels = wav.readUInt16LE(22);
      const frameBytes = 2 * channels;
      const second = wav.readUInt32LE(24) * frameBytes;
      let peak = 0;
      for (let o = dataAt + second; o + 1 < wav.length - second; o += frameBytes) {
        peak = Math.max(peak, Math.abs(wav.readInt16LE(o)) / 32768);
      }
      const heights = await waveColumnHeights(page, i);
      const canvasHeight = await page.evaluate((n) => document.querySelectorAll("#ed-lanes canvas")[n].height, i);
      const expected = peak * canvasHeight * 0.92;
      const shown = meanOver(heights, 0.2, 0.8);
      assert.ok(peak > 0.05, `${t.name} has sound (peak ${peak})`);
      assert.ok(Math.abs(shown - expected) <= Math.max(3, expected * 0.15), `${t.name}: bars ${shown} px for a peak of ${peak} (${expected} px)`);
    }

    // Two cuts by keyboard keep two seconds from a key frame; the Mic is
    // silenced over the middle of them.
    await press(page, "i", ...seekKeys(0, cutPoint, fps), "o", "x");
    const start = await shownTime(page);
    assert.ok(start >= cutPoint - 0.01 && start < cutPoint + 0.05, `cut at ${start} for the key frame at ${cutPoint}`);
    await press(page, "l", "l", "i", ...Array(Math.ceil(D - start - 2) + 1).fill("l"), "o", "x");
    await dragSelect(page, start + 0.5, start + 1.5, D);
    await page.click('[aria-label="Silence the selected range on Mic only"]');
    await waitForToast(page, "Mic silenced for that range");
    await page.waitForFunction(() => document.getElementById("ed-quality").textContent === "Lossless instant", null, { timeout: 60000 });
    await saveScreenshot(page, "editor-real-1280x800");

    await page.click("#ed-export-open");
    assert.equal(await page.textContent("#ex-note"), `2.0s of ${D.toFixed(1)}s kept — 1 segment`);
    await page.fill("#ex-name", "trimmed");
    await page.check('input[name="ex-audio"][value="keep"]');
    await page.click("#ex-go");
    await waitForToast(page, "Saved “trimmed.mp4”", 180000);
    const out = path.join(app.clipDir, "trimmed.mp4");
    assert.ok(fs.existsSync(out));

    assert.ok(Math.abs(duration(out) - 2) < 0.15, `summed duration ${duration(out)}`);
    assert.deepEqual(audioNames(out), ["Desktop", "Mic"]);
    // Output time 0.5-1.5 s is the silenced range: the Mic is silent there,
    // the Desktop is not; the Mic sounds before it.
    assert.ok(volumeDb(out, 1, 0.65, 0.7) < -60, "the Mic is silent in the silenced range");
    assert.ok(volumeDb(out, 1, 0.05, 0.35) > -40, "the Mic sounds before it");
    assert.ok(volumeDb(out, 0, 0.65, 0.7) > -40, "the Desktop sounds in that range");
    // The picture was copied: its packets are the source's from the key frame.
    const sourcePackets = packetsOfVideo(source);
    const from = sourcePackets.findIndex((p) => p.flags.startsWith("K") && Math.abs(Number(p.pts_time) - cutPoint) < 0.01);
    assert.ok(from >= 0);
    const outPackets = packetsOfVideo(out);
    assert.ok(outPackets.length >= 10);
    assert.deepEqual(outPackets.slice(0, 10).map((p) => p.size), sourcePackets.slice(from, from + 10).map((p) => p.size));
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test("replacing the original moves it to the trash and restore brings it back", { skip }, async () => {
  const source = synthClip();
  const name = path.basename(source, ".mp4");
  const originalDuration = duration(source);
  const { page, errors, context } = await openMainPage();
  try {
    const clip = await openEditorOn(page, source);
    await waitForLanes(page);
    // Cut 1 s to 3 s: two kept segments, so the picture is re-encoded.
    await press(page, "l", "i", "l", "l", "o", "x");
    await page.waitForFunction(() => document.getElementById("ed-quality").textContent === "Re-encode", null, { timeout: 30000 });
    await page.click("#ed-export-open");
    await page.check('input[name="ex-dest"][value="replace"]');
    await page.check('input[name="ex-audio"][value="mix"]');
    await page.click("#ex-go");
    await waitForToast(page, `Replaced “${name}”`, 180000);
    assert.ok(Math.abs(duration(source) - (clip.meta.duration_secs - 2)) < 0.2, `the edit took the original's place (${duration(source)})`);
    assert.equal(audioNames(source).length, 1, "the tracks are mixed into one stream");
    const trash = (await app.invoke("list_trash")).value;
    const entry = trash.find((t) => t.name === name);
    assert.ok(entry, `the original is in the trash: ${JSON.stringify(trash.map((t) => t.name))}`);
    assert.ok(Math.abs(duration(entry.path) - originalDuration) < 0.05);

    // Undo from the library restores by the trash entry's name.
    const restored = await page.evaluate((n) => invoke("restore_clip", { name: n }), name);
    assert.equal(restored, path.join(app.clipDir, `${name} (2).mp4`));
    assert.ok(Math.abs(duration(restored) - originalDuration) < 0.05);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test("without an audio context the editor still opens, edits and exports", { skip }, async () => {
  const source = synthClip();
  const beforeLoad = (page) => page.addInitScript(() => {
    window.AudioContext = function AudioContext() {
      throw new Error("no audio output device");
    };
    window.webkitAudioContext = window.AudioContext;
  });
  const { page, context } = await openMainPage({ beforeLoad });
  try {
    const clip = await openEditorOn(page, source);
    await waitForLanes(page);
    await waitForToast(page, "2 tracks could not be previewed. Trimming and export still work.");
    await press(page, "l", "l", "l", "l", "i", ...Array(Math.ceil(clip.meta.duration_secs - 4) + 1).fill("l"), "o", "x");
    await page.click("#ed-export-open");
    await page.fill("#ex-name", "silent-machine");
    await page.check('input[name="ex-dest"][value="copy"]');
    await page.click("#ex-go");
    await waitForToast(page, "Saved “silent-machine.mp4”", 180000);
    assert.ok(Math.abs(duration(path.join(app.clipDir, "silent-machine.mp4")) - 4) < 0.15);
  } finally {
    await context.close();
  }
});
