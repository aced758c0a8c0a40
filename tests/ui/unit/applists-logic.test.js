"use strict";
// The games and audio lists: the text syntax, merging, families, initials.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { loadPure, SOURCE_DIR } = require("../support/load_pure.js");

// gameNameFromForeground cleans titles with the search's cleanGameTitle.
const SEARCH_LOGIC = "app.js.d/51-search-logic.js";
const haveSearch = fs.existsSync(path.join(SOURCE_DIR, "ui", SEARCH_LOGIC));
const ctx = loadPure([...(haveSearch ? [SEARCH_LOGIC] : []), "app.js.d/81-app-lists-logic.js"]);
const needsSearch = haveSearch ? false : `needs cleanGameTitle of ${SEARCH_LOGIC}, which this tree does not have yet`;
const plain = (v) => JSON.parse(JSON.stringify(v));

test("parseGames reads the line syntax", () => {
  const cases = [
    ["Game.exe", [{ name: "Game", exe: "Game.exe", path: "" }]],
    ["Game", [{ name: "Game", exe: "Game", path: "" }]],
    ["Arena | arena.exe | C:\\Games\\Arena\\arena.exe", [{ name: "Arena", exe: "arena.exe", path: "C:\\Games\\Arena\\arena.exe" }]],
    ["A | a.exe | C:\\x | y", [{ name: "A", exe: "a.exe", path: "C:\\x | y" }]],
    ["Arena |", []],
    ["| arena.exe", [{ name: "arena.exe", exe: "arena.exe", path: "" }]],
    ["  a.EXE  \r\n\r\n\n b \r\n", [{ name: "a", exe: "a.EXE", path: "" }, { name: "b", exe: "b", path: "" }]],
    ["", []],
  ];
  for (const [text, expected] of cases) assert.deepEqual(plain(ctx.parseGames(text)), expected, JSON.stringify(text));
});

test("formatGames and parseGames round-trip a merged list", () => {
  const list = ctx.mergeGames([
    { name: "Arena", exe: "arena.exe", path: "/games/arena/arena.exe" },
    { name: "", exe: "Solo.exe", path: "" },
    { name: "Pipe", exe: "p.exe", path: "/a | b" },
  ]);
  const text = ctx.formatGames(list);
  assert.equal(text, "Arena | arena.exe | /games/arena/arena.exe\nPipe | p.exe | /a | b\nSolo | Solo.exe");
  assert.deepEqual(plain(ctx.mergeGames(ctx.parseGames(text))), plain(list));
});

test("normalizeGame trims and names by the executable; no exe, no entry", () => {
  assert.deepEqual(plain(ctx.normalizeGame({ name: "  ", exe: " Foo.EXE ", path: " /p " })), { name: "Foo", exe: "Foo.EXE", path: "/p" });
  assert.equal(ctx.normalizeGame({ name: "x", exe: "  " }), null);
  assert.equal(ctx.normalizeGame({ name: "x" }), null);
});

test("mergeGames keeps the first per exe, takes better names and paths, sorts by name", () => {
  const detected = [{ name: "Arena", exe: "arena.exe", path: "/g/arena.exe" }];
  const typed = ctx.parseGames("ARENA.EXE");
  // the typed line joins the detected entry: its exe and path stay; the kept
  // name reads as the bare exe, so the later name takes its place
  assert.deepEqual(plain(ctx.mergeGames(detected, typed)), [{ name: "ARENA", exe: "arena.exe", path: "/g/arena.exe" }]);
  const champions = [{ name: "Arena Champions", exe: "arena.exe", path: "/g/arena.exe" }];
  assert.deepEqual(plain(ctx.mergeGames(champions, typed)), champions);
  // a bare exe line's name gives way to a detected name, and an empty path is filled
  assert.deepEqual(plain(ctx.mergeGames(ctx.parseGames("arena.exe"), detected)), [{ name: "Arena", exe: "arena.exe", path: "/g/arena.exe" }]);
  // a name the user chose stays
  assert.deepEqual(plain(ctx.mergeGames([{ name: "My Arena", exe: "arena.exe", path: "" }], detected)),
    [{ name: "My Arena", exe: "arena.exe", path: "/g/arena.exe" }]);
  assert.deepEqual(plain(ctx.mergeGames(ctx.parseGames("b.exe\na.exe")).map((g) => g.name)), ["a", "b"]);
  assert.deepEqual(plain(ctx.mergeGames([{ name: "x", exe: "" }], null, [])), []);
});

test("gameKind takes the first family that matches", () => {
  const cases = [
    [{ name: "Roblox", exe: "RobloxPlayerBeta.exe" }, "roblox"],
    [{ name: "Minecraft Launcher", exe: "javaw.exe" }, "minecraft"],
    [{ name: "Counter-Strike 2", exe: "cs2" }, "cs2"],
    [{ name: "Dead by Daylight", exe: "DeadByDaylight-Win64-Shipping.exe" }, "dbd"],
    [{ name: "Rocket League", exe: "RocketLeague.exe" }, "rocket"],
    [{ name: "Rust", exe: "RustClient.exe" }, "rust"],
    [{ name: "Discord", exe: "Discord" }, "discord"],
    [{ name: "Spotify", exe: "spotify" }, "spotify"],
    [{ name: "Trust Issues", exe: "roblox-rust.exe" }, "roblox"],
    [{ name: "Solitaire", exe: "sol.exe" }, "generic"],
  ];
  for (const [entry, family] of cases) assert.equal(ctx.gameKind(entry), family, entry.name);
});

test("gameInitials: two parts, upper-cased, ? when nothing is left", () => {
  const cases = [
    [{ name: "", exe: "dead_by-daylight.exe" }, "DB"],
    [{ name: "", exe: "" }, "?"],
    [{ name: "rocket league", exe: "x" }, "RL"],
    [{ name: "Valorant", exe: "x" }, "V"],
    [{ name: "--", exe: "x" }, "?"],
    [{ name: "élan vital", exe: "x" }, "ÉV"],
  ];
  for (const [entry, initials] of cases) assert.equal(ctx.gameInitials(entry), initials, JSON.stringify(entry));
});

test("gameNameFromForeground: cleaned title, else the exe made readable", { skip: needsSearch }, () => {
  const cases = [
    [{ title: "Murder Mystery 2 - Roblox", exe: "RobloxPlayerBeta.exe" }, "Murder Mystery 2"],
    [{ title: "Jailbreak | ROBLOX ", exe: "RobloxPlayerBeta.exe" }, "Jailbreak"],
    [{ title: "dulo", exe: "my_cool-game.exe" }, "my cool game"],
    [{ title: "", exe: "Game__Of--Life.EXE" }, "Game Of Life"],
    [{ title: "  ", exe: "" }, ""],
  ];
  for (const [app, name] of cases) assert.equal(ctx.gameNameFromForeground(app), name, JSON.stringify(app));
});

test("audio candidates: listed exes hidden in any case, at most 14 in order", () => {
  const windows = Array.from({ length: 20 }, (_, i) => ({ title: `W${i}`, exe: `app${i}`, path: "" }));
  windows.unshift({ title: "Chat", exe: "DISCORD.exe", path: "/d" });
  const listed = [{ name: "Discord", exe: "discord.exe", path: "" }];
  const got = ctx.audioCandidates(windows, listed);
  assert.equal(got.length, 14);
  assert.equal(got[0].title, "W0");
  assert.equal(got[13].title, "W13");
  assert.deepEqual(plain(ctx.audioEntryFromWindow({ title: "", exe: "Spotify.exe" })), { name: "Spotify", exe: "Spotify.exe", path: "" });
  assert.deepEqual(plain(ctx.removeByExe(listed, "DISCORD.EXE")), []);
});
