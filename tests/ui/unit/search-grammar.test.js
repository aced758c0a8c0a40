"use strict";
// The search language of the library's search box, the game-name rules and
// the suggestion rows, run on the real page sources in Node.
const test = require("node:test");
const assert = require("node:assert/strict");
const vm = require("node:vm");
const { loadPure } = require("../support/load_pure.js");

const NOW = 1_800_000_000;

function clip(name, fields = {}) {
  return { path: "/clips/" + name + ".mp4", name, size_bytes: 0, modified: NOW - 600, thumbnail: null, meta: null, uploaded_url: null, user: {}, ...fields };
}

const CLIPS = [
  clip("Roblox clutch", {
    size_bytes: 187_000_000,
    uploaded_url: "https://cdn.example/bucket/k1/roblox.mp4",
    meta: { duration_secs: 62, width: 1920, height: 1080, fps: 60, tracks: ["Mix", "Discord", "Roblox", "Spotify", "Desktop", "Mic"], foreground_title: "Murder Mystery 2 - Roblox" },
    user: { favorite: true, tags: ["clutch", "funny clip"], notes: "Great round", game: "", transcript: "nice shot everyone", albums: ["album-1"] },
  }),
  clip("Desktop replay", {
    size_bytes: 94_000_000,
    meta: { duration_secs: 28, width: 1280, height: 720, fps: 30, tracks: ["Mix", "Desktop", "Mic"], foreground_title: "Visual Studio Code" },
  }),
  clip("Valorant ace", {
    size_bytes: 100_000_001,
    meta: { duration_secs: 30.5, width: 2560, height: 1440, fps: 60, tracks: ["Mix", "Desktop"], game: "VALORANT" },
    user: { tags: ["ace"] },
  }),
  clip("No meta", { user: { game: "Rust", albums: ["album-2"] } }),
  clip("rbx", {
    size_bytes: 5_000_000,
    meta: { duration_secs: 30, width: 640, height: 360, fps: 30, tracks: ["Roblox"], foreground_title: "RobloxPlayerBeta - Roblox" },
  }),
];
const ALBUMS = [{ id: "album-1", name: "Best of" }, { id: "album-2", name: "Best bits" }];

// Values made inside the page's context, as plain values of this realm.
const plain = (value) => JSON.parse(JSON.stringify(value));

function page() {
  const ctx = loadPure(["app.js.d/20-format-logic.js", "app.js.d/50-library-model.js", "app.js.d/51-search-logic.js"]);
  ctx.albums = ALBUMS;
  vm.runInContext(`Date.now = () => ${NOW * 1000};`, ctx);
  return ctx;
}

test("the tokeniser cuts, unquotes and merges terms", () => {
  const ctx = page();
  const cases = [
    ["game:murder mystery 2", [["game:murder mystery 2", "game", "murder mystery 2"]]],
    ["tag:funny clip", [["tag:funny", "tag", "funny"], ["clip", "", "clip"]]],
    ['game:"Murder Mystery" 2', [['game:"Murder Mystery 2', "game", "murder mystery 2"]]],
    ["transcript: hello", [["transcript: hello", "transcript", " hello"]]],
    ["has:", [["has:", "", "has:"]]],
    ["app:x has:fav y", [["app:x", "app", "x"], ["has:fav", "has", "fav"], ["y", "", "y"]]],
    ['"a b" c', [["a b", "", "a b"], ["c", "", "c"]]],
    ['x"y', [["x", "", "x"], ["y", "", "y"]]],
    ["NOTES:Foo Bar", [["NOTES:Foo Bar", "notes", "foo bar"]]],
    ['said:"hi there" you track:mic more', [['said:"hi there you', "said", "hi there you"], ["track:mic", "track", "mic"], ["more", "", "more"]]],
    ['"" " ', []],
    ['album:""', [['album:"', "album", ""]]],
  ];
  for (const [query, want] of cases) {
    const got = plain(ctx.parseSearchTerms(query).map((t) => [t.raw, t.key, t.value]));
    assert.deepEqual(got, want, query);
  }
});

test("compareNumber takes an optional operator and a plain number", () => {
  const ctx = page();
  const cases = [
    [30.5, ">30", true], [30, ">30", false], [30, ">=30", true], [29.9, "<30", true], [30, "<=30", true],
    [30.0005, "30", true], [30.002, "30", false], [30, "=30", true], [30, "= 30", true], [31, "> 30", true],
    [30, ">30s", false], [30, "", false], [30, ">", false], [-1, "-1", false], [30, "3e1", false], [1.5, "1.5", true], [1, "1.", false],
  ];
  for (const [actual, expr, want] of cases) assert.equal(ctx.compareNumber(actual, expr), want, `${actual} ${expr}`);
});

test("every key of the query language selects the clips it names", () => {
  const ctx = page();
  const names = (query) => CLIPS.filter((c) => ctx.matchesSearch(c, query.trim().toLowerCase())).map((c) => c.name);
  const all = CLIPS.map((c) => c.name);
  const cases = [
    ["", all],
    ["   ", all],
    ['"" ""', all],
    ["has:favorite", ["Roblox clutch"]],
    ["has:fav", ["Roblox clutch"]],
    ["HAS:STAR", ["Roblox clutch"]],
    ["has:link", ["Roblox clutch"]],
    ["has:uploaded", ["Roblox clutch"]],
    ["has:audio", ["Roblox clutch", "Desktop replay", "Valorant ace", "rbx"]],
    ["has:notes", ["Roblox clutch"]],
    ["has:transcript", ["Roblox clutch"]],
    ["has:xyz", []],
    ["has:", []],
    ["app:discord", ["Roblox clutch"]],
    ["app:code", ["Desktop replay"]],
    ["app:roblox-(murder mystery 2)", ["Roblox clutch"]],
    ["app:roblox(murder mystery 2)", ["Roblox clutch"]],
    ["app:roblox-murder_mystery_2", ["Roblox clutch"]],
    ["app:roblox-game", ["Roblox clutch", "rbx"]],
    ["app:roblox-(jailbreak)", []],
    ["track:mic", ["Roblox clutch", "Desktop replay"]],
    ["audio:spot", ["Roblox clutch"]],
    ["track:mix", []],
    ["game:murder mystery 2", ["Roblox clutch"]],
    ["game:valorant", ["Valorant ace"]],
    ["game:rust", ["No meta"]],
    ["tag:ace", ["Valorant ace"]],
    ["tag:clutch replay", []],
    ["tag:funny clip", ["Roblox clutch"]],
    ["note:great round", ["Roblox clutch"]],
    ["notes:round", ["Roblox clutch"]],
    ["transcript:nice shot", ["Roblox clutch"]],
    ["spoken:shot", ["Roblox clutch"]],
    ["said:everyone", ["Roblox clutch"]],
    ["transcript:", []],
    ["album:best", ["Roblox clutch"]],
    ['album:"best bits"', ["No meta"]],
    ["album:nothing", []],
    ["duration:>30", ["Roblox clutch", "Valorant ace"]],
    ["duration:30", ["rbx"]],
    ["duration:>=30", ["Roblox clutch", "Valorant ace", "rbx"]],
    ["duration:<30", ["Desktop replay", "No meta"]],
    ["duration:> 30", []],
    ['duration:"> 30"', ["Roblox clutch", "Valorant ace"]],
    ["duration:>30s", []],
    ["size:>100MB", ["Roblox clutch", "Valorant ace"]],
    ["size:>100mb", ["Roblox clutch", "Valorant ace"]],
    ["size:>1gb", []],
    ["size:<10", ["No meta", "rbx"]],
    ["size:94", ["Desktop replay"]],
    ['"murder mystery"', ["Roblox clutch"]],
    ['"mystery murder"', []],
    ["mystery murder", ["Roblox clutch"]],
    ['"desktop replay', ["Desktop replay"]],
    ["uploaded", ["Roblox clutch"]],
    ["local", ["Desktop replay", "Valorant ace", "No meta", "rbx"]],
    ["uploaded:x", []],
    ["1080p", ["Roblox clutch"]],
    ["1:02", ["Roblox clutch"]],
    ["187 mb", ["Roblox clutch"]],
    ["10m ago", all],
    ["has:fav track:desktop", ["Roblox clutch"]],
  ];
  for (const [query, want] of cases) assert.deepEqual(names(query), want, query);
});

test("the game name prefers the user's label, then the detected game, then the cleaned title", () => {
  const ctx = page();
  const titles = [
    ["Murder Mystery 2 - Roblox", "Murder Mystery 2"],
    ["Murder Mystery 2 | Roblox", "Murder Mystery 2"],
    ["  Adopt Me!  -  ROBLOX  ", "Adopt Me!"],
    ["DULO", ""],
    ["   ", ""],
    ["Roblox", "Roblox"],
    ["Game | Roblox - Roblox", "Game"],
    ["Game - Roblox | Roblox", "Game - Roblox"],
  ];
  for (const [title, want] of titles) assert.equal(ctx.cleanGameTitle(title), want, title);
  const names = [
    [{ foreground_title: "RobloxPlayerBeta - Roblox" }, {}, ""],
    [{ foreground_title: "robloxplayerbeta" }, {}, ""],
    [{ foreground_title: "Jailbreak - Roblox", game: "Detected" }, {}, "Detected"],
    [{ foreground_title: "Jailbreak - Roblox", game: "Detected" }, { game: "Mine" }, "Mine"],
    [{ foreground_title: "Jailbreak - Roblox" }, {}, "Jailbreak"],
    [null, {}, ""],
  ];
  for (const [meta, user, want] of names) assert.equal(ctx.clipGameName(clip("x", { meta, user })), want, JSON.stringify([meta, user]));
});

test("the searchable text leaves out the detected game; the game text takes it in", () => {
  const ctx = page();
  const c = clip("Ace", { meta: { duration_secs: 0, height: 0, tracks: [], game: "Hidden Game" } });
  assert.equal(ctx.matchesSearch(c, "hidden"), false);
  assert.equal(ctx.matchesSearch(c, "game:hidden"), true);
  assert.equal(ctx.searchableText(c).includes("0:00"), false, "a zero duration adds no duration text");
  assert.equal(ctx.searchableText(c).includes("0p"), false, "an unknown height adds no height text");
});

test("suggestions rank names by count, keep first-met order on ties, cap each kind and drop empty rows", () => {
  const ctx = page();
  const rows = plain(ctx.searchSuggestionRows(CLIPS).map((r) => [r.label, r.query, r.count]));
  assert.deepEqual(rows, [
    ["Audio track", "track:Desktop", 3],
    ["Audio track", "track:Roblox", 2],
    ["Audio track", "track:Mic", 2],
    ["Audio track", "track:Discord", 1],
    ["Game", 'game:"Murder Mystery 2"', 1],
    ["Game", 'game:"Visual Studio Code"', 1],
    ["Game", 'game:"VALORANT"', 1],
    ["Tag", "tag:clutch", 1],
    ["Tag", "tag:funny clip", 1],
    ["Tag", "tag:ace", 1],
    ["Saved clips", "has:favorite", 1],
    ["Uploaded", "has:link", 1],
    ["Spoken words", "transcript:", 1],
    ["Longer than 30s", "duration:>30", 2],
    ["Bigger than 100 MB", "size:>100mb", 2],
  ]);
  assert.deepEqual(plain(ctx.searchSuggestionRows([])), []);
  const bare = plain(ctx.searchSuggestionRows([clip("tiny", { size_bytes: 1 })]));
  assert.deepEqual(bare, [], "a clip with nothing to offer gives no rows");
  assert.deepEqual(plain(ctx.searchAlbumRows(ALBUMS).map((r) => r.query)), ['album:"Best of"', 'album:"Best bits"']);
});
