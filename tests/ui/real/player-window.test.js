"use strict";
// A clip made by this program plays in the program's own WebKitGTK window, on
// the test's X display, driven by real pointer and key presses.
//
// The clip (brivet-synthclip: sliding colour bars and a bouncing square, H.264
// and AAC in MP4) lies in the clip folder; a click on its card opens the
// player. Window captures then prove that the picture is decoded and moves,
// and that the player's seek knob advances with it; the "k" key pauses (the
// picture and the knob stand still, the button shows the play glyph), "l" or
// "j" seeks five seconds (the knob jumps by 5 s of the bar and a new picture
// is shown), and "k" plays on from there.
//
// What this proves beyond the Chromium tests: WebKitGTK's GStreamer player
// has the demuxer and the H.264/AAC decoders it needs (without them no picture
// ever shows), and it is allowed to load and seek the address the page gets
// for a local clip (it refuses custom schemes, so a clip served through the
// asset scheme never plays). A clip this small is read whole into WebKit's
// download buffer, so its seeks work even from a server that ignores Range;
// the media server's own test holds the byte ranges.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const { RealBrivet, realSkipReason } = require("../support/real_brivet");
const { SCREENSHOT_DIR } = require("../support/paths");
const { makeClip, synthClipSkipReason } = require("../pages/player-clip-support");
const x = require("../support/x_window");

// Where things are in the 1280 x 800 window with the player open.
const LIBRARY = { x: 80, y: 140, width: 1200, height: 660 }; // the clip grid
const PICTURE = { x: 80, y: 90, width: 1120, height: 500 }; // inside the video, above the controls' shade
const KNOB_ROWS = { x: 40, y: 649, width: 1200, height: 3 }; // the lower half of the seek knob
const BAR_FROM = 48.5; // the knob's centre at the start and at the end of the bar
const BAR_TO = 1231.5;
const PLAY_BUTTON = { x: 54, y: 667, width: 24, height: 20 };
// Pointer places on the stage; moving between them keeps the controls awake.
const WAKE = [[640, 300], [700, 330]];
const DEADLINE_MS = 90000;

let skip = realSkipReason({ ownDisplay: true }) || synthClipSkipReason() || false;
let desktop;
let app;
let win;
let clipSeconds;

test.before(async () => {
  if (!skip) skip = (await x.xToolsSkipReason()) || false;
  if (skip) return;
  desktop = await x.useDisplay(1400, 900);
  // A low capture rate keeps the program's own recording light: this test is about playback.
  app = new RealBrivet({ settings: "fps = 10\n", env: { DISPLAY: desktop.display } });
  const clip = makeClip(20);
  const file = path.join(app.clipDir, "Moving clip.mp4");
  fs.copyFileSync(clip.file, file);
  fs.rmSync(clip.root, { recursive: true, force: true });
  clipSeconds = Number(JSON.parse(execFileSync("ffprobe", ["-v", "error", "-show_entries", "format=duration", "-of", "json", file],
    { encoding: "utf8" })).format.duration);
  await app.start();
  win = await x.findWindow(desktop.display, app.child.pid, "Brivet");
  await x.resizeWindow(desktop.display, win, 1280, 800);
  const deadline = Date.now() + 30000;
  let size = await x.windowSize(desktop.display, win);
  while ((size.width !== 1280 || size.height !== 800) && Date.now() < deadline) {
    await new Promise((r) => setTimeout(r, 200));
    size = await x.windowSize(desktop.display, win);
  }
  assert.deepEqual(size, { width: 1280, height: 800 }, "the window took the size the regions are measured in");
});
test.after(async () => {
  if (app) await app.stop();
  if (desktop) await desktop.stop();
});

const saturated = (d, i) => Math.max(d[i], d[i + 1], d[i + 2]) - Math.min(d[i], d[i + 1], d[i + 2]) > 120;

// The share of the picture area that shows the clip's coloured bars.
function colourShare(pixels) {
  let n = 0;
  for (let i = 0; i < pixels.data.length; i += 3) if (saturated(pixels.data, i)) n++;
  return n / (pixels.width * pixels.height);
}

// The share of pixels that differ clearly between two pictures of one area.
function changedShare(a, b) {
  let n = 0;
  for (let i = 0; i < a.data.length; i += 3) {
    if (Math.abs(a.data[i] - b.data[i]) > 40 || Math.abs(a.data[i + 1] - b.data[i + 1]) > 40 || Math.abs(a.data[i + 2] - b.data[i + 2]) > 40) n++;
  }
  return n / (a.width * a.height);
}

// Where the seek knob sits as a share of the bar, or null when it is not shown.
function knobPlace(pixels) {
  let n = 0;
  let sum = 0;
  for (let i = 0; i < pixels.data.length; i += 3) {
    const d = pixels.data;
    const low = Math.min(d[i], d[i + 1], d[i + 2]);
    if (low >= 225 && Math.max(d[i], d[i + 1], d[i + 2]) - low <= 15) {
      n++;
      sum += (i / 3) % pixels.width;
    }
  }
  if (n < 8) return null;
  return (KNOB_ROWS.x + sum / n - BAR_FROM) / (BAR_TO - BAR_FROM);
}

// "pause" (two bars), "play" (a triangle) or null, from the play button's glyph.
function glyph(pixels) {
  const light = (col, row) => {
    const i = (row * pixels.width + col) * 3;
    return (pixels.data[i] + pixels.data[i + 1] + pixels.data[i + 2]) / 3 > 150;
  };
  if (light(9, 9) && light(14, 9) && !light(11, 9) && !light(12, 9)) return "pause";
  if (light(9, 9) && light(11, 9) && light(12, 9)) return "play";
  return null;
}

let wakeTurn = 0;

// Wakes the player's controls with a small pointer move.
async function wake() {
  const [px, py] = WAKE[wakeTurn++ % WAKE.length];
  await x.pointAt(desktop.display, win, px, py);
}

// Saves the window as <build>/screenshots/<name>.png; answers the file.
async function shot(name) {
  await wake();
  return x.captureWindow(desktop.display, win, path.join(SCREENSHOT_DIR, `${name}.png`));
}

// What the player shows now, read from one capture of the window.
async function look() {
  await wake();
  const window = await x.captureWindowPixels(desktop.display, win);
  const picture = x.cropPixels(window, PICTURE);
  return {
    picture,
    colour: colourShare(picture),
    knob: knobPlace(x.cropPixels(window, KNOB_ROWS)),
    glyph: glyph(x.cropPixels(window, PLAY_BUTTON)),
  };
}

// Looks until `check(view)` holds and answers that view; fails with `what`,
// the last view and a screenshot of it after the deadline.
async function lookUntil(what, check) {
  const deadline = Date.now() + DEADLINE_MS;
  for (;;) {
    const view = await look();
    if (check(view)) return view;
    if (Date.now() > deadline) {
      const file = await shot("player-webkit-failed");
      assert.fail(`${what}: the window never showed it (last: colour ${view.colour.toFixed(2)}, knob ${view.knob}, glyph ${view.glyph}; ${file})`);
    }
    await new Promise((r) => setTimeout(r, 100));
  }
}

// The clip at its end: the play glyph and the knob at the bar's end.
const ended = (v) => v.glyph === "play" && v.knob !== null && v.knob > 0.95;

// Decoded and shown (the bars fill the stage and the knob is on the bar),
// then playing (a later look shows the picture moved and the knob gone
// forward); answers that later look. The clip plays in real time while a
// starved machine may take longer over its looks than the clip lasts: a
// clip seen at its end before the second look is played again from the
// start ("k" on an ended clip), and looked at anew.
async function watchItPlay() {
  for (let round = 1; ; round += 1) {
    const first = await lookUntil("the clip's picture in the player", (v) => v.colour > 0.4 && v.knob !== null);
    if (!ended(first)) {
      const later = await lookUntil("a moving picture and an advancing knob", (v) => ended(v) ||
        (v.colour > 0.4 && v.knob !== null && v.knob > first.knob + 0.04 && changedShare(first.picture, v.picture) > 0.03));
      if (!ended(later)) return later;
    }
    if (round === 3) assert.fail("the clip ended three times before two looks at it playing");
    await x.pressKey(desktop.display, win, "k");
    await lookUntil("the clip playing again after k", (v) => !ended(v));
  }
}

// "k" pauses the playing clip; answers the look that shows it paused. The
// clip may have ended before the key came on a starved machine (then "k"
// plays it again from the start): a clip seen at its end is played again
// and paused anew once it plays.
async function pauseWhilePlaying() {
  for (let round = 1; ; round += 1) {
    await x.pressKey(desktop.display, win, "k");
    const view = await lookUntil("the play glyph after k", (v) => v.glyph === "play" && v.knob !== null);
    if (!ended(view)) return view;
    if (round === 3) assert.fail("the clip ended three times before k paused it");
    await x.pressKey(desktop.display, win, "k");
    await lookUntil("the clip playing again after k", (v) => v.glyph === "pause" && !ended(v));
  }
}

test("a clip opened by a click plays in the window, and the player's keys pause, seek and resume it", { skip }, async () => {
  // The library with the clip's card: its thumbnail is the one coloured area of the grid.
  const libraryFile = path.join(SCREENSHOT_DIR, "player-webkit-library.png");
  const deadline = Date.now() + DEADLINE_MS;
  let card = null;
  while (!card) {
    await x.captureWindow(desktop.display, win, libraryFile);
    const grid = await x.readPixels(libraryFile, LIBRARY);
    let left = Infinity, right = -1, top = Infinity, bottom = -1, n = 0;
    for (let i = 0; i < grid.data.length; i += 3) {
      if (!saturated(grid.data, i)) continue;
      const px = (i / 3) % grid.width;
      const py = Math.floor(i / 3 / grid.width);
      left = Math.min(left, px); right = Math.max(right, px); top = Math.min(top, py); bottom = Math.max(bottom, py);
      n++;
    }
    if (n > 20000) card = { x: LIBRARY.x + Math.round((left + right) / 2), y: LIBRARY.y + Math.round((top + bottom) / 2) };
    else if (Date.now() > deadline) assert.fail(`the clip's card never showed in the library (${libraryFile})`);
    else await new Promise((r) => setTimeout(r, 250));
  }
  await x.pointAt(desktop.display, win, card.x, card.y, { click: true });

  const playing = await watchItPlay();
  await shot("player-webkit-1280x800");
  assert.equal(playing.glyph, "pause", "the play button shows the pause glyph while the clip plays");
  assert.ok(playing.knob < 1, "the clip had not ended yet");

  // "k" pauses: the button turns to play, and the picture and the knob stand still.
  const paused = await pauseWhilePlaying();
  // Paused media cannot move whatever the machine's load: a second look a while later shows the same.
  await new Promise((r) => setTimeout(r, 1500));
  const stillPaused = await look();
  await shot("player-webkit-paused");
  assert.ok(changedShare(paused.picture, stillPaused.picture) < 0.005, "the picture stood still while paused");
  assert.ok(Math.abs(stillPaused.knob - paused.knob) < 0.005, "the knob stood still while paused");

  // "l" (or "j" in the second half) seeks five seconds: the knob jumps and a new picture shows.
  const forward = paused.knob < 0.5;
  const target = paused.knob + (forward ? 5 : -5) / clipSeconds;
  await x.pressKey(desktop.display, win, forward ? "l" : "j");
  const seeked = await lookUntil(`the knob at ${target.toFixed(3)} and a new picture after ${forward ? "l" : "j"}`,
    (v) => v.knob !== null && Math.abs(v.knob - target) < 0.02 && changedShare(paused.picture, v.picture) > 0.03 && v.colour > 0.4);
  await shot("player-webkit-seeked");
  assert.equal(seeked.glyph, "play", "seeking while paused keeps the clip paused");

  // "k" plays on from the new place.
  await x.pressKey(desktop.display, win, "k");
  await lookUntil("playback going on from the new place",
    (v) => v.glyph === "pause" && v.knob !== null && v.knob > seeked.knob + 0.02 && changedShare(seeked.picture, v.picture) > 0.03);
});
