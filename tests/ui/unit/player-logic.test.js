"use strict";
// The player's maths: clock text, speed ladder, zoom about a point, pan clamp,
// seek limits and the progress figures.
const test = require("node:test");
const assert = require("node:assert/strict");
const { loadPure } = require("../support/load_pure.js");

const p = loadPure(["app.js.d/75-player-logic.js"]);

test("fmtClock reads whole minutes and two-digit seconds, rounded down", () => {
  const cases = [
    [0, "0:00"], [59.99, "0:59"], [60, "1:00"], [61.7, "1:01"], [3725, "62:05"],
    [NaN, "0:00"], [Infinity, "0:00"], [undefined, "0:00"], ["12", "0:00"],
  ];
  for (const [secs, text] of cases) assert.equal(p.fmtClock(secs), text, `fmtClock(${secs})`);
});

test("the nine speeds, their chip text and the Up/Down ladder with its ends", () => {
  assert.deepEqual(Array.from(p.SPEEDS), [0.25, 0.5, 0.75, 1, 1.25, 1.5, 2, 3, 4]);
  assert.equal(p.SPEEDS.indexOf(1), 3);
  assert.deepEqual([0.25, 1, 1.5, 4].map(p.pvRateText), ["0.25\u00d7", "1\u00d7", "1.5\u00d7", "4\u00d7"]);
  const cases = [
    [1, +1, 1.25], [1, -1, 0.75], [4, +1, 4], [0.25, -1, 0.25], [3, +1, 4],
    // A rate not on the ladder counts as 1x.
    [1.1, +1, 1.25], [0.1, -1, 0.75],
  ];
  for (const [rate, dir, want] of cases) assert.equal(p.pvStepSpeed(rate, dir), want, `${rate} ${dir}`);
});

test("zoom stays within 1..8: eight presses of x1.3 read 800%", () => {
  let view = { zoom: 1, x: 0, y: 0 };
  for (let i = 0; i < 8; i++) view = p.pvZoomView(view, view.zoom * 1.3, null);
  assert.equal(view.zoom, 8);
  assert.equal(p.pvZoomPercent(view.zoom), "800%");
  assert.equal(p.pvZoomView(view, 0.5, null).zoom, 1);
  assert.equal(p.pvZoomPercent(1.3 * 1.3), "169%");
});

test("zooming about the pointer keeps the point under it in place", () => {
  // Screen position of a picture point u (offset from the centre) is x + zoom * u.
  const origins = [{ cx: 200, cy: -90 }, { cx: -310, cy: 140 }, { cx: 0, cy: 0 }];
  for (const origin of origins) {
    let view = { zoom: 2, x: 40, y: -25 };
    const u = (origin.cx - view.x) / view.zoom;
    const v = (origin.cy - view.y) / view.zoom;
    view = p.pvZoomView(view, view.zoom * 1.18, origin);
    assert.ok(Math.abs(view.x + view.zoom * u - origin.cx) < 1e-9);
    assert.ok(Math.abs(view.y + view.zoom * v - origin.cy) < 1e-9);
  }
});

test("zooming back to 1.001 or less returns the pan to the centre", () => {
  const view = p.pvZoomView({ zoom: 1.3, x: 50, y: -20 }, 1.3 / 1.3, { cx: 100, cy: 100 });
  assert.deepEqual({ ...view }, { zoom: 1, x: 0, y: 0 });
  const almost = p.pvZoomView({ zoom: 1.5, x: 50, y: -20 }, 1.0009, null);
  assert.equal(almost.x, 0);
  assert.equal(almost.y, 0);
  const above = p.pvZoomView({ zoom: 1.5, x: 50, y: -20 }, 1.01, null);
  assert.deepEqual([above.x, above.y], [50, -20]);
});

test("the pan stops where the picture's edge meets the stage's edge", () => {
  const cases = [
    // zoom, wanted pan, stage size, clamped pan
    [2, [900, -900], [800, 450], [400, -225]],
    [3, [-100, 50], [800, 450], [-100, 50]],
    [1, [30, 30], [800, 450], [0, 0]],
    [8, [-1e6, 1e6], [1000, 500], [-3500, 1750]],
  ];
  for (const [zoom, [x, y], [w, h], want] of cases) {
    const got = p.pvClampPan({ zoom, x, y }, w, h);
    assert.deepEqual([got.x + 0, got.y + 0], want, `zoom ${zoom}`);
  }
});

test("seek targets stay within 0..duration; an unknown duration counts as 0", () => {
  const cases = [
    [12, 30, 12], [-4, 30, 0], [35, 30, 30], [5, NaN, 0], [5, undefined, 0], [5, Infinity, 0], [NaN, 30, 0],
  ];
  for (const [target, d, want] of cases) assert.equal(p.pvClampSeek(target, d), want, `${target} in ${d}`);
});

test("a pointer on the seek bar maps to a fraction within 0..1", () => {
  const cases = [[150, 100, 200, 0.25], [50, 100, 200, 0], [400, 100, 200, 1], [100, 100, 0, 0]];
  for (const [x, left, width, want] of cases) assert.equal(p.pvBarFraction(x, left, width), want);
});

test("progress figures: played share, time text, slider value and buffered share", () => {
  const cases = [
    [15, 60, 30, { percent: 25, value: 25, time: "0:15 / 1:00", bufferedPercent: 50 }],
    [10, 30, 45, { percent: (10 / 30) * 100, value: 33, time: "0:10 / 0:30", bufferedPercent: 100 }],
    [3, NaN, 2, { percent: 0, value: 0, time: "0:03 / 0:00", bufferedPercent: null }],
    [0, 90, null, { percent: 0, value: 0, time: "0:00 / 1:30", bufferedPercent: null }],
  ];
  for (const [t, d, buffered, want] of cases) assert.deepEqual({ ...p.pvProgress(t, d, buffered) }, want);
});
