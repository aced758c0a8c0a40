"use strict";
// The Library view's pure helpers: clip records, sorting, album filters,
// the object key of an uploaded clip, selection keys and the view's texts.
const test = require("node:test");
const assert = require("node:assert/strict");
const { loadPure } = require("../support/load_pure.js");

const plain = (value) => JSON.parse(JSON.stringify(value));
const page = () => loadPure(["app.js.d/50-library-model.js"]);

test("userMeta completes a partial user record in place", () => {
  const ctx = page();
  const cases = [
    [undefined, { tags: [], albums: [], notes: "", game: "", transcript: "", favorite: false }],
    [{ favorite: "yes", tags: "x" }, { favorite: false, tags: [], albums: [], notes: "", game: "", transcript: "" }],
    [{ favorite: true, tags: ["a"], notes: "n", albums: ["album-1"] }, { favorite: true, tags: ["a"], notes: "n", albums: ["album-1"], game: "", transcript: "" }],
  ];
  for (const [user, want] of cases) {
    const clip = { user };
    const got = ctx.userMeta(clip);
    assert.equal(got, clip.user, "the record is completed in place");
    const sorted = (o) => Object.fromEntries(Object.entries(plain(o)).sort());
    assert.deepEqual(sorted(got), sorted(want), JSON.stringify(user));
  }
});

test("sourceTracks drops every Mix entry and keeps the stored order", () => {
  const ctx = page();
  assert.deepEqual(plain(ctx.sourceTracks({ meta: { tracks: ["Mix", "Discord", "Mix", "Mic"] } })), ["Discord", "Mic"]);
  assert.deepEqual(plain(ctx.sourceTracks({ meta: null })), []);
  assert.deepEqual(plain(ctx.sourceTracks({})), []);
});

test("the five sort modes order a copy stably", () => {
  const ctx = page();
  // Listed newest first, as list_clips answers; b and c tie on time, size and length.
  const list = [
    { name: "b", modified: 300, size_bytes: 20, meta: { duration_secs: 10 } },
    { name: "c", modified: 300, size_bytes: 20, meta: { duration_secs: 10 } },
    { name: "Á", modified: 200, size_bytes: 50, meta: null },
    { name: "a", modified: 100, meta: { duration_secs: 40 } },
  ];
  const cases = [
    ["new", ["b", "c", "Á", "a"]],
    ["old", ["a", "Á", "b", "c"]],
    ["big", ["Á", "b", "c", "a"]],
    ["long", ["a", "b", "c", "Á"]],
    ["name", ["a", "Á", "b", "c"]],
    ["bogus", ["b", "c", "Á", "a"]],
  ];
  for (const [mode, want] of cases) {
    const sorted = ctx.sortClips(list, mode);
    assert.notEqual(sorted, list);
    assert.deepEqual(plain(sorted.map((c) => c.name)), want, mode);
  }
  assert.deepEqual(list.map((c) => c.name), ["b", "c", "Á", "a"], "the source list is left alone");
});

test("album filters: all, favourites, the trash and user albums", () => {
  const ctx = page();
  const library = [
    { name: "fav", user: { favorite: true, albums: ["album-x"] } },
    { name: "plain", user: {} },
    { name: "other", user: { albums: ["album-y", "album-x"] } },
  ];
  const trash = [{ name: "gone", trashed: true, user: {} }];
  const everything = () => true;
  const cases = [
    ["", ["fav", "plain", "other"]],
    ["favorites", ["fav"]],
    ["album-x", ["fav", "other"]],
    ["album-none", []],
    ["trash", ["gone"]],
  ];
  for (const [album, want] of cases) {
    assert.deepEqual(plain(ctx.pickVisibleClips(library, trash, album, "", "new", everything).map((c) => c.name)), want, album);
  }
  const seen = [];
  ctx.pickVisibleClips(library, trash, "", "  MiXeD Case ", "new", (c, q) => { seen.push(q); return true; });
  assert.equal(seen[0], "mixed case", "the predicate gets the search text trimmed and lower-cased");
  assert.equal(ctx.albumClipCount(library, "album-x"), 2);
});

test("cloudKeyFor finds the object key of an uploaded copy", () => {
  const ctx = page();
  const cases = [
    [{ uploaded_url: "https://acct.r2.example.com/bucket/a1b2c3d4e5/clip.mp4" }, "a1b2c3d4e5/clip.mp4"],
    [{ uploaded_url: "https://pub.example.com/a1b2c3d4e5/clip.mp4" }, "a1b2c3d4e5/clip.mp4"],
    [{ uploaded_url: "https://pub.example.com/a1b2c3d4e5/clip.mp4?X-Amz-Signature=abc" }, "a1b2c3d4e5/clip.mp4"],
    [{ uploaded_url: "http://127.0.0.1:9000/b/k/c.mp4" }, "k/c.mp4"],
    [{ uploaded_url: "https://pub.example.com/single.mp4" }, "single.mp4"],
    [{ uploaded_url: "https://pub.example.com/" }, ""],
    [{ uploaded_url: "https://pub.example.com" }, ""],
    [{ uploaded_url: "ftp://host/a/b" }, ""],
    [{ uploaded_url: "" }, ""],
    [{ uploaded_url: null }, ""],
    [{ remoteKey: "k9/x.mp4", uploaded_url: "https://h/b/other/y.mp4" }, "k9/x.mp4"],
  ];
  for (const [clip, want] of cases) assert.equal(ctx.cloudKeyFor(clip), want, JSON.stringify(clip));
});

test("selection keys tell cloud objects from local files", () => {
  const ctx = page();
  assert.equal(ctx.selKey({ remoteKey: "k/a.mp4", localPath: "/c/a.mp4" }), "cloud:k/a.mp4");
  assert.equal(ctx.selKey({ path: "/c/a.mp4", name: "a" }), "local:/c/a.mp4");
  assert.equal(ctx.selKey({ path: "", name: "a" }), "local:a");
});

test("the count, the filtered note and album ids read as the view shows them", () => {
  const ctx = page();
  const albums = [{ id: "album-1", name: "<b>Best</b>" }];
  const notes = [
    ["", "", "your library has no clips yet."],
    ["", "  ace ", "Nothing in your library matches \u201cace\u201d."],
    ["favorites", "x", "Nothing in Favorites matches \u201cx\u201d."],
    ["album-1", "", "<b>Best</b> has no clips yet."],
    ["trash", "", "this album has no clips yet."],
    ["album-gone", "q", "Nothing in this album matches \u201cq\u201d."],
  ];
  for (const [album, query, want] of notes) assert.equal(ctx.filteredEmptyNote(album, albums, query), want);
  assert.equal(ctx.clipCountText(3, 10), "3 of 10");
  assert.equal(ctx.clipCountText(0, 0), "");
  assert.equal(ctx.newAlbumId(1_700_000_000_123), "album-" + (1_700_000_000_123).toString(36));
  assert.match(ctx.newAlbumId(Date.now()), /^album-[0-9a-z]+$/);
  assert.deepEqual(plain(ctx.parseTagsField("a, ,b,")), ["a", "b"]);
  assert.deepEqual(plain(ctx.parseTagsField("  ")), []);
  assert.equal(ctx.pluralS(1), "");
  assert.equal(ctx.pluralS(0), "s");
});
