"use strict";
// The real WebKitGTK main window on the test's X display: the embedded page
// loads and paints the frame, its script runs and its bridge answers (a pause
// set through the program shows up in the window's own header), and the
// window asks for its minimum size. Screenshots at 1280x800 and 820x600.
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const { RealBrivet, realSkipReason } = require("../support/real_brivet");
const { SCREENSHOT_DIR } = require("../support/paths");
const x = require("../support/x_window");

const AMBER = [0xff, 0xc4, 0x4d]; // --warn: the paused capture dot and pause button
const HEADER = { x: 90, y: 45, width: 420, height: 80 }; // capture block and buffer figures
const BRAND_TILE = { x: 16, y: 52, width: 44, height: 44 };
const STAGE = { x: 200, y: 300, width: 600, height: 300 };

let skip = realSkipReason({ ownDisplay: true }) || false;
let desktop;
let app;
let win;

test.before(async () => {
  if (!skip) skip = (await x.xToolsSkipReason()) || false;
  if (skip) return;
  desktop = await x.useDisplay(1400, 900);
  app = new RealBrivet({ env: { DISPLAY: desktop.display } });
  await app.start();
  win = await x.findWindow(desktop.display, app.child.pid, "Brivet");
});
test.after(async () => {
  if (app) await app.stop();
  if (desktop) await desktop.stop();
});

// Captures the window until `check(file)` holds (a minute at most).
async function captureUntil(name, check) {
  const file = path.join(SCREENSHOT_DIR, `${name}.png`);
  const deadline = Date.now() + 60000;
  for (;;) {
    await x.captureWindow(desktop.display, win, file);
    if (await check(file)) return file;
    if (Date.now() > deadline) return null;
    await new Promise((r) => setTimeout(r, 250));
  }
}

const light = (pixels) => {
  let n = 0;
  for (let i = 0; i < pixels.data.length; i += 3) if (Math.min(pixels.data[i], pixels.data[i + 1], pixels.data[i + 2]) > 140) n++;
  return n;
};
const dark = (pixels) => {
  let n = 0;
  for (let i = 0; i < pixels.data.length; i += 3) if (Math.max(pixels.data[i], pixels.data[i + 1], pixels.data[i + 2]) < 40) n++;
  return n;
};

test("the window paints the frame, and its page follows the program's state", { skip }, async () => {
  const framed = async (file) => {
    const tile = await x.readPixels(file, BRAND_TILE);
    const stage = await x.readPixels(file, STAGE);
    return light(tile) > 0.5 * 44 * 44 && dark(stage) > 0.95 * STAGE.width * STAGE.height;
  };
  const first = await captureUntil("shell-webkit-1280x800", framed);
  assert.ok(first, "the window never showed the frame: a light brand tile in the rail over a dark stage");
  assert.equal(x.countNear(await x.readPixels(first, HEADER), AMBER, 40), 0, "nothing is amber while capturing");

  assert.deepEqual(await app.invoke("set_paused", { paused: true }), { ok: true, value: null });
  const paused = await captureUntil("shell-webkit-paused", async (file) => x.countNear(await x.readPixels(file, HEADER), AMBER, 40) >= 20);
  assert.ok(paused, "the window's header never turned amber after the program was paused");

  assert.deepEqual(await app.invoke("set_paused", { paused: false }), { ok: true, value: null });
  const resumed = await captureUntil("shell-webkit-1280x800", async (file) => x.countNear(await x.readPixels(file, HEADER), AMBER, 40) === 0);
  assert.ok(resumed, "the header stayed amber after the program resumed");
});

test("the window asks for a minimum size of 820 x 600 and paints the frame at it", { skip }, async () => {
  // A display without a window manager does not enforce size hints, so the hint itself is checked.
  const hints = await x.sizeHints(desktop.display, win);
  assert.match(hints, /minimum size: 820 by 600/);
  await x.resizeWindow(desktop.display, win, 820, 600);
  const deadline = Date.now() + 30000;
  let size = await x.windowSize(desktop.display, win);
  while ((size.width !== 820 || size.height !== 600) && Date.now() < deadline) {
    await new Promise((r) => setTimeout(r, 200));
    size = await x.windowSize(desktop.display, win);
  }
  assert.deepEqual(size, { width: 820, height: 600 });
  const file = await captureUntil("shell-webkit-820x600", async (f) => {
    const tile = await x.readPixels(f, BRAND_TILE);
    const clip = await x.readPixels(f, { x: 700, y: 45, width: 110, height: 80 });
    return light(tile) > 0.5 * 44 * 44 && light(clip) > 300;
  });
  assert.ok(file, "the frame did not paint at 820 x 600 with the Clip button in view");
});
