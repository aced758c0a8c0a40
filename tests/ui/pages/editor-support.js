"use strict";
// Helpers shared by the editor's Chromium tests: open the main page with the
// fake bridge, open the editor on the fixture clip, and read what the time
// line shows.
const { openPage } = require("../support/browser");
const { keepToastLog } = require("../support/toast_log");

// The page's pause between the last change of an edit and the quality
// badge's question to the core.
const BADGE_PAUSE_MS = 200;

// Opens index.html with the fake bridge (tests/ui/support/fakes/editor.js
// answers the editor's commands) and the editor on the fixture clip; every
// toast shown from the start is noted (support/toast_log.js).
//   setup(fake, arg): a test's own answers, run after the shared tables;
//   clip: a change to the fixture clip record (merged into it);
//   noAudioContext: the page's audio context constructor throws, as on a
//   machine without an audio output;
//   pausedClock: page timers run on Playwright's fake clock, which follows
//   real time while the editor opens and stands still once it is open:
//   from then on a page timer fires only through page.clock.runFor().
async function openEditorPage(browser, url, { setup, arg, clip, width, height, noAudioContext, waitLanes = true, pausedClock = false } = {}) {
  const beforeLoad = async (page) => {
    await page.addInitScript(keepToastLog);
    if (!noAudioContext) return;
    await page.addInitScript(() => {
      const refuse = function AudioContext() {
        throw new Error("no audio output device");
      };
      window.AudioContext = refuse;
      window.webkitAudioContext = refuse;
    });
  };
  const clock = pausedClock ? { running: true } : undefined;
  const opened = await openPage(browser, url, { fake: { setup, arg }, width, height, beforeLoad, clock });
  const { page } = opened;
  await page.waitForFunction(() => typeof window.openEditor === "function" && clips.length > 0);
  await page.evaluate((change) => {
    const record = { ...window.__fakeBridge.state.editorClip, ...(change || {}) };
    window.openEditor(record);
  }, clip || null);
  if (waitLanes) await waitForLanes(page);
  if (pausedClock) await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
  return opened;
}

// Lanes are built once every decode has ended; the loading toast is gone then.
async function waitForLanes(page, count = 2) {
  await page.waitForFunction((n) => document.querySelectorAll("#ed-lanes .ed-lane").length === n, count, { timeout: 30000 });
  await page.waitForFunction(() => ![...document.querySelectorAll(".toast")].some((t) => t.textContent.includes("Loading audio tracks")));
  await page.waitForFunction(() => document.getElementById("ed-video").readyState >= 1, null, { timeout: 30000 });
  // The waveforms are drawn once the lanes have their size.
  await page.waitForFunction(() => [...document.querySelectorAll("#ed-lanes canvas")].every((c) => c.width === Math.floor(c.clientWidth * devicePixelRatio)));
}

// The time the editor shows, in seconds.
async function shownTime(page) {
  const text = await page.textContent("#ed-time");
  const m = /^(\d+):(\d+\.\d\d) \/ /.exec(text);
  if (!m) throw new Error(`unexpected time text ${text}`);
  return Number(m[1]) * 60 + Number(m[2]);
}

// The x of a time on the page, from the ruler's box (the track area).
async function xOfTime(page, t, duration = 8) {
  const box = await page.locator("#ed-ruler").boundingBox();
  return box.x + (t / duration) * box.width;
}

// Drags across the first lane's wave column from t0 to t1 (at fit).
async function dragSelect(page, t0, t1, duration = 8) {
  const lane = await page.locator("#ed-lanes .ed-wave").first().boundingBox();
  const y = lane.y + lane.height / 2;
  await page.mouse.move(await xOfTime(page, t0, duration), y);
  await page.mouse.down();
  await page.mouse.move(await xOfTime(page, (t0 + t1) / 2, duration), y, { steps: 3 });
  await page.mouse.move(await xOfTime(page, t1, duration), y, { steps: 3 });
  await page.mouse.up();
}

// Per pixel column of a lane's waveform: the height of the drawn bar in
// device pixels (0 where nothing is drawn).
function waveColumnHeights(page, laneIndex) {
  return page.evaluate((i) => {
    const canvas = document.querySelectorAll("#ed-lanes .ed-wave canvas")[i];
    const { width, height } = canvas;
    const data = canvas.getContext("2d").getImageData(0, 0, width, height).data;
    const heights = [];
    for (let x = 0; x < width; x += 1) {
      let drawn = 0;
      for (let y = 0; y < height; y += 1) if (data[(y * width + x) * 4 + 3] > 0) drawn += 1;
      heights.push(drawn);
    }
    return heights;
  }, laneIndex);
}

// The mean of `heights` over the fraction range [from, to) of the columns.
function meanOver(heights, from, to) {
  const a = Math.floor(heights.length * from);
  const b = Math.max(a + 1, Math.floor(heights.length * to));
  const part = heights.slice(a, b);
  return part.reduce((s, v) => s + v, 0) / part.length;
}

// Masks of each lane, as [left %, width %] rounded to one decimal.
function masksOf(page, className) {
  return page.evaluate((cls) => [...document.querySelectorAll("#ed-lanes .ed-wave")].map((column) =>
    [...column.querySelectorAll(`.${cls}`)].map((m) => [Math.round(parseFloat(m.style.left) * 10) / 10,
      Math.round(parseFloat(m.style.width) * 10) / 10])), className);
}

async function toastTexts(page) {
  return page.$$eval(".toast .toast-text", (nodes) => nodes.map((n) => n.textContent));
}

// Waits until a toast with `text` shows. With `logged`, a toast noted by the
// toast log counts too, though it is gone again: a toast lives a few seconds
// of page time, which a starved machine may spend between two steps.
async function waitForToast(page, text, timeout = 20000, { logged = false } = {}) {
  try {
    await page.waitForFunction(([t, log]) => (log && window.__toastLog.includes(t)) ||
      [...document.querySelectorAll(".toast .toast-text")].some((n) => n.textContent === t), [text, logged], { timeout });
  } catch (e) {
    const shown = await page.$$eval(".toast", (nodes) => nodes.map((n) => n.textContent)).catch(() => []);
    throw new Error(`no toast "${text}" within ${timeout} ms; shown: ${JSON.stringify(shown)}`);
  }
}

// Presses keys one after another on the page (focus on the body).
async function press(page, ...keys) {
  for (const key of keys) await page.keyboard.press(key);
}

module.exports = {
  openEditorPage, waitForLanes, shownTime, xOfTime, dragSelect, waveColumnHeights, meanOver, masksOf, toastTexts,
  waitForToast, press, BADGE_PAUSE_MS,
};
