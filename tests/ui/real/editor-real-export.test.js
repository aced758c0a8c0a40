"use strict";
// The clip editor against the real program (loopback test bridge): a clip
// recorded by brivet-synthclip opens with its tracks as lanes and waveforms
// from their sound, is cut by keyboard, has one track silenced over a range,
// and is exported with its picture copied; ffprobe and ffmpeg read the result.
const fs = require("node:fs");
const path = require("node:path");
const test = require("node:test");
const assert = require("node:assert/strict");
const { saveScreenshot } = require("../support/browser");
const { waitForLanes, shownTime, dragSelect, waveColumnHeights, meanOver, waitForToast, press } = require("../pages/editor-support");
const { synthClip, duration, averageFps, audioNames, volumeDb, packetsOfVideo, openMainPage, openEditorOn, useRealEditorHarness } = require("./editor-real-support");

const harness = useRealEditorHarness(test);
const { skip } = harness;

// The keys that take the playhead from 0 to the place nearest at or after
// the key frame at `k`, as the editor moves it: L by a second, "." and ","
// by 1/fps. The rate is the clip's average, so on a clip that dropped
// pictures while it was made (a starved machine) a step is longer than a
// frame slot, and whole seconds then frames back may land nearer than
// frames forward. Answers {keys, at}.
function keysToKeyFrame(k, fps) {
  const whole = Math.floor(k);
  const forward = Math.ceil((k - whole) * fps - 1e-6);
  const back = Math.floor((whole + 1 - k) * fps + 1e-6);
  return [
    { keys: [...Array(whole).fill("l"), ...Array(forward).fill(".")], at: whole + forward / fps },
    { keys: [...Array(whole + 1).fill("l"), ...Array(back).fill(",")], at: whole + 1 - back / fps },
  ].sort((a, b) => a.at - b.at)[0];
}

// Where the cuts below can start: a key frame from 1.5 s to 3 s before the
// end that the keys reach within 0.045 s after it (a copy starts at a key
// frame no more than 0.05 s before the cut). Answers {cutPoint, keys} or null.
function cutPlan(keyframes, length, fps) {
  for (const k of keyframes.filter((t) => t >= 1.5 && t <= length - 3)) {
    const { keys, at } = keysToKeyFrame(k, fps);
    if (at - k < 0.045) return { cutPoint: k, keys };
  }
  return null;
}

// A clip with such a key frame. A starved machine drops pictures while the
// clip is made, and its key frames with them, and makes the editor's frame
// steps coarse: then the clip is made again.
async function clipToCut() {
  for (let attempt = 1; ; attempt += 1) {
    const source = synthClip(harness.app.clipDir);
    const keyframes = (await harness.app.invoke("keyframes", { path: source })).value;
    if (attempt >= 3 || cutPlan(keyframes, duration(source), averageFps(source))) return { source, keyframes };
    fs.rmSync(source, { force: true });
  }
}

test("a synthetic clip is cut by keyboard, silenced on one track and exported with its picture copied", { skip }, async () => {
  const { source, keyframes } = await clipToCut();
  const { page, errors, context } = await openMainPage(harness.browser, harness.app);
  try {
    const clip = await openEditorOn(page, source);
    const D = clip.meta.duration_secs;
    const plan = cutPlan(keyframes, D, clip.meta.fps);
    assert.ok(plan, `a key frame between 1.5 s and ${D - 3} s that steps of 1/${clip.meta.fps} s reach: ${JSON.stringify(keyframes)}`);
    const { cutPoint } = plan;
    await waitForLanes(page);
    const lanes = await page.$$eval("#ed-lanes .ed-lane", (n) => n.map((l) => l.dataset.src));
    assert.deepEqual(lanes, clip.meta.tracks.filter((t) => t !== "Mix"));
    assert.deepEqual(lanes, ["Desktop", "Mic"]);

    // The waveform reflects the audio: a steady tone draws bars as tall as
    // the tone's peak in the extracted WAV.
    const tracks = (await harness.app.invoke("prepare_edit", { path: source })).value;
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
    await press(page, "i", ...plan.keys, "o", "x");
    const start = await shownTime(page);
    assert.ok(start >= cutPoint - 0.01 && start < cutPoint + 0.05, `cut at ${start} for the key frame at ${cutPoint}`);
    await press(page, "l", "l", "i", ...Array(Math.ceil(D - start - 2) + 1).fill("l"), "o", "x");
    await dragSelect(page, start + 0.5, start + 1.5, D);
    await page.click('[aria-label="Silence the selected range on Mic only"]');
    await waitForToast(page, "Mic silenced for that range", 20000, { logged: true });
    await page.waitForFunction(() => document.getElementById("ed-quality").textContent === "Lossless instant", null, { timeout: 60000 });
    await saveScreenshot(page, "editor-real-1280x800");

    await page.click("#ed-export-open");
    assert.equal(await page.textContent("#ex-note"), `2.0s of ${D.toFixed(1)}s kept — 1 segment`);
    await page.fill("#ex-name", "trimmed");
    await page.check('input[name="ex-audio"][value="keep"]');
    await page.click("#ex-go");
    await waitForToast(page, "Saved “trimmed.mp4”", 180000, { logged: true });
    const out = path.join(harness.app.clipDir, "trimmed.mp4");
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

