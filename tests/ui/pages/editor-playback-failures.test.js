"use strict";
// The clip editor's preview and its failure paths in Chromium against the
// fake bridge: cut regions skipped in playback, prepare_edit refused, no audio
// context, a track that cannot be decoded, a clip with only the mixed stream
// or without a duration, and page errors while the editor is shown.
const test = require("node:test");
const assert = require("node:assert/strict");
const { usePagesHarness } = require("../support/browser");
const { openEditorPage, waitForLanes, shownTime, dragSelect, waveColumnHeights, meanOver, masksOf, toastTexts, waitForToast, press } = require("./editor-support");

const harness = usePagesHarness(test);
const { skip } = harness;
const url = () => harness.server.url + "index.html";

test("preview skips cut regions and stops after the last kept segment", { skip }, async () => {
  const { page, errors, context } = await openEditorPage(harness.browser, url());
  try {
    const canPlay = await page.evaluate(() => document.createElement("video").canPlayType('video/mp4; codecs="avc1.64001e"'));
    if (!canPlay) {
      test.skip("this Chromium cannot play H.264, so the picture cannot keep time");
      return;
    }
    // Keep [0, 1] and [3, 5]; start inside the cut at 1.5 s.
    await press(page, "l", "i", "l", "l", "o", "x", "l", "l", "i", "l", "l", "l", "o", "x");
    await page.evaluate(() => {
      const video = document.getElementById("ed-video");
      video.currentTime = 1.5;
      window.__playedTimes = [];
      video.addEventListener("timeupdate", () => { if (!video.paused) window.__playedTimes.push(video.currentTime); });
    });
    await press(page, "Space");
    assert.equal(await page.textContent("#ed-play"), "Pause");
    // Past 5 s preview pauses and returns to the first kept segment's start.
    await page.waitForFunction(() => document.getElementById("ed-play").textContent === "Play", null, { timeout: 60000 });
    assert.equal(await shownTime(page), 0);
    const played = await page.evaluate(() => window.__playedTimes);
    assert.ok(played.some((t) => t >= 3 && t < 5), `played inside the kept segment: ${played}`);
    assert.ok(!played.some((t) => t > 1.05 && t < 2.95), `the cut region was skipped: ${played}`);
    // Leaving while playing stops; the next opening starts paused.
    await press(page, "Space");
    assert.equal(await page.textContent("#ed-play"), "Pause");
    await page.evaluate(() => window.openEditor(window.__fakeBridge.state.editorClip));
    await waitForLanes(page);
    assert.equal(await page.textContent("#ed-play"), "Play");
    assert.equal(await page.evaluate(() => document.getElementById("ed-video").paused), true);
    // Space with the focus on a button plays or pauses once, not twice.
    await page.click("#ed-play");
    assert.equal(await page.textContent("#ed-play"), "Pause");
    await press(page, "Space");
    assert.equal(await page.textContent("#ed-play"), "Play");
    await page.focus("#ed-cut");
    await press(page, "Space");
    assert.equal(await page.textContent("#ed-play"), "Pause");
    assert.ok(!(await toastTexts(page)).includes("Drag across the timeline first, or press I and O to set a range."));
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test("failure paths: prepare_edit refused, no audio context, a track that cannot be decoded", { skip }, async () => {
  {
    const { page, context } = await openEditorPage(harness.browser, url(), {
      setup: (fake) => fake.reject("prepare_edit", "extracting audio tracks failed: broken stream"),
      waitLanes: false,
    });
    try {
      await waitForToast(page, "extracting audio tracks failed: broken stream");
      await page.waitForFunction(() => document.getElementById("editor").classList.contains("hidden"));
      assert.ok(!(await toastTexts(page)).includes("Loading audio tracks…"));
    } finally {
      await context.close();
    }
  }
  {
    const { page, bridge, context } = await openEditorPage(harness.browser, url(), { noAudioContext: true });
    try {
      // Shown as the lanes were built, before the editor had opened.
      await waitForToast(page, "2 tracks could not be previewed. Trimming and export still work.", 20000, { logged: true });
      // Flat lines: one pixel row across the middle of each lane.
      const heights = await waveColumnHeights(page, 0);
      assert.ok(heights.every((h) => h <= 1 * 2) && heights.some((h) => h > 0));
      await dragSelect(page, 2, 3);
      await press(page, "x");
      assert.equal((await masksOf(page, "cutmask"))[0].length, 1);
      await page.click("#ed-export-open");
      await page.click("#ex-go");
      const [request] = (await bridge.waitForCalls("export_clip")).map((c) => c.request);
      assert.equal(request.segments.length, 2);
      assert.deepEqual(request.tracks.map((t) => [t.name, t.gain, t.muted]), [["Desktop", 1, false], ["Mic", 1, false]]);
    } finally {
      await context.close();
    }
  }
  {
    const { page, context } = await openEditorPage(harness.browser, url(), {
      setup: (fake) => { fake.state.editTracks[1].path = "/editor/edit/missing.wav"; },
    });
    try {
      // Shown as the lanes were built, before the editor had opened.
      await waitForToast(page, "1 track could not be previewed. Trimming and export still work.", 20000, { logged: true });
      assert.ok(meanOver(await waveColumnHeights(page, 0), 0.03, 0.22) > 20);
    } finally {
      await context.close();
    }
  }
});

test("a clip with only the mixed stream, or without a duration in its metadata", { skip }, async () => {
  {
    const { page, bridge, context } = await openEditorPage(harness.browser, url(), {
      setup: (fake) => { fake.state.editTracks = []; },
      waitLanes: false,
    });
    try {
      await page.waitForFunction(() => document.getElementById("ed-quality").textContent !== "");
      assert.equal(await page.locator("#ed-lanes .ed-lane").count(), 0);
      assert.ok(!(await toastTexts(page)).some((t) => t.includes("could not be previewed")));
      await page.click("#ed-export-open");
      await page.click("#ex-go");
      const [call] = await bridge.waitForCalls("export_clip");
      assert.deepEqual(call.request.tracks, []);
    } finally {
      await context.close();
    }
  }
  {
    const { page, context } = await openEditorPage(harness.browser, url(), { clip: { meta: null } });
    try {
      // The fixture's own length, from the video element.
      const text = await page.textContent("#ed-time");
      assert.match(text, /^0:00\.00 \/ 0:08\.\d\d$/);
      await page.click("#ed-export-open");
      assert.match(await page.textContent("#ex-note"), /^8\.\ds of 8\.\ds kept — 1 segment$/);
    } finally {
      await context.close();
    }
  }
});

test("an uncaught page error while the editor is shown is reported", { skip }, async () => {
  const { page, context } = await openEditorPage(harness.browser, url());
  try {
    await page.evaluate(() => setTimeout(() => { throw new Error("boom"); }, 0));
    await waitForToast(page, "Editor error: boom");
    await page.evaluate(() => { Promise.reject(new Error("lost promise")); });
    await waitForToast(page, "Editor error: lost promise");
  } finally {
    await context.close();
  }
});
