"use strict";
// The editor's export in Chromium against the fake bridge: the request the
// page sends for a table of edits, the export sheet's texts and choices, its
// progress and outcomes, and the quality badge.
const test = require("node:test");
const assert = require("node:assert/strict");
const { saveScreenshot, usePagesHarness } = require("../support/browser");
const { openEditorPage, dragSelect, toastTexts, waitForToast, press } = require("./editor-support");

const harness = usePagesHarness(test);
const { skip } = harness;
const url = () => harness.server.url + "index.html";
test("the export sheet: its texts, its choices that carry over, Escape and Cancel", { skip }, async () => {
  const { page, bridge, errors, context } = await openEditorPage(harness.browser, url());
  try {
    await dragSelect(page, 6, 8);
    await press(page, "x");
    await page.click("#ed-export-open");
    assert.equal(await page.isVisible("#ed-export"), true);
    assert.equal(await page.getAttribute("#ed-export", "aria-label"), "Export clip");
    assert.equal(await page.textContent("#ed-export h3"), "Export");
    assert.equal(await page.inputValue("#ex-name"), "round edit");
    assert.equal(await page.evaluate(() => {
      const el = document.activeElement;
      return el.id === "ex-name" && el.selectionStart === 0 && el.selectionEnd === el.value.length;
    }), true);
    assert.equal(await page.textContent("#ex-note"), "6.0s of 8.0s kept — 1 segment");
    assert.equal(await page.textContent("#ex-dest"), "Writes “round edit.mp4” into /home/user/Videos/Brivet. The original is untouched.");
    await page.fill("#ex-name", "best/of");
    assert.equal(await page.textContent("#ex-dest"), "Writes “bestof.mp4” into /home/user/Videos/Brivet. The original is untouched.");
    await page.fill("#ex-name", "");
    assert.equal(await page.textContent("#ex-dest"), "Writes “round edit.mp4” into /home/user/Videos/Brivet. The original is untouched.");
    assert.deepEqual(await page.$$eval("#ex-sizes .ed-chip", (n) => n.map((c) => [c.textContent, c.classList.contains("active")])),
      [["None", true], ["10 MBDiscord", false], ["25 MBEmail", false], ["500 MBNitro", false]]);
    await page.check('input[name="ex-dest"][value="replace"]');
    assert.equal(await page.textContent("#ex-dest"), "Replaces “round”. The original moves to Recently deleted, so you can undo it.");
    assert.equal(await page.isDisabled("#ex-name"), true);
    await page.click('#ex-sizes [data-mb="10"]');
    await saveScreenshot(page, "editor-export-1280x800");
    await page.setViewportSize({ width: 820, height: 600 });
    await saveScreenshot(page, "editor-export-820x600");
    await page.setViewportSize({ width: 1280, height: 800 });

    // While the sheet is open only Escape counts, from the name field too.
    await page.check('input[name="ex-dest"][value="copy"]');
    await page.focus("#ex-name");
    await press(page, "x", "Escape");
    assert.equal(await page.isVisible("#ed-export"), false);
    assert.equal(await page.isVisible("#editor"), true);
    await page.click("#ed-export-open");
    await page.focus("#ex-cancel");
    await press(page, "x");
    assert.equal(await page.isVisible("#ed-export"), true);
    await page.click("#ex-cancel");
    assert.equal(await page.isVisible("#ed-export"), false);

    // The three choices carry over to the next editing, of any clip.
    await page.click("#ed-export-open");
    await page.check('input[name="ex-dest"][value="replace"]');
    await page.check('input[name="ex-audio"][value="keep"]');
    await page.click("#ex-cancel");
    await page.evaluate(() => window.openEditor({ ...window.__fakeBridge.state.editorClip, name: "other", path: "/editor/clips/round.mp4" }));
    await page.waitForFunction(() => document.getElementById("ed-name").textContent === "other");
    await page.click("#ed-export-open");
    assert.equal(await page.isChecked('input[name="ex-dest"][value="replace"]'), true);
    assert.equal(await page.isChecked('input[name="ex-audio"][value="keep"]'), true);
    assert.equal(await page.getAttribute('#ex-sizes [data-mb="10"]', "class"), "ed-chip active");
    assert.equal(await page.textContent("#ex-dest"), "Replaces “other”. The original moves to Recently deleted, so you can undo it.");
    assert.equal((await bridge.calls("export_clip")).length, 0);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test("exporting: progress while it runs, the name the core used, failures keep the sheet", { skip }, async () => {
  const { page, bridge, context } = await openEditorPage(harness.browser, url());
  try {
    // The export answers only when the test lets it.
    await page.evaluate(() => {
      const held = window.__fakeBridge.state.heldExport = {};
      window.__fakeBridge.define({
        export_clip: () => new Promise((resolve) => { held.release = () => resolve("/home/user/Videos/Brivet/round edit (2).mp4"); }),
      });
    });
    const lists = (await bridge.calls("list_clips")).length;
    await page.click("#ed-export-open");
    // Read in the task of the press itself: a busy machine may let a second
    // go by before a separate read.
    const first = await page.evaluate(() => {
      const go = document.getElementById("ex-go");
      go.click();
      return go.textContent;
    });
    assert.equal(first, "Exporting… 0s");
    assert.equal(await page.isDisabled("#ex-go"), true);
    assert.equal(await page.isDisabled("#ex-cancel"), true);
    assert.equal(await page.isVisible("#ex-progress"), true);
    await page.waitForFunction(() => /^Exporting… [1-9]\d*s$/.test(document.getElementById("ex-go").textContent), null, { timeout: 30000 });
    await press(page, "Escape");
    assert.equal(await page.isVisible("#ed-export"), true, "Escape does nothing while exporting");
    await page.evaluate(() => window.__fakeBridge.state.heldExport.release());
    await waitForToast(page, "Saved “round edit (2).mp4”");
    assert.equal(await page.isVisible("#ed-export"), false);
    assert.equal(await page.textContent("#ex-go"), "Export");
    assert.equal(await page.isVisible("#ex-progress"), false);
    assert.equal(await page.isVisible("#editor"), true, "the editor stays open with its edits");
    await page.waitForFunction((n) => window.__fakeBridge.callsOf("list_clips").length > n, lists);

    await bridge.reject("export_clip", "export failed: Conversion failed!");
    await page.click("#ed-export-open");
    await page.click("#ex-go");
    await waitForToast(page, "export failed: Conversion failed!");
    assert.equal(await page.isVisible("#ed-export"), true);
    assert.equal(await page.isDisabled("#ex-go"), false);
    assert.equal(await page.textContent("#ex-go"), "Export");

    // Replacing reads "Replaced “{clip name}”".
    await bridge.page.evaluate(() => window.__fakeBridge.define({ export_clip: (args) => args.request.source }));
    await page.check('input[name="ex-dest"][value="replace"]');
    await page.click("#ex-go");
    await waitForToast(page, "Replaced “round”");
  } finally {
    await context.close();
  }
});

test("with everything cut there is nothing to export", { skip }, async () => {
  const { page, bridge, context } = await openEditorPage(harness.browser, url());
  try {
    await press(page, "i", ...Array(9).fill("l"), "o", "x");
    await page.click("#ed-export-open");
    assert.equal(await page.textContent("#ex-note"), "0.0s of 8.0s kept — 0 segments");
    await page.click("#ex-go");
    await waitForToast(page, "Nothing to export — everything is cut.");
    assert.equal((await bridge.calls("export_clip")).length, 0);
  } finally {
    await context.close();
  }
});

test("the quality badge follows the edit and empties when the core cannot answer", { skip }, async () => {
  const { page, bridge, context } = await openEditorPage(harness.browser, url());
  try {
    await page.waitForFunction(() => document.getElementById("ed-quality").textContent === "Lossless instant");
    // Cutting the first 2 s keeps one segment starting on a key frame.
    await press(page, "i", "l", "l", "o", "x");
    await page.waitForFunction(() => window.__fakeBridge.callsOf("would_stream_copy").some((a) => a.request.segments[0].start === 2));
    assert.equal(await page.textContent("#ed-quality"), "Lossless instant");
    const asked = await bridge.calls("would_stream_copy");
    const last = asked[asked.length - 1].request;
    assert.equal(last.output, "out.mp4");
    assert.deepEqual(last.segments, [{ start: 2, end: 8 }]);
    // 2.5 s is no key frame.
    await press(page, ".", ".", ".", ".", ".", "i", "l", "o", "x");
    await page.waitForFunction(() => document.getElementById("ed-quality").textContent === "Re-encode");
    await bridge.reject("would_stream_copy", "invalid args `request` for command `would_stream_copy`: bad");
    await press(page, "Control+z");
    await page.waitForFunction(() => document.getElementById("ed-quality").textContent === "");
    assert.equal(await page.getAttribute("#ed-quality", "class"), "ed-badge");
    assert.ok(!(await toastTexts(page)).some((t) => t.includes("would_stream_copy")));
  } finally {
    await context.close();
  }
});
