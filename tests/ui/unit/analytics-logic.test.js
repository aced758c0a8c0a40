"use strict";
// The Analytics figures from a fixture library with fixed times, in a pinned
// time zone that has a daylight-saving change inside the fourteen days.
process.env.TZ = "America/New_York";
const test = require("node:test");
const assert = require("node:assert/strict");
const { loadPure } = require("../support/load_pure.js");

const a = loadPure(["app.js.d/78-analytics-logic.js"]);
const plain = (v) => JSON.parse(JSON.stringify(v));
const favorite = (clip) => Boolean(clip.user && clip.user.favorite);
const tracks = (clip) => ((clip.meta && clip.meta.tracks) || []).filter((t) => t !== "Mix");
const game = (clip) => (clip.user && clip.user.game) || (clip.meta && clip.meta.game) || "";

// 2026-11-10 15:00 local; the clocks went back on 2026-11-01.
const NOW = new Date(2026, 10, 10, 15, 0, 0).getTime();
const MIDNIGHT = new Date(2026, 10, 10, 0, 0, 0).getTime() / 1000;

test("local midnight is the start of today in the user's time zone", () => {
  assert.equal(a.localMidnightSecs(NOW), MIDNIGHT);
  assert.equal(a.localMidnightSecs(new Date(2026, 10, 10, 0, 0, 0).getTime()), MIDNIGHT);
  assert.equal(a.localMidnightSecs(new Date(2026, 10, 9, 23, 59, 59).getTime()), MIDNIGHT - 86400);
});

test("the metrics: bytes, share of the limit, clip time, uploaded and favourites", () => {
  const clips = [
    { size_bytes: 7.5e9, meta: { duration_secs: 7000 }, uploaded_url: "https://x/y", user: { favorite: true } },
    { size_bytes: 5e9, meta: { duration_secs: 530 }, uploaded_url: "", user: {} },
    { meta: null, uploaded_url: null, user: { favorite: false } },
  ];
  assert.deepEqual(plain(a.analyticsMetrics(clips, 10e9, favorite)), {
    bytes: 12.5e9, limitBytes: 10e9, limitPercent: 125, seconds: 7530, uploaded: 1, total: 3, favorites: 1,
  });
  for (const limit of [null, 0, undefined]) {
    const m = a.analyticsMetrics(clips, limit, favorite);
    assert.equal(m.limitPercent, null);
    assert.equal(m.limitBytes, null);
  }
  assert.deepEqual(plain(a.analyticsMetrics([], null, favorite)), {
    bytes: 0, limitBytes: null, limitPercent: null, seconds: 0, uploaded: 0, total: 0, favorites: 0,
  });
  assert.deepEqual([0, 1, 2].map(a.analyticsCountText), ["0 clips", "1 clip", "2 clips"]);
});

test("storage mix: the six largest, equal sizes in list order, absent size as 0", () => {
  const sizes = [5, 9, undefined, 9, 1, 7, 9, 3];
  const clips = sizes.map((size_bytes, i) => ({ name: "c" + i, size_bytes }));
  assert.deepEqual(plain(a.storageRanking(clips)).map((r) => r.name + ":" + r.bytes),
    ["c1:9", "c3:9", "c6:9", "c5:7", "c0:5", "c7:3"]);
});

test("sources count every track but Mix, twice when listed twice; ties in first-met order", () => {
  const clips = [
    { meta: { tracks: ["Desktop", "Mic", "Mix"] } },
    { meta: { tracks: ["Discord", "Discord", "Mic"] } },
    { meta: null },
    { meta: { tracks: ["Desktop", "Mix"] } },
  ];
  assert.deepEqual(plain(a.sourceRanking(clips, tracks)), [
    { name: "Desktop", count: 2 }, { name: "Mic", count: 2 }, { name: "Discord", count: 2 },
  ]);
});

test("games: three of one game before one unlabelled; at most eight, ties in first-met order", () => {
  const g = (name) => ({ meta: { game: name } });
  assert.deepEqual(plain(a.gameRanking([g("Rust"), {}, g("Rust"), g("Rust")], game)),
    [{ name: "Rust", count: 3 }, { name: "Unlabelled", count: 1 }]);
  const many = "ABCDEFGHIJ".split("").map(g).concat([g("J")]);
  assert.deepEqual(plain(a.gameRanking(many, game)).map((r) => r.name), ["J", "A", "B", "C", "D", "E", "F", "G"]);
  // The user's own label wins over the detected game.
  assert.deepEqual(plain(a.gameRanking([{ meta: { game: "Rust" }, user: { game: "Mine" } }], game)), [{ name: "Mine", count: 1 }]);
});

test("sparkline: fourteen columns stepped back from local midnight", () => {
  const at = (d, h, m) => new Date(2026, 10, d, h, m, 0).getTime() / 1000;
  const clips = [
    { modified: at(10, 0, 30) },   // today
    { modified: at(10, 14, 59) },  // today
    { modified: at(11, 9, 0) },    // in the future: today
    { modified: at(9, 23, 30) },   // 1d ago
    { modified: at(9, 0, 0) },     // exactly 86,400 s before midnight: 2d ago
    { modified: at(5, 12, 0) },    // 5d ago
    { modified: MIDNIGHT - 13 * 86400 + 1 }, // 13d ago, the oldest column
    { modified: MIDNIGHT - 13 * 86400 },     // one step further: not shown
    { modified: at(10 - 14, 12, 0) },        // 14 days ago: not shown
  ];
  const cols = plain(a.sparklineColumns(clips, MIDNIGHT));
  assert.equal(cols.length, 14);
  assert.deepEqual(cols.map((c) => c.count), [1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1, 3]);
  assert.equal(cols[13].title, "3 clips today");
  assert.equal(cols[12].title, "1 clip 1d ago");
  assert.equal(cols[1].title, "0 clips 12d ago");
  assert.equal(cols[13].height, 100);
  assert.ok(Math.abs(cols[12].height - 100 / 3) < 1e-9);
  assert.equal(cols[1].height, 3);
  assert.deepEqual(cols.map((c) => c.zero), cols.map((c) => c.count === 0));
});

test("sparkline of an empty library: fourteen minimum columns, all zero", () => {
  const cols = plain(a.sparklineColumns([], MIDNIGHT));
  assert.deepEqual(cols.map((c) => [c.count, c.height, c.zero]), new Array(14).fill([0, 3, true]));
  assert.equal(cols[0].title, "0 clips 13d ago");
});
