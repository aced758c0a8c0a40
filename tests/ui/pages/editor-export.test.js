"use strict";
// The editor's export in Chromium against the fake bridge: the request the
// page sends for a table of edits, the export sheet's texts and choices, its
// progress and outcomes, and the quality badge.
const test = require("node:test");
const assert = require("node:assert/strict");
const { saveScreenshot, usePagesHarness } = require("../support/browser");
const { openEditorPage, dragSelect, toastTexts, recordToasts, toastLog, waitForToast, press } = require("./editor-support");

const harness = usePagesHarness(test);
const { skip } = harness;
const url = () => harness.server.url + "index.html";
const SOURCE = "/editor/clips/round.mp4";
const round3 = (v) => Math.round(v * 1000) / 1000;
const roundRanges = (list) => list.map((r) => ({ start: round3(r.start), end: round3(r.end) }));

function track(index, name, gain, muted, mutedSegments = []) {
  return { index, name, gain, muted, mutedSegments };
}

async function fader(page, lane, ...keys) {
  await page.locator(`.ed-lane[data-src="${lane}"] input`).focus();
  await press(page, ...keys);
  await page.focus("#ed-play");
}

// Each case edits through the page as a user would, makes its choices in the
// sheet and exports; `request` is what export_clip must receive (gains and
// times compared to three decimals unless `check` looks closer).
const CASES = [
  {
    name: "no edits, the sheet's defaults",
    edit: async () => {},
    sheet: async () => {},
    request: {
      source: SOURCE, segments: [{ start: 0, end: 8 }],
      tracks: [track(0, "Desktop", 1, false), track(1, "Mic", 1, false)],
      mixDown: true, targetSizeMb: null, output: "round edit.mp4", replaceOriginal: false,
    },
  },
  {
    name: "two cuts by key, Mic muted, separate tracks, 25 MB, a name with folder parts",
    edit: async (page) => {
      await press(page, "l", "l", "i", "l", "l", "o", "x", "l", "l", "i", "l", "o", "x");
      await page.click('[aria-label="Mute Mic"]');
    },
    sheet: async (page) => {
      await page.fill("#ex-name", "../../etc/highlight.mp4");
      await page.check('input[name="ex-audio"][value="keep"]');
      await page.click('#ex-sizes [data-mb="25"]');
    },
    request: {
      source: SOURCE, segments: [{ start: 0, end: 2 }, { start: 4, end: 6 }, { start: 7, end: 8 }],
      tracks: [track(0, "Desktop", 1, false), track(1, "Mic", 0, true)],
      mixDown: false, targetSizeMb: 25, output: "....etchighlight.mp4", replaceOriginal: false,
    },
  },
  {
    name: "a range silenced on Desktop only, the Mic at the off detent, 10 MB",
    edit: async (page) => {
      await dragSelect(page, 1, 3);
      await page.click('[aria-label="Silence the selected range on Desktop only"]');
      await fader(page, "Mic", "Home");
    },
    sheet: async (page) => {
      await page.fill("#ex-name", "  quiet take  ");
      await page.click('#ex-sizes [data-mb="10"]');
    },
    request: {
      source: SOURCE, segments: [{ start: 0, end: 8 }],
      tracks: [track(0, "Desktop", 1, false, [{ start: 1, end: 3 }]), track(1, "Mic", 0, true)],
      mixDown: true, targetSizeMb: 10, output: "quiet take.mp4", replaceOriginal: false,
    },
  },
  {
    name: "Mic soloed, Desktop boosted, replacing the original",
    edit: async (page) => {
      await fader(page, "Desktop", ...Array(6).fill("ArrowRight"));
      await page.click('[aria-label="Solo Mic"]');
    },
    sheet: async (page) => {
      await page.check('input[name="ex-dest"][value="replace"]');
      assert.equal(await page.isDisabled("#ex-name"), true);
      await page.click('#ex-sizes [data-mb="500"]');
    },
    request: {
      source: SOURCE, segments: [{ start: 0, end: 8 }],
      tracks: [track(0, "Desktop", 0, true), track(1, "Mic", 1, false)],
      mixDown: true, targetSizeMb: 500, output: "round.mp4", replaceOriginal: true,
    },
  },
];

test("the request export_clip receives, for a table of edits", { skip }, async () => {
  for (const c of CASES) {
    const { page, bridge, errors, context } = await openEditorPage(harness.browser, url());
    try {
      await c.edit(page);
      await page.click("#ed-export-open");
      await c.sheet(page);
      await page.click("#ex-go");
      const [call] = await bridge.waitForCalls("export_clip");
      const request = call.request;
      assert.deepEqual(Object.keys(request), ["source", "segments", "tracks", "mixDown", "targetSizeMb", "output", "replaceOriginal"], c.name);
      for (const t of request.tracks) assert.deepEqual(Object.keys(t), ["index", "name", "gain", "muted", "mutedSegments"], c.name);
      const shown = {
        ...request,
        segments: roundRanges(request.segments),
        tracks: request.tracks.map((t) => ({ ...t, gain: round3(t.gain), mutedSegments: roundRanges(t.mutedSegments) })),
      };
      assert.deepEqual(shown, c.request, c.name);
      assert.deepEqual(errors, [], c.name);
    } finally {
      await context.close();
    }
  }
});

test("boosted tracks that would clip the mix are pulled down together, and only when mixing", { skip }, async () => {
  const { page, bridge, context } = await openEditorPage(harness.browser, url());
  try {
    await recordToasts(page);
    // +6 dB on both: the loud Desktop (peak about 0.9) alone passes 0.99.
    await fader(page, "Desktop", ...Array(12).fill("ArrowRight"));
    await fader(page, "Mic", ...Array(12).fill("ArrowRight"));
    await page.click("#ed-export-open");
    await page.click("#ex-go");
    const [mixed] = (await bridge.waitForCalls("export_clip")).map((c) => c.request);
    const boost = Math.pow(10, 6 / 20);
    const factor = mixed.tracks[0].gain / boost;
    assert.ok(factor > 0.2 && factor < 0.9, `factor ${factor}`);
    assert.ok(Math.abs(mixed.tracks[1].gain / boost - factor) < 1e-9, "one factor for every track");
    await waitForToast(page, `Mix pulled down ${Math.abs(20 * Math.log10(factor)).toFixed(1)} dB so the boost does not clip`);

    await page.waitForSelector("#ed-export", { state: "hidden" });
    const pulledToasts = async () => (await toastLog(page)).filter((t) => t.startsWith("Mix pulled down")).length;
    const pulled = await pulledToasts();
    await page.click("#ed-export-open");
    await page.check('input[name="ex-audio"][value="keep"]');
    await page.click("#ex-go");
    const [, separate] = (await bridge.waitForCalls("export_clip", 2)).map((c) => c.request);
    assert.deepEqual(separate.tracks.map((t) => round3(t.gain)), [round3(boost), round3(boost)]);
    assert.equal(separate.mixDown, false);
    await page.waitForSelector("#ed-export", { state: "hidden" });
    // The badge's own build for "keep" has run too, and showed no notice.
    await page.waitForFunction(() => window.__fakeBridge.callsOf("would_stream_copy").some((a) => a.request.mixDown === false));
    assert.equal(await pulledToasts(), pulled);
  } finally {
    await context.close();
  }
});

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
  const { page, bridge, context } = await openEditorPage(harness.browser, url(), {
    setup: (fake) => { fake.state.exportTaken = ["round edit.mp4"]; },
  });
  try {
    await bridge.delay("export_clip", 2500);
    const lists = (await bridge.calls("list_clips")).length;
    await page.click("#ed-export-open");
    await page.click("#ex-go");
    assert.equal(await page.textContent("#ex-go"), "Exporting… 0s");
    assert.equal(await page.isDisabled("#ex-go"), true);
    assert.equal(await page.isDisabled("#ex-cancel"), true);
    assert.equal(await page.isVisible("#ex-progress"), true);
    await page.waitForFunction(() => /^Exporting… [12]s$/.test(document.getElementById("ex-go").textContent) &&
      document.getElementById("ex-go").textContent !== "Exporting… 0s");
    await press(page, "Escape");
    assert.equal(await page.isVisible("#ed-export"), true, "Escape does nothing while exporting");
    await waitForToast(page, "Saved “round edit (2).mp4”");
    assert.equal(await page.isVisible("#ed-export"), false);
    assert.equal(await page.textContent("#ex-go"), "Export");
    assert.equal(await page.isVisible("#ex-progress"), false);
    assert.equal(await page.isVisible("#editor"), true, "the editor stays open with its edits");
    await page.waitForFunction((n) => window.__fakeBridge.callsOf("list_clips").length > n, lists);

    await bridge.delay("export_clip", 0);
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
