"use strict";
// Cloud clips without the DOM: matching bucket objects with local clips, the
// card record, the filter and counter, and the share menu's items.
const test = require("node:test");
const assert = require("node:assert/strict");
const { loadPure } = require("../support/load_pure.js");

const c = loadPure(["app.js.d/70-cloud-logic.js"]);
const plain = (v) => JSON.parse(JSON.stringify(v));

const KEY = "0a1b2c3d4e/Ace-clutch--1.mp4";
const object = (over = {}) => ({
  key: KEY, name: "Ace-clutch--1", size_bytes: 5000, modified: 1700000000,
  url: "https://store.example/clips/" + KEY, ...over,
});

test("an upload names its object with one '-' per character that is not an ASCII letter or digit", () => {
  const cases = [["Ace clutch #1", "Ace-clutch--1"], ["été 2", "-t--2"], ["a🎮b", "a-b"], ["", ""]];
  for (const [name, slug] of cases) assert.equal(c.cloudSlugOf(name), slug);
});

test("a local clip matches the object its upload marker names, public or path-style, query ignored", () => {
  const cases = [
    ["https://store.example/clips/" + KEY, true],
    ["https://cdn.example/" + KEY, true],
    ["https://cdn.example/" + KEY + "?X-Amz-Date=1", true],
    ["https://cdn.example/other/" + KEY.split("/")[1], false],
    ["https://cdn.example/x" + KEY, false],
    ["", false],
    [null, false],
  ];
  for (const [url, matches] of cases) {
    const clip = { path: "/clips/a.mp4", name: "unrelated", size_bytes: 1, uploaded_url: url };
    assert.equal(c.cloudMatchLocal(object(), [clip]) === clip, matches, String(url));
  }
});

test("without a marker, a clip matches by name (as is or as uploaded) and equal size", () => {
  const cases = [
    [{ name: "Ace clutch #1", size_bytes: 5000 }, true],
    [{ name: "Ace-clutch--1", size_bytes: 5000 }, true],
    [{ name: "Ace clutch #1", size_bytes: 4999 }, false],
    [{ name: "Ace clutch #2", size_bytes: 5000 }, false],
    // A clip uploaded somewhere else is a different recording.
    [{ name: "Ace clutch #1", size_bytes: 5000, uploaded_url: "https://cdn.example/ffff/Ace-clutch--1.mp4" }, false],
  ];
  for (const [clip, matches] of cases) {
    assert.equal(c.cloudMatchLocal(object(), [{ path: "/clips/x.mp4", ...clip }]) !== null, matches, JSON.stringify(clip));
  }
});

test("merging fills local path, metadata, thumbnail and user data, or cloud-only defaults", () => {
  const local = {
    path: "/clips/Ace clutch #1.mp4", name: "Ace clutch #1", size_bytes: 5000, uploaded_url: "https://cdn.example/" + KEY,
    meta: { duration_secs: 12 }, thumbnail: "/clips/.dulo/Ace.jpg", user: { favorite: true },
  };
  const onlyRemote = object({ key: "ffffffffff/Other.mp4", name: "Other", meta: { duration_secs: 3 } });
  const merged = plain(c.cloudMergeObjects([object(), onlyRemote], [local]));
  assert.equal(merged[0].localPath, local.path);
  assert.deepEqual(merged[0].meta, { duration_secs: 12 });
  assert.equal(merged[0].thumbnail, local.thumbnail);
  assert.deepEqual(merged[0].user, { favorite: true });
  assert.deepEqual(
    [merged[1].localPath, merged[1].meta, merged[1].thumbnail, merged[1].user],
    ["", { duration_secs: 3 }, "", {}],
  );
  // a matched object is named as the local clip; a cloud-only one by its object
  const card = plain(c.cloudCardRecord(merged[0]));
  assert.deepEqual(
    [card.name, card.path, card.remoteKey, card.localPath, card.url, card.uploaded_url, card.size_bytes, card.modified],
    ["Ace clutch #1", local.path, KEY, local.path, object().url, object().url, 5000, 1700000000],
  );
  assert.deepEqual([plain(c.cloudCardRecord(merged[1])).path, plain(c.cloudCardRecord(merged[1])).name], ["", "Other"]);
});

test("the filter matches lower-cased names by substring; the counter reads shown of total", () => {
  const objects = [{ name: "Ace Clutch" }, { name: "boss fight" }, { name: "ACE-2" }, { name: "Boss-2", localName: "Boss 2" }];
  const cases = [["", 4], ["  ace ", 2], ["FIGHT", 1], ["track:mic", 0], ["boss 2", 1], ["boss-2", 1]];
  for (const [filter, n] of cases) assert.equal(c.cloudFilterObjects(objects, filter).length, n, filter);
  assert.equal(c.cloudCountText(0, 3), "0 of 3");
  assert.equal(c.cloudCountText(0, 0), "");
  assert.equal(c.cloudTotalBytes([{ size_bytes: 5 }, {}, { size_bytes: 7 }]), 12);
});

test("share menu items follow share_options", () => {
  const size = (b) => Math.round(b / 1e6) + " MB";
  const labels = (items) => items.map((i) => (i === "sep" ? "—" : (i.disabled ? "(off) " : "") + i.label));
  const base = { uploaded: false, cloud_enabled: false, discord_ready: false, discord_direct: false, size_bytes: 12e6, targets: [] };
  const cases = [
    [{}, ["(off) Upload and copy link", "—", "Show in folder"]],
    [{ cloud_enabled: true }, ["Upload and copy link", "—", "Show in folder"]],
    [{ uploaded: true }, ["Copy link", "Open link in browser", "—", "Show in folder"]],
    [{ discord_ready: true }, ["Send to Discord (12 MB \u2014 posts a link)", "(off) Upload and copy link", "—", "Show in folder"]],
    [{ discord_ready: true, discord_direct: true, uploaded: true },
      ["Send to Discord (uploads the file)", "Copy link", "Open link in browser", "—", "Show in folder"]],
    [{ targets: [{ name: "Mastodon", url: "https://m.example/share?u={url}" }] },
      ["(off) Upload and copy link", "—", "(off) Share to Mastodon", "—", "Show in folder"]],
    [{ cloud_enabled: true, targets: [{ name: "A", url: "a" }, { name: "B", url: "b" }] },
      ["Upload and copy link", "—", "Share to A", "Share to B", "—", "Show in folder"]],
  ];
  for (const [over, want] of cases) assert.deepEqual(plain(labels(c.shareMenuModel({ ...base, ...over }, size))), want, JSON.stringify(over));
});
