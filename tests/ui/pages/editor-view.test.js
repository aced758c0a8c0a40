"use strict";
// The clip editor in Chromium against the fake bridge: opening on the fixture
// clip (two tracks extracted as WAVs), waveforms from the decoded audio,
// selection, cuts, one-track silence, history, zoom, the lane controls, the
// discard guard, preview and the failure paths.
const test = require("node:test");
const assert = require("node:assert/strict");
const { saveScreenshot, usePagesHarness } = require("../support/browser");
const { openEditorPage, shownTime, dragSelect, waveColumnHeights, meanOver, masksOf, waitForToast, press } = require("./editor-support");

const harness = usePagesHarness(test);
const { skip } = harness;
const url = () => harness.server.url + "index.html";

test("opens with one lane per track and waveforms drawn from the decoded audio", { skip }, async () => {
  const { page, bridge, errors, context } = await openEditorPage(harness.browser, url());
  try {
    assert.equal(await page.isVisible("#editor"), true);
    assert.equal(await page.textContent("#ed-name"), "round");
    assert.deepEqual(await bridge.calls("prepare_edit"), [{ path: "/editor/clips/round.mp4" }]);
    const lanes = await page.$$eval("#ed-lanes .ed-lane", (nodes) => nodes.map((n) => ({
      src: n.dataset.src,
      name: n.querySelector(".ed-lane-name").textContent,
      labels: [...n.querySelectorAll("button, input")].map((b) => b.getAttribute("aria-label")),
      pressed: [...n.querySelectorAll("button[aria-pressed]")].map((b) => b.getAttribute("aria-pressed")),
      readout: n.querySelector(".ed-db").textContent,
      fader: n.querySelector("input").title,
    })));
    assert.deepEqual(lanes, [
      { src: "Desktop", name: "Desktop", labels: ["Mute Desktop", "Solo Desktop", "Silence the selected range on Desktop only", "Desktop volume"], pressed: ["false", "false"], readout: "0.0", fader: "Desktop volume" },
      { src: "Mic", name: "Mic", labels: ["Mute Mic", "Solo Mic", "Silence the selected range on Mic only", "Mic volume"], pressed: ["false", "false"], readout: "0.0", fader: "Mic volume" },
    ]);

    // The fixture's Desktop track is loud for 2 s, then quiet; its Mic is
    // silent but for a tone from 3 s to 5 s.
    const desktop = await waveColumnHeights(page, 0);
    const mic = await waveColumnHeights(page, 1);
    const loud = meanOver(desktop, 0.03, 0.22);
    const quiet = meanOver(desktop, 0.3, 0.97);
    assert.ok(loud > 30 && loud > 4 * quiet, `desktop ${loud} vs ${quiet}`);
    assert.ok(meanOver(mic, 0.02, 0.35) <= 2, `mic before its tone ${meanOver(mic, 0.02, 0.35)}`);
    assert.ok(meanOver(mic, 0.4, 0.6) > 20, `mic tone ${meanOver(mic, 0.4, 0.6)}`);
    assert.ok(meanOver(mic, 0.66, 0.98) <= 2);
    // The lane's tint colours its waveform (the Mic tint differs from the desktop one).
    const tints = await page.$$eval("#ed-lanes .ed-lane", (nodes) => nodes.map((n) => getComputedStyle(n).getPropertyValue("--src").trim()));
    assert.notEqual(tints[0], tints[1]);

    // One kept segment from 0: the badge says lossless.
    await page.waitForFunction(() => document.getElementById("ed-quality").textContent === "Lossless instant");
    assert.equal(await page.getAttribute("#ed-quality", "class"), "ed-badge instant");
    assert.equal(await page.textContent("#ed-time"), "0:00.00 / 0:08.00");
    assert.equal(await page.textContent("#ed-zoom-readout"), "Fit");
    assert.equal(await page.isDisabled("#ed-undo"), true);
    assert.equal(await page.isDisabled("#ed-redo"), true);
    const ticks = await page.$$eval("#ed-ruler .ed-tick span", (n) => n.map((s) => s.textContent));
    assert.deepEqual(ticks.slice(0, 3), ["0:00", "0:01", "0:02"]);
    // The main window's own keys stand down: "/" does not reach the search.
    await press(page, "/");
    assert.notEqual(await page.evaluate(() => document.activeElement && document.activeElement.id), "search");
    // Opaque: the head and the lanes look the same whatever lies under the editor.
    const layer = async () => Buffer.concat([
      await page.locator("#editor .ed-head").screenshot(), await page.locator("#ed-lanes").screenshot()]);
    const over = await layer();
    await page.evaluate(() => document.querySelectorAll(".app, .chrome-title").forEach((el) => { el.style.visibility = "hidden"; }));
    const alone = await layer();
    await page.evaluate(() => document.querySelectorAll(".app, .chrome-title").forEach((el) => { el.style.visibility = ""; }));
    assert.ok(over.equals(alone), "the Library shows through the editor");
    assert.deepEqual(errors, []);
    await saveScreenshot(page, "editor-open-1280x800");
    await page.setViewportSize({ width: 820, height: 600 });
    await page.waitForTimeout(200); // the resize redraw runs on the next frames
    await saveScreenshot(page, "editor-open-820x600");
  } finally {
    await context.close();
  }
});

test("a drag selects, X cuts it out of every lane, and history undoes and redoes", { skip }, async () => {
  const { page, bridge, errors, context } = await openEditorPage(harness.browser, url());
  try {
    await dragSelect(page, 2, 4);
    assert.equal(await page.isVisible("#ed-sel"), true);
    const sel = await page.locator("#ed-sel").boundingBox();
    const ruler = await page.locator("#ed-ruler").boundingBox();
    assert.ok(Math.abs(sel.x - (ruler.x + ruler.width / 4)) < 3, `selection starts at 2 s (${sel.x})`);
    assert.ok(Math.abs(sel.width - ruler.width / 4) < 4, `selection spans 2 s (${sel.width})`);
    assert.ok(Math.abs((await shownTime(page)) - 4) < 0.05, "the drag seeks to the pointer");
    await saveScreenshot(page, "editor-selection-1280x800");
    await page.setViewportSize({ width: 820, height: 600 });
    await page.waitForTimeout(200);
    await saveScreenshot(page, "editor-selection-820x600");
    await page.setViewportSize({ width: 1280, height: 800 });

    const badgeCalls = (await bridge.calls("would_stream_copy")).length;
    await press(page, "x");
    assert.equal(await page.isVisible("#ed-sel"), false);
    const masks = await masksOf(page, "cutmask");
    assert.equal(masks.length, 2);
    for (const lane of masks) {
      assert.equal(lane.length, 1);
      assert.ok(Math.abs(lane[0][0] - 25) < 0.5 && Math.abs(lane[0][1] - 25) < 0.5, JSON.stringify(lane));
    }
    await page.waitForFunction(() => document.getElementById("ed-quality").textContent === "Re-encode");
    assert.equal(await page.getAttribute("#ed-quality", "class"), "ed-badge");
    assert.ok((await bridge.calls("would_stream_copy")).length > badgeCalls);
    assert.equal(await page.isDisabled("#ed-undo"), false);

    await press(page, "Control+z");
    assert.deepEqual(await masksOf(page, "cutmask"), [[], []]);
    assert.equal(await page.isDisabled("#ed-undo"), true);
    assert.equal(await page.isDisabled("#ed-redo"), false);
    await press(page, "Control+Shift+Z");
    assert.equal((await masksOf(page, "cutmask"))[0].length, 1);
    await press(page, "Control+z", "Control+y");
    assert.equal((await masksOf(page, "cutmask"))[1].length, 1);
    await page.click("#ed-undo");
    await page.click("#ed-redo");
    assert.equal((await masksOf(page, "cutmask"))[0].length, 1);

    // A click (a drag under 0.05 s) only seeks and leaves no selection.
    await dragSelect(page, 6, 6.01);
    assert.equal(await page.isVisible("#ed-sel"), false);
    assert.ok(Math.abs((await shownTime(page)) - 6) < 0.05);
    await page.click("#ed-cut");
    await waitForToast(page, "Drag across the timeline first, or press I and O to set a range.");

    // Reset brings back one segment (and is itself undoable).
    await page.click("#ed-reset");
    assert.deepEqual(await masksOf(page, "cutmask"), [[], []]);
    await press(page, "Control+z");
    assert.equal((await masksOf(page, "cutmask"))[0].length, 1);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test("marks by key stay ordered, a lane cut silences one track, and cutting everything warns", { skip }, async () => {
  const { page, errors, context } = await openEditorPage(harness.browser, url());
  try {
    // I at 3 s, O at 1 s: the pair swaps instead of one mark clearing the other.
    await press(page, "l", "l", "l", "i");
    assert.equal(await shownTime(page), 3);
    await press(page, "j", "j", "o");
    assert.equal(await shownTime(page), 1);
    const sel = await page.locator("#ed-sel").boundingBox();
    const ruler = await page.locator("#ed-ruler").boundingBox();
    assert.ok(Math.abs(sel.x - (ruler.x + ruler.width / 8)) < 3 && Math.abs(sel.width - ruler.width / 4) < 4);
    // Frame steps at the clip's 10 fps.
    await press(page, ".", ".");
    assert.equal(await shownTime(page), 1.2);
    await press(page, ",");
    assert.equal(await shownTime(page), 1.1);

    await page.click('[aria-label="Silence the selected range on Mic only"]');
    await waitForToast(page, "Mic silenced for that range");
    assert.deepEqual(await masksOf(page, "audiomask"), [[], [[12.5, 25]]]);
    assert.deepEqual(await masksOf(page, "cutmask"), [[], []]);
    assert.equal(await page.isVisible("#ed-sel"), true, "the selection stays after a lane cut");
    // A second, overlapping range merges with the first.
    await press(page, "l", "l", "l", "o");
    await page.click('[aria-label="Silence the selected range on Mic only"]');
    assert.deepEqual(await masksOf(page, "audiomask"), [[], [[12.5, 38.8]]]);  // 1 s to 4.1 s

    // Cutting all of the kept time.
    await press(page, "0");
    await page.evaluate(() => { document.getElementById("ed-video").currentTime = 0; });
    await press(page, "i");
    await press(page, ...Array(9).fill("l"), "o", "x");
    await waitForToast(page, "Everything is cut — nothing left to export. Ctrl+Z to undo.");
    assert.deepEqual(await masksOf(page, "cutmask"), [[[0, 100]], [[0, 100]]]);
    await press(page, "Control+z");
    assert.deepEqual(await masksOf(page, "cutmask"), [[], []]);

    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test("leaving after an edit asks first; leaving lets go of the clip", { skip }, async () => {
  const { page, context } = await openEditorPage(harness.browser, url());
  try {
    await dragSelect(page, 1, 2);
    await press(page, "x");
    await press(page, "Escape");
    await page.waitForSelector("#confirm:not(.hidden)");
    assert.equal(await page.textContent("#confirm-title"), "Discard your edits?");
    assert.equal(await page.textContent("#confirm-yes"), "Discard edits");
    await page.click("#confirm-no");
    await page.waitForSelector("#confirm", { state: "hidden" });
    assert.equal(await page.isVisible("#editor"), true);
    await page.click("#ed-back");
    await page.waitForSelector("#confirm:not(.hidden)");
    await page.click("#confirm-yes");
    await page.waitForFunction(() => document.getElementById("editor").classList.contains("hidden"));
    assert.equal(await page.getAttribute("#ed-video", "src"), null);
    assert.equal(await page.isVisible("#ed-export"), false);
  } finally {
    await context.close();
  }
});
