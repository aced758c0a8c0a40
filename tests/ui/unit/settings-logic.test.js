"use strict";
// The settings form's pure rules: number boxes, the name preview (which must
// give the name the recorder gives), the load and save mapping.
const test = require("node:test");
const assert = require("node:assert/strict");
const { loadPure } = require("../support/load_pure.js");

const ctx = loadPure(["app.js.d/80-settings-logic.js"]);
const plain = (v) => JSON.parse(JSON.stringify(v));

test("clampNum: empty box gives the minimum, halves go up, bounds hold", () => {
  const cases = [
    // value, min, max, fallback, expected
    ["", 10, 40, 18, 10],
    ["", 24, 240, 60, 24],
    ["", 5, 600, 120, 5],
    ["601", 5, 600, 120, 600],
    ["7.4", 5, 600, 120, 7],
    ["7.5", 5, 600, 120, 8],
    ["300", 24, 240, 60, 240],
    ["abc", 24, 240, 60, 60],
    ["1e999", 24, 240, 60, 60],
    ["-3", 10, 40, 18, 10],
    [" 30 ", 24, 240, 60, 30],
  ];
  for (const [value, min, max, fallback, expected] of cases) {
    assert.equal(ctx.clampNum(value, min, max, fallback), expected, `clampNum(${JSON.stringify(value)})`);
  }
});

test("numOrNull: zero, empty, negative and junk switch the rule off; fractions stay", () => {
  const cases = [["0", null], ["", null], ["-3", null], ["x", null], ["1.5", 1.5], ["2.5", 2.5], ["50", 50]];
  for (const [value, expected] of cases) assert.equal(ctx.numOrNull(value), expected, JSON.stringify(value));
});

test("previewClipName follows the recorder's naming step for step", () => {
  const at = new Date(2025, 2, 7, 21, 5, 9); // 7 March 2025 21:05:09 local
  const cases = [
    // template, game, expected
    ["", "", "Brivet 2025-03-07 21-05-09.mp4"],
    ["   ", "", "Brivet 2025-03-07 21-05-09.mp4"],
    ["{game} - {date}", "", "2025-03-07.mp4"],
    ["{game} {time}", "Half-Life: Alyx", "Half-Life Alyx 21-05-09.mp4"],
    ["???", "", "Brivet.mp4"],
    ["{game}", "", "Brivet.mp4"],
    ["{Date}", "", "{Date}.mp4"],
    ["{datetime}", "", "2025-03-07 21-05-09.mp4"],
    ["{year}{month}{day}{hour}{minute}{second}", "", "20250307210509.mp4"],
    // edge dashes are stripped before the bad characters become blanks
    ["?-x", "", "-x.mp4"],
    ["- _ x", "", "_ x.mp4"],
    ["·_-clip-_·", "", "clip.mp4"],
    // a slash or backslash becomes a blank; blanks made late are not collapsed
    ["a/b\\c", "", "a b c.mp4"],
    ["a: b", "", "a  b.mp4"],
    // control characters become blanks
    ["a\tb", "", "a b.mp4"],
    ["x\u0007y", "", "x y.mp4"],
    // the game label is cleaned of bad characters on its own
    ["{game}", "a/b", "a b.mp4"],
  ];
  for (const [template, game, expected] of cases) {
    assert.equal(ctx.previewClipName(template, game, at), expected, JSON.stringify([template, game]));
  }
});

test("previewClipName cuts at 200 characters (not bytes), then adds .mp4", () => {
  const at = new Date(2025, 2, 7, 21, 5, 9);
  const long = "é".repeat(250);
  const name = ctx.previewClipName(long, "", at);
  assert.equal(Array.from(name).length, 204);
  assert.equal(name, "é".repeat(200) + ".mp4");
});

test("resolution value round trip and endpoint splitting", () => {
  assert.equal(ctx.resolutionValue(1600, 900), "1600x900");
  assert.equal(ctx.resolutionValue(null, 900), "");
  assert.deepEqual(plain(ctx.parseResolution("1600x900")), { width: 1600, height: 900 });
  assert.deepEqual(plain(ctx.parseResolution("")), { width: null, height: null });
  const ends = [
    ["https://acc.r2.cloudflarestorage.com/clips?x=1", "acc.r2.cloudflarestorage.com", "clips"],
    ["HTTP://host:9000/", "host:9000", ""],
    ["s3.example.com", "s3.example.com", ""],
    ["  https://h/b/c  ", "h", "b"],
  ];
  for (const [text, host, bucket] of ends) {
    const got = ctx.splitEndpoint(text);
    assert.equal(got.host, host, text);
    assert.equal(got.bucket, bucket, text);
  }
});

test("readout texts", () => {
  assert.equal(ctx.bufferRamNote("80", "60"), "Up to 0.85 GB of RAM during busy scenes");
  assert.equal(ctx.bufferRamNote("80", ""), "Up to 0.85 GB of RAM during busy scenes");
  assert.equal(ctx.bufferRamNote("80", "0"), "Up to 0.85 GB of RAM during busy scenes");
  assert.equal(ctx.bufferRamNote("80", "240"), "Up to 3.40 GB of RAM during busy scenes");
  assert.equal(ctx.bufferRamNote("", "120"), "Up to 0.00 GB of RAM during busy scenes");
  // out of range: the figures that will be saved
  assert.equal(ctx.bufferRamNote("12900", "60"), "Up to 6.38 GB of RAM during busy scenes");
  assert.equal(ctx.bufferRamNote("80", "1000"), "Up to 3.40 GB of RAM during busy scenes");
  assert.equal(ctx.audioTrackText(0, true, false), "1 track");
  assert.equal(ctx.audioTrackText(3, true, true), "5 tracks");
  assert.equal(ctx.audioTrackText(0, false, false), "0 tracks");
  assert.equal(ctx.storageReadoutText("50", "7"), "50 GB");
  assert.equal(ctx.storageReadoutText("0", "7"), "7 days");
  assert.equal(ctx.storageReadoutText("", "-1"), "No limit");
  assert.equal(ctx.saveToastText(["frame rate"]), "Saved. frame rate needs a restart.");
  assert.equal(ctx.saveToastText(["buffer length", "frame rate"]), "Saved. buffer length, frame rate needs a restart.");
  assert.equal(ctx.saveToastText([]), "Saved and applied.");
});

const LOADED = {
  buffer_secs: 90, fps: 30, qp: 22, keyframe_interval_secs: 3, width: 1600, height: 900,
  hotkey: "Ctrl+F8", clip_dir: null, clip_name_template: "", audio_apps: [{ name: "Discord", exe: "Discord.exe", path: "" }],
  game_apps: [], game_hud_enabled: false, capture_desktop_audio: true, capture_microphone: false,
  storage_limit_gb: null, retention_days: 7, retention_requires_upload: true, clip_sound: "nope",
  discord_webhook: "", share_targets: [{ name: "X", url: "https://x.example/{url}" }],
  minimize_to_tray: true, launch_at_login: false,
  cloud: { enabled: true, account_id: "", endpoint: "h", bucket: "b", access_key_id: "k",
    secret_access_key: "\u2022".repeat(8), public_base_url: "", region: "", pause_while_gaming: false },
  transcription: { enabled: false, whisper_bin: "", model_path: "", extra_args: ["-t", "4"] },
};

test("load then save without edits gives back the record (defaults where the form fills in)", () => {
  const values = ctx.formValuesFromConfig(LOADED);
  assert.equal(values.resolution, "1600x900");
  assert.equal(values.nameTemplate, "Brivet {date} {time}");
  assert.equal(values.cloudRegion, "auto");
  assert.equal(values.whisperExtra, "-t 4");
  assert.equal(values.mic, false);
  assert.equal(values.gameHud, false);
  values.clipSound = ctx.knownClipSound(values.clipSound);
  const out = plain(ctx.configFromFormValues(LOADED, values));
  const expected = plain(LOADED);
  expected.clip_name_template = "Brivet {date} {time}";
  expected.cloud.region = "auto";
  expected.clip_sound = "bloom";
  assert.deepEqual(out, expected);
  // keys the form does not show pass through untouched
  assert.equal(out.keyframe_interval_secs, 3);
  assert.deepEqual(out.share_targets, LOADED.share_targets);
});

test("a record without cloud or transcription loads, and the saved one has all their keys", () => {
  const values = ctx.formValuesFromConfig({ buffer_secs: 120 });
  assert.equal(values.cloudPause, true);
  assert.equal(values.cloudEnabled, false);
  const out = plain(ctx.configFromFormValues({ buffer_secs: 120 }, values));
  assert.deepEqual(Object.keys(out.cloud).sort(), ["access_key_id", "account_id", "bucket", "enabled",
    "endpoint", "pause_while_gaming", "public_base_url", "region", "secret_access_key"]);
  assert.deepEqual(Object.keys(out.transcription).sort(), ["enabled", "extra_args", "model_path", "whisper_bin"]);
});

test("the save column: trims, empties and clamps", () => {
  const v = ctx.formValuesFromConfig(LOADED);
  Object.assign(v, {
    buffer: "", qp: "", fps: "", resolution: "", hotkey: "  ", clipDir: "  ", nameTemplate: "   ",
    storageLimit: "1.5", retentionDays: "2.5", cloudSecret: "  s3cret  ", cloudRegion: " ",
    whisperExtra: "  --a   b\t c ", discordWebhook: " https://discord.com/api/webhooks/1/x ",
  });
  const out = ctx.configFromFormValues(LOADED, v);
  assert.equal(out.buffer_secs, 5);
  assert.equal(out.qp, 10);
  assert.equal(out.fps, 24);
  assert.equal(out.width, null);
  assert.equal(out.height, null);
  assert.equal(out.hotkey, "F9");
  assert.equal(out.clip_dir, null);
  assert.equal(out.clip_name_template, "Brivet {date} {time}");
  assert.equal(out.storage_limit_gb, 1.5);
  assert.equal(out.retention_days, 2.5);
  assert.equal(out.cloud.secret_access_key, "s3cret");
  assert.equal(out.cloud.region, "auto");
  assert.deepEqual(plain(out.transcription.extra_args), ["--a", "b", "c"]);
  assert.equal(out.discord_webhook, "https://discord.com/api/webhooks/1/x");
});

test("the outgoing record shares nothing with the saved one", () => {
  const saved = plain(LOADED);
  const out = ctx.configFromFormValues(saved, ctx.formValuesFromConfig(saved));
  out.cloud.bucket = "changed";
  out.share_targets.push({ name: "Y", url: "" });
  assert.equal(saved.cloud.bucket, "b");
  assert.equal(saved.share_targets.length, 1);
});

test("a panel head shows the number the save sends; the box is marked when that differs from its text", () => {
  const cases = [
    // kind, text, head figure, marked
    ["buffer", "12900", 600, true],
    ["buffer", "90", 90, false],
    ["buffer", "7.5", 8, true],
    ["buffer", "", 0, true],
    ["buffer", "2", 5, true],
    ["qp", "1855", 40, true],
    ["qp", "22", 22, false],
    ["qp", "", 18, true],
    ["fps", "300", 240, true],
    ["fps", "", 60, true],
    ["fps", "120", 120, false],
  ];
  for (const [kind, text, head, marked] of cases) {
    assert.equal(ctx.savedNumberReadout(text, kind), head, `${kind} "${text}"`);
    assert.equal(ctx.boxIsClamped(text, kind), marked, `${kind} "${text}" marked`);
  }
});
