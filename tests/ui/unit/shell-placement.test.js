"use strict";
// Where the page's floating pieces open: the tooltip's placement against the
// window's edges.
const test = require("node:test");
const assert = require("node:assert/strict");
const { loadPure } = require("../support/load_pure");

const page = loadPure(["app.js.d/28-placement-logic.js"]);
const box = (left, top, right, bottom) => ({ left, top, right, bottom });

test("a tooltip opens under its anchor, centred, and stays 8 px inside the window", () => {
  const cases = [
    // [anchor, tooltip width, height, window width, height, expected, why]
    [box(100, 10, 140, 40), 80, 24, 800, 600, { left: 80, top: 46 }, "centred under the anchor"],
    [box(1200, 10, 1272, 40), 230, 24, 1280, 800, { left: 1042, top: 46 }, "held off the right edge"],
    [box(2, 10, 30, 40), 100, 24, 800, 600, { left: 8, top: 46 }, "held off the left edge"],
    [box(100, 560, 140, 590), 80, 24, 800, 600, { left: 80, top: 530 }, "above when there is no room below"],
    [box(100, 10, 140, 40), 300, 24, 200, 600, { left: 8, top: 46 }, "the left margin wins in a narrow window"],
    [box(100, 10, 140, 40), 80, 100, 800, 60, { left: 80, top: 8 }, "the top margin wins in a low window"],
  ];
  for (const [anchor, width, height, winWidth, winHeight, expected, why] of cases) {
    assert.deepEqual({ ...page.tooltipPlacement(anchor, width, height, winWidth, winHeight) }, expected, why);
  }
});
