"use strict";
// The once-a-second status poll against Chromium's own paint and
// invalidation records: a poll that brings the same status repaints nothing,
// and one that brings a change invalidates only the pieces that show it.
const test = require("node:test");
const assert = require("node:assert/strict");
const { openPage, usePagesHarness } = require("../support/browser");
const { PaintTrace } = require("../support/paint_trace");

const harness = usePagesHarness(test);
const { skip } = harness;
const CLOCK = { time: new Date("2026-08-23T12:00:00Z") };

// Transitions run on the engine's own clock, not the page's fake one: with
// reduced motion they end within a frame, so what a step shows is whole.
async function open() {
  const opened = await openPage(harness.browser, harness.server.url + "index.html", { clock: CLOCK, reducedMotion: "reduce" });
  await opened.page.waitForFunction(() => document.getElementById("buf-secs").textContent === "42.5s");
  await opened.page.clock.runFor(1000);
  opened.trace = await PaintTrace.attach(opened.context, opened.page);
  return opened;
}

// Replaces the fake status; the next poll shows it.
function setStatus(page, patch) {
  return page.evaluate((p) => { window.__fakeBridge.state.status = { ...window.__fakeBridge.state.status, ...p }; }, patch);
}

// Five polls of the same answer, each followed by a drawn frame.
async function steadyPolls(page, trace) {
  return trace.during(async () => {
    for (let i = 0; i < 5; i += 1) {
      await page.clock.runFor(1000);
      await trace.frame();
    }
  });
}

const STEADY = [
  { name: "recording on the Library", status: {} },
  { name: "paused", status: { paused: true } },
  { name: "a shortcut that could not be registered (banner and red chip)", status: { hotkey_ok: false, hotkey_error: "F9 is taken by another program" } },
  { name: "storage nearly full, a game, deleted clips", status: { storage_bytes: 95e9, storage_limit_bytes: 100e9, game: "VALORANT", trash_count: 3 } },
  { name: "the Settings view with its shortcut readout", status: { hotkey_ok: false }, view: "settings" },
];

// One page walks through the cases in turn, as a window standing open would.
test("a poll that brings the same status changes and repaints nothing", { skip }, async () => {
  const { page, context, trace, errors } = await open();
  try {
    for (const c of STEADY) {
      if (c.view) {
        await page.click(`.nav-btn[data-view="${c.view}"]`);
        await page.waitForSelector(`#view-${c.view}:not(.hidden)`);
      }
      await setStatus(page, c.status);
      await page.clock.runFor(1000);
      await page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== "running"));
      await trace.frame();
      const { paints, invalidations } = await steadyPolls(page, trace);
      assert.deepEqual(invalidations, [], `${c.name}: nothing is invalidated`);
      assert.equal(paints, 0, `${c.name}: nothing is painted`);
    }
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

const CHANGES = [
  { name: "more seconds buffered", status: { buffered_secs: 43.5, buffered_mb: 530 }, within: ["#buf-secs", "#buf-mb", "#buf-meter"] },
  { name: "paused", status: { paused: true }, within: ["#pause-capture", "#cap-dot", "#cap-label"] },
  { name: "a new clip stored", status: { storage_bytes: 1.2e9 }, within: ["#storage-num"] },
  { name: "a game detected", status: { game: "Rocket League" }, within: ["#cap-game"] },
];

test("a status change invalidates only the pieces that show it", { skip }, async () => {
  const { page, context, trace, errors } = await open();
  try {
    for (const c of CHANGES) {
      await setStatus(page, c.status);
      const { paints, invalidations } = await trace.during(() => page.clock.runFor(1000));
      assert.ok(invalidations.length > 0 && paints > 0, `${c.name}: the change is drawn`);
      // A replaced text node has left the page by the time it is looked up.
      const outside = invalidations.filter((i) => !c.within.includes(i.where) && !(i.where === null && /Removed/.test(i.reason)));
      assert.deepEqual(outside, [], `${c.name}: only ${c.within.join(", ")} change`);
    }
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test("the buffer meter glides to a new length but not for the creep of a filling buffer", { skip }, async () => {
  const { page, context, errors } = await openPage(harness.browser, harness.server.url + "index.html", { clock: CLOCK });
  try {
    await page.waitForFunction(() => document.getElementById("buf-secs").textContent === "42.5s");
    const glides = () => page.evaluate(() => document.getElementById("buf-meter").getAnimations().length);
    // One second more of a 120 s buffer, then a jump (a shorter buffer length).
    const steps = [[{ buffered_secs: 43.5 }, 0], [{ buffered_secs: 44.5 }, 0], [{ buffered_secs: 90 }, 1]];
    for (const [patch, want] of steps) {
      await setStatus(page, patch);
      await page.clock.runFor(1000);
      assert.equal(await glides(), want, JSON.stringify(patch));
    }
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
