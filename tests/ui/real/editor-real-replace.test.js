"use strict";
// The clip editor against the real program (loopback test bridge): replacing
// the original puts the old clip in the trash, from where restore_clip brings
// it back; without an audio context the editor still opens, edits and exports.
const path = require("node:path");
const test = require("node:test");
const assert = require("node:assert/strict");
const { waitForLanes, waitForToast, press } = require("../pages/editor-support");
const { synthClip, copyClip, duration, audioNames, openMainPage, openEditorOn, useRealEditorHarness } = require("./editor-real-support");

const harness = useRealEditorHarness(test);
const { skip } = harness;

// One recorded clip for the file; each test edits a copy of its own.
let recorded = null;
function clipToEdit(name) {
  if (!recorded) recorded = synthClip(harness.app.clipDir);
  return copyClip(recorded, name);
}

test("replacing the original moves it to the trash and restore brings it back", { skip }, async () => {
  const source = clipToEdit("To replace");
  const name = path.basename(source, ".mp4");
  const originalDuration = duration(source);
  const { page, errors, context } = await openMainPage(harness.browser, harness.app);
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
    await waitForToast(page, `Replaced “${name}”`, 180000, { logged: true });
    assert.ok(Math.abs(duration(source) - (clip.meta.duration_secs - 2)) < 0.2, `the edit took the original's place (${duration(source)})`);
    assert.equal(audioNames(source).length, 1, "the tracks are mixed into one stream");
    const trash = (await harness.app.invoke("list_trash")).value;
    const entry = trash.find((t) => t.name === name);
    assert.ok(entry, `the original is in the trash: ${JSON.stringify(trash.map((t) => t.name))}`);
    assert.ok(Math.abs(duration(entry.path) - originalDuration) < 0.05);

    // Undo from the library restores by the trash entry's name.
    const restored = await page.evaluate((n) => invoke("restore_clip", { name: n }), name);
    assert.equal(restored, path.join(harness.app.clipDir, `${name} (2).mp4`));
    assert.ok(Math.abs(duration(restored) - originalDuration) < 0.05);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test("without an audio context the editor still opens, edits and exports", { skip }, async () => {
  const source = clipToEdit("No audio output");
  const beforeLoad = (page) => page.addInitScript(() => {
    window.AudioContext = function AudioContext() {
      throw new Error("no audio output device");
    };
    window.webkitAudioContext = window.AudioContext;
  });
  const { page, context } = await openMainPage(harness.browser, harness.app, { beforeLoad });
  try {
    const clip = await openEditorOn(page, source);
    await waitForLanes(page);
    // Shown as the lanes were built, before they were drawn.
    await waitForToast(page, "2 tracks could not be previewed. Trimming and export still work.", 20000, { logged: true });
    await press(page, "l", "l", "l", "l", "i", ...Array(Math.ceil(clip.meta.duration_secs - 4) + 1).fill("l"), "o", "x");
    await page.click("#ed-export-open");
    await page.fill("#ex-name", "silent-machine");
    await page.check('input[name="ex-dest"][value="copy"]');
    await page.click("#ex-go");
    await waitForToast(page, "Saved “silent-machine.mp4”", 180000, { logged: true });
    assert.ok(Math.abs(duration(path.join(harness.app.clipDir, "silent-machine.mp4")) - 4) < 0.15);
  } finally {
    await context.close();
  }
});
