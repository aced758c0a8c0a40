"use strict";
// The request the editor sends to export_clip, in Chromium against the fake
// bridge: a table of edits made through the page, and the headroom factor
// that keeps boosted tracks from clipping the mix.
const test = require("node:test");
const assert = require("node:assert/strict");
const { usePagesHarness } = require("../support/browser");
const { openEditorPage, dragSelect, waitForToast, press, BADGE_PAUSE_MS } = require("./editor-support");
const { loggedToasts } = require("../support/toast_log");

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


// Every build of the request that mixes boosted tracks shows the notice, the
// quality badge's builds as well as the export's. The badge builds once its
// pause has passed: on the fake clock that happens only where the test lets
// page time run, so the count of notices does not depend on how fast the
// machine runs the steps in between.
test("boosted tracks that would clip the mix are pulled down together, and only when mixing", { skip }, async () => {
  const { page, bridge, context } = await openEditorPage(harness.browser, url(), { pausedClock: true });
  try {
    const pulledToasts = async () => (await loggedToasts(page)).filter((t) => t.startsWith("Mix pulled down")).length;
    const badgeRequests = async () => (await bridge.calls("would_stream_copy")).map((c) => c.request);
    const asked = (await badgeRequests()).length;
    // +6 dB on both: the loud Desktop (peak about 0.9) alone passes 0.99.
    await fader(page, "Desktop", ...Array(12).fill("ArrowRight"));
    await fader(page, "Mic", ...Array(12).fill("ArrowRight"));
    assert.equal((await badgeRequests()).length, asked, "the badge waits for the changes to pause");
    assert.equal(await pulledToasts(), 0);
    await page.clock.runFor(BADGE_PAUSE_MS);
    const boost = Math.pow(10, 6 / 20);
    const badge = (await badgeRequests()).slice(asked);
    assert.equal(badge.length, 1, "one question for the whole burst of changes");
    assert.equal(badge[0].mixDown, true);
    assert.equal(await pulledToasts(), 1, "the badge's build of a mix that clips shows the notice");

    await page.click("#ed-export-open");
    await page.click("#ex-go");
    const [mixed] = (await bridge.waitForCalls("export_clip")).map((c) => c.request);
    const factor = mixed.tracks[0].gain / boost;
    assert.ok(factor > 0.2 && factor < 0.9, `factor ${factor}`);
    assert.ok(Math.abs(mixed.tracks[1].gain / boost - factor) < 1e-9, "one factor for every track");
    assert.deepEqual(badge[0].tracks.map((t) => t.gain), mixed.tracks.map((t) => t.gain), "the badge asks about the request the export sends");
    await waitForToast(page, `Mix pulled down ${Math.abs(20 * Math.log10(factor)).toFixed(1)} dB so the boost does not clip`);
    await page.waitForSelector("#ed-export", { state: "hidden" });
    assert.equal(await pulledToasts(), 2, "the export's build shows it too");

    await page.click("#ed-export-open");
    await page.check('input[name="ex-audio"][value="keep"]');
    await page.click("#ex-go");
    const [, separate] = (await bridge.waitForCalls("export_clip", 2)).map((c) => c.request);
    assert.deepEqual(separate.tracks.map((t) => round3(t.gain)), [round3(boost), round3(boost)]);
    assert.equal(separate.mixDown, false);
    await page.waitForSelector("#ed-export", { state: "hidden" });
    assert.equal(await pulledToasts(), 2, "an export that keeps the tracks apart adds no notice");
    // The choice of separate tracks asks the badge again, once its pause has
    // passed; that build keeps the tracks apart as well and shows nothing.
    await page.clock.runFor(BADGE_PAUSE_MS);
    const keep = (await badgeRequests()).slice(asked + 1);
    assert.deepEqual(keep.map((r) => r.mixDown), [false]);
    assert.equal(await pulledToasts(), 2, "nor does the badge's build for separate tracks");
  } finally {
    await context.close();
  }
});
