"use strict";
// The share sheet's destinations, size chips with "fits", the progress text
// and the drag threshold.
const test = require("node:test");
const assert = require("node:assert/strict");
const { loadPure } = require("../support/load_pure.js");

const s = loadPure(["app.js.d/73-share-logic.js"]);
const target = (id) => s.SHARE_TARGETS.find((t) => t.id === id);

test("five destinations in display order, each with its mode and sizes", () => {
  const rows = s.SHARE_TARGETS.map((t) => [t.id, t.name, t.mode, t.sizes.map((m) => (m == null ? "Original" : m))]);
  assert.deepEqual(JSON.parse(JSON.stringify(rows)), [
    ["discord", "Discord", "drag", ["Original", 10, 50, 500]],
    ["file", "File", "drag", ["Original", 10, 50, 500]],
    ["youtube", "YouTube", "open", ["Original"]],
    ["x", "X", "open", ["Original", 50]],
    ["reddit", "Reddit", "open", ["Original", 50]],
  ]);
  assert.equal(target("discord").exe, "Discord.exe");
  for (const id of ["x", "reddit"]) {
    assert.match(target(id).url, /^https:\/\/[^/]+\/.*\{url\}/);
    assert.match(target(id).url, /\{name\}/);
  }
  assert.doesNotMatch(target("youtube").url, /\{url\}/);
});

test("a size chip fits when the clip is known and not above n decimal megabytes", () => {
  const fits = (bytes) => s.shareSizeChips(target("discord"), bytes).map((c) => (c.fits ? "fits" : "-")).join(" ");
  const cases = [
    [9e6, "- fits fits fits"],
    [10e6, "- fits fits fits"],
    [10e6 + 1, "- - fits fits"],
    [10485760, "- - fits fits"],
    [0, "- - - -"],
    [undefined, "- - - -"],
    [600e6, "- - - -"],
  ];
  for (const [bytes, want] of cases) assert.equal(fits(bytes), want, String(bytes));
  assert.deepEqual([...s.shareSizeChips(target("x"), 1).map((c) => c.label)], ["Original", "50 MB"]);
  assert.deepEqual([...s.shareSizeChips(target("x"), 1).map((c) => c.mb)], [null, 50]);
});

test("progress payloads: clamped, rounded, 'Almost there' from 99 on, not-a-number as 0", () => {
  const cases = [
    [42.6, 42.6, "Preparing your clip \u2014 43%"],
    [99.4, 99.4, "Almost there\u2026"],
    [99, 99, "Almost there\u2026"],
    [98.9, 98.9, "Preparing your clip \u2014 99%"],
    [150, 100, "Almost there\u2026"],
    [-5, 0, "Preparing your clip \u2014 0%"],
    ["abc", 0, "Preparing your clip \u2014 0%"],
    [null, 0, "Preparing your clip \u2014 0%"],
    [undefined, 0, "Preparing your clip \u2014 0%"],
    [{ percent: 10 }, 0, "Preparing your clip \u2014 0%"],
  ];
  for (const [payload, percent, text] of cases) {
    assert.deepEqual({ ...s.shareProgressView(payload) }, { percent, text }, String(payload));
  }
});

test("a press becomes a drag at 8 px straight-line distance, not at 7", () => {
  const start = { x: 100, y: 100 };
  const cases = [[107, 100, false], [108, 100, true], [105, 106, false], [105, 107, true], [100, 100, false]];
  for (const [x, y, want] of cases) assert.equal(s.shareDragReached(start, x, y), want, `${x},${y}`);
  assert.equal(s.shareDragReached(null, 500, 500), false);
});
