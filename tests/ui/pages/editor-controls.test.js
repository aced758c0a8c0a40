"use strict";
// The clip editor's controls in Chromium against the fake bridge: the history
// of 60 steps, zoom and scroll of the time line, and the lane controls (mute,
// solo, the fader and its readout) that change only the sound.
const test = require("node:test");
const assert = require("node:assert/strict");
const { usePagesHarness } = require("../support/browser");
const { openEditorPage, dragSelect, masksOf, waitForToast, press, BADGE_PAUSE_MS } = require("./editor-support");

const harness = usePagesHarness(test);
const { skip } = harness;
const url = () => harness.server.url + "index.html";

test("history holds 60 steps and a new edit empties redo", { skip }, async () => {
  const { page, context } = await openEditorPage(harness.browser, url());
  try {
    await dragSelect(page, 1, 2);
    // 61 one-track cuts (the selection stays after each), then 60 undos: the
    // bulk goes through the DOM's own click and key events to keep it quick.
    await page.evaluate(() => {
      const laneCut = document.querySelector('[aria-label="Silence the selected range on Desktop only"]');
      for (let i = 0; i < 61; i += 1) laneCut.click();
    });
    await press(page, "Control+z");
    await page.evaluate(() => {
      for (let i = 0; i < 59; i += 1) {
        document.body.dispatchEvent(new KeyboardEvent("keydown", { key: "z", ctrlKey: true, bubbles: true, cancelable: true }));
      }
    });
    assert.equal(await page.isDisabled("#ed-undo"), true);
    // The first of the 61 edits can no longer be undone.
    assert.deepEqual(await masksOf(page, "audiomask"), [[[12.5, 12.5]], []]);
    assert.equal(await page.isDisabled("#ed-redo"), false);
    await dragSelect(page, 5, 6);
    await press(page, "x");
    assert.equal(await page.isDisabled("#ed-redo"), true);
  } finally {
    await context.close();
  }
});

test("zoom stays within 1 to 40 and the view follows it", { skip }, async () => {
  const { page, errors, context } = await openEditorPage(harness.browser, url());
  try {
    assert.equal(await page.getAttribute("#ed-scrollbar", "class"), "ed-scrollbar idle");
    await press(page, "l", "l", "l", "l", "+");
    assert.equal(await page.textContent("#ed-zoom-readout"), "0:05 visible");
    assert.equal(await page.getAttribute("#ed-scrollbar", "class"), "ed-scrollbar");
    const fineTicks = await page.$$eval("#ed-ruler .ed-tick span", (n) => n.map((s) => s.textContent));
    assert.ok(fineTicks.every((t) => /^\d+:\d\d(\.\d\d)?$/.test(t)));
    // The playhead (4 s, at the middle) keeps its pixel.
    const head = await page.locator("#ed-playhead").boundingBox();
    const ruler = await page.locator("#ed-ruler").boundingBox();
    assert.ok(Math.abs(head.x - (ruler.x + ruler.width / 2)) < 3);
    for (let i = 0; i < 20; i += 1) await press(page, "=");
    assert.equal(await page.inputValue("#ed-zoom"), "40");
    assert.equal(await page.textContent("#ed-zoom-readout"), "0:00 visible");
    for (let i = 0; i < 20; i += 1) await press(page, "-");
    assert.equal(await page.inputValue("#ed-zoom"), "1");
    assert.equal(await page.textContent("#ed-zoom-readout"), "Fit");

    await page.click("#ed-zoom-sel");
    await waitForToast(page, "Select a range first.");
    await dragSelect(page, 6, 7);
    await page.click("#ed-zoom-sel");
    assert.equal(await page.textContent("#ed-zoom-readout"), "0:01 visible");
    const sel = await page.locator("#ed-sel").boundingBox();
    assert.ok(Math.abs(sel.width - ruler.width / 1.2) < 4, `selection fills the view (${sel.width})`);
    await page.click("#ed-zoom-fit");
    assert.equal(await page.textContent("#ed-zoom-readout"), "Fit");

    // Ctrl+wheel zooms at the pointer; a plain wheel scrolls the zoomed view.
    const wave = await page.locator("#ed-lanes .ed-wave").first().boundingBox();
    await page.mouse.move(wave.x + wave.width / 4, wave.y + 10);
    await page.keyboard.down("Control");
    await page.mouse.wheel(0, -100);
    await page.keyboard.up("Control");
    await page.waitForFunction(() => document.getElementById("ed-zoom-readout").textContent === "0:06 visible");
    const thumbBefore = await page.locator("#ed-scrollthumb").boundingBox();
    await page.mouse.wheel(0, 200);
    await page.waitForFunction((x) => document.getElementById("ed-scrollthumb").getBoundingClientRect().x > x + 1, thumbBefore.x);
    await press(page, "0");
    assert.equal(await page.textContent("#ed-zoom-readout"), "Fit");
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test("mute, solo and the fader change only the sound, never the history", { skip }, async () => {
  const { page, bridge, context } = await openEditorPage(harness.browser, url(), { pausedClock: true });
  try {
    const readout = (lane) => page.textContent(`.ed-lane[data-src="${lane}"] .ed-db`);
    const fader = (lane) => page.locator(`.ed-lane[data-src="${lane}"] input`);
    await fader("Desktop").focus();
    await press(page, "End");
    assert.equal(await readout("Desktop"), "+18.0");
    assert.equal(await page.getAttribute('.ed-lane[data-src="Desktop"] .ed-db', "class"), "ed-db boosted");
    await press(page, "Home");
    assert.equal(await readout("Desktop"), "off");
    await fader("Desktop").dblclick();
    assert.equal(await readout("Desktop"), "0.0");
    await fader("Mic").focus();
    await press(page, "ArrowLeft", "ArrowLeft", "ArrowLeft", "ArrowLeft", "ArrowLeft", "ArrowLeft", "ArrowLeft", "ArrowLeft", "ArrowLeft", "ArrowLeft", "ArrowLeft", "ArrowLeft", "ArrowLeft");
    assert.equal(await readout("Mic"), "-6.5");

    const mute = page.locator('[aria-label="Mute Mic"]');
    await mute.click();
    assert.equal(await mute.getAttribute("aria-pressed"), "true");
    assert.match(await mute.getAttribute("class"), /\bon\b/);
    const solo = page.locator('[aria-label="Solo Desktop"]');
    await solo.click();
    assert.equal(await solo.getAttribute("aria-pressed"), "true");
    await solo.click();
    assert.equal(await solo.getAttribute("aria-pressed"), "false");
    assert.equal(await page.isDisabled("#ed-undo"), true);

    // A burst of fader moves asks the core once it pauses, not per step: the
    // page waits 200 ms of its own time after the last step. Page time stands
    // still between the steps, however long the machine takes over them.
    const asked = async () => (await bridge.calls("would_stream_copy")).length;
    await page.clock.runFor(BADGE_PAUSE_MS);
    const before = await asked();
    await fader("Mic").focus();
    for (let i = 0; i < 6; i += 1) {
      await press(page, "ArrowRight", "ArrowRight");
      await page.clock.runFor(BADGE_PAUSE_MS - 50);
    }
    assert.equal(await asked(), before, "no question while the steps come closer than the pause");
    await page.clock.runFor(49);
    assert.equal(await asked(), before, "nor before the pause has passed");
    await page.clock.runFor(1);
    assert.equal(await asked(), before + 1, "one question once it has");
    await page.clock.runFor(10 * BADGE_PAUSE_MS);
    assert.equal(await asked(), before + 1, "and no more after it");

    // Leaving with only volume, mute and solo changes asks nothing.
    await page.focus("#ed-play");
    await press(page, "Escape");
    await page.waitForFunction(() => document.getElementById("editor").classList.contains("hidden"));
    assert.equal(await page.isVisible("#confirm"), false);
  } finally {
    await context.close();
  }
});
