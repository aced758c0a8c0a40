"use strict";
// The Settings view against the real program through its loopback test
// bridge (scratch HOME): every control loads from get_config and saves its
// key into brivet.toml; numbers are clamped; a refused save leaves the file.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { saveScreenshot } = require("../support/browser");
const { MASK, readToml, saveForm, openDetails, useSettingsSession } = require("./settings-real-helpers");

const session = useSettingsSession(test);

test("every control loads from get_config and its change lands in brivet.toml", { skip: session.skip }, async () => {
  const seedDir = path.join(session.brivet.home, "Videos", "Seeded");
  const seed = {
    buffer_secs: 90, fps: 30, qp: 22, keyframe_interval_secs: 3, width: 1280, height: 720, hotkey: "Ctrl+F7",
    clip_dir: seedDir, clip_name_template: "{game} {time}",
    audio_apps: [{ name: "Spotify", exe: "Spotify.exe", path: "" }],
    game_apps: [{ name: "Arena", exe: "arena.exe", path: "/games/arena/arena.exe" }],
    game_hud_enabled: false, capture_desktop_audio: false, capture_microphone: true,
    storage_limit_gb: 50, retention_days: 14, retention_requires_upload: true, clip_sound: "wood",
    discord_webhook: "https://discord.com/api/webhooks/1/abc",
    share_targets: [{ name: "Mine", url: "https://share.example/?u={url}" }],
    minimize_to_tray: false, launch_at_login: false,
    cloud: { enabled: true, account_id: "acc", endpoint: "s3.example.com", bucket: "clips", access_key_id: "AKID",
      secret_access_key: "seed-secret", public_base_url: "https://cdn.example.com", region: "eu-west-1", pause_while_gaming: false },
    transcription: { enabled: true, whisper_bin: "/usr/bin/whisper-cli", model_path: "/m/base.bin", extra_args: ["-t", "4"] },
  };
  await session.call("save_config", { config: seed });
  const { page, errors, context } = await session.openSettings();
  try {
    const v = (id) => page.inputValue(`#${id}`);
    const c = (id) => page.isChecked(`#${id}`);
    const loaded = [
      ["s-buffer", v, "90"], ["s-resolution", v, "1280x720"], ["s-hotkey", v, "Ctrl+F7"], ["s-qp", v, "22"],
      ["s-fps", v, "30"], ["s-desktop-audio", c, false], ["s-mic", c, true], ["s-clip-dir", v, seedDir],
      ["s-name-template", v, "{game} {time}"], ["s-storage-limit", v, "50"], ["s-retention-days", v, "14"],
      ["s-retention-uploaded", c, true], ["s-cloud-enabled", c, true], ["s-cloud-endpoint", v, "s3.example.com"],
      ["s-cloud-region", v, "eu-west-1"], ["s-cloud-bucket", v, "clips"], ["s-cloud-account", v, "acc"],
      ["s-cloud-key", v, "AKID"], ["s-cloud-secret", v, MASK], ["s-cloud-public", v, "https://cdn.example.com"],
      ["s-cloud-pause", c, false], ["s-whisper-enabled", c, true], ["s-whisper-bin", v, "/usr/bin/whisper-cli"],
      ["s-whisper-model", v, "/m/base.bin"], ["s-whisper-extra", v, "-t 4"], ["s-game-hud", c, false],
      ["s-games", v, "Arena | arena.exe | /games/arena/arena.exe"],
      ["s-discord-webhook", v, "https://discord.com/api/webhooks/1/abc"], ["s-tray", c, false], ["s-autostart", c, false],
    ];
    for (const [id, read, expected] of loaded) assert.equal(await read(id), expected, `${id} loads`);
    assert.equal(await page.getAttribute("#sound-list .sound-row.on", "data-sound"), "wood");
    assert.deepEqual(await page.$$eval("#audio-list .game-name", (n) => n.map((x) => x.textContent)), ["Spotify"]);
    await saveScreenshot(page, "settings-real-loaded-1280x800");

    const newDir = path.join(session.brivet.home, "Videos", "Fresh clips");
    await page.fill("#s-buffer", "240");
    await page.evaluate(() => {
      const s = document.getElementById("s-resolution");
      s.value = "1920x1080";
      s.dispatchEvent(new Event("change", { bubbles: true }));
    });
    await page.fill("#s-qp", "28");
    await page.click('#fps-presets [data-fps="120"]');
    await page.check("#s-desktop-audio");
    await page.uncheck("#s-mic");
    await page.fill("#s-clip-dir", newDir);
    await page.fill("#s-name-template", "{date} {game}");
    await page.fill("#s-storage-limit", "1.5");
    await page.fill("#s-retention-days", "");
    await page.uncheck("#s-retention-uploaded");
    await page.uncheck("#s-cloud-enabled");
    await page.fill("#s-cloud-endpoint", "r2.example.net");
    await page.fill("#s-cloud-region", "");
    await page.fill("#s-cloud-bucket", "b2");
    await page.fill("#s-cloud-account", "acc2");
    await page.fill("#s-cloud-key", "KEY2");
    await page.fill("#s-cloud-public", "https://pub.example.net");
    await page.check("#s-cloud-pause");
    await openDetails(page, "s-whisper-bin");
    await page.fill("#s-whisper-bin", "/opt/w/whisper");
    await page.fill("#s-whisper-model", "/opt/w/model.bin");
    await page.fill("#s-whisper-extra", "--threads 2");
    await page.check("#s-game-hud");
    await openDetails(page, "s-games");
    await page.fill("#s-games", "Arena | arena.exe | /games/arena/arena.exe\nZed.exe");
    await page.click('#sound-list [data-sound="arcade"] .sound-pick');
    await openDetails(page, "s-discord-webhook");
    await page.fill("#s-discord-webhook", "");
    await page.check("#s-tray");
    await page.check("#s-autostart");
    const shown = await saveForm(page);
    // The running program was started with the default keyframe interval, so
    // the seeded one waits for a restart too.
    assert.ok(shown.at(-1).startsWith("Saved. buffer length, frame rate, quality, resolution, keyframe interval, audio sources, clip folder"), shown.join(" / "));

    const doc = readToml(session.settingsFile());
    const expected = [
      ["", "buffer_secs", "240"], ["", "fps", "120"], ["", "qp", "28"], ["", "keyframe_interval_secs", "3"],
      ["", "width", "1920"], ["", "height", "1080"], ["", "hotkey", '"Ctrl+F7"'], ["", "clip_dir", JSON.stringify(newDir)],
      ["", "clip_name_template", '"{date} {game}"'], ["", "game_hud_enabled", "true"],
      ["", "capture_desktop_audio", "true"], ["", "capture_microphone", "false"], ["", "storage_limit_gb", "1.5"],
      ["", "retention_days", undefined], ["", "retention_requires_upload", "false"], ["", "clip_sound", '"arcade"'],
      ["", "discord_webhook", '""'], ["", "minimize_to_tray", "true"], ["", "launch_at_login", "true"],
      ["audio_apps[0]", "exe", '"Spotify.exe"'], ["game_apps[0]", "name", '"Arena"'], ["game_apps[1]", "exe", '"Zed.exe"'],
      ["game_apps[1]", "name", '"Zed"'], ["share_targets[0]", "name", '"Mine"'],
      ["cloud", "enabled", "false"], ["cloud", "account_id", '"acc2"'], ["cloud", "endpoint", '"r2.example.net"'],
      ["cloud", "bucket", '"b2"'], ["cloud", "access_key_id", '"KEY2"'], ["cloud", "public_base_url", '"https://pub.example.net"'],
      ["cloud", "region", '"auto"'], ["cloud", "pause_while_gaming", "true"],
      ["transcription", "enabled", "true"], ["transcription", "whisper_bin", '"/opt/w/whisper"'],
      ["transcription", "model_path", '"/opt/w/model.bin"'], ["transcription", "extra_args", '["--threads", "2"]'],
    ];
    for (const [table, key, raw] of expected) assert.equal(doc[table] && doc[table][key], raw, `[${table}] ${key}`);
    // the stored secret stayed the seeded one, protected in the file
    assert.match(doc.cloud.secret_access_key, /^"dpapi:[0-9a-f]+"$/);
    assert.doesNotMatch(fs.readFileSync(session.settingsFile(), "utf8"), /seed-secret/);
    const answered = await session.call("get_config");
    assert.equal(answered.cloud.secret_access_key, MASK);
    assert.ok(fs.statSync(newDir).isDirectory(), "the new clip folder was made");
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test("numbers are clamped before they reach the file", { skip: session.skip }, async () => {
  const { page, context } = await session.openSettings();
  try {
    const cases = [
      // box, typed, key, raw value in the file
      ["s-buffer", "601", "buffer_secs", "600"],
      ["s-buffer", "7.5", "buffer_secs", "8"],
      ["s-fps", "", "fps", "24"],
      ["s-fps", "300", "fps", "240"],
      ["s-qp", "", "qp", "10"],
      ["s-storage-limit", "-3", "storage_limit_gb", undefined],
    ];
    for (const [box, typed, key, raw] of cases) {
      await page.fill(`#${box}`, typed);
      await saveForm(page);
      assert.equal(readToml(session.settingsFile())[""][key], raw, `${box} "${typed}"`);
    }
  } finally {
    await context.close();
  }
});

test("a refused save shows the program's message and leaves the file as it was", { skip: session.skip }, async () => {
  const { page, context } = await session.openSettings();
  try {
    const before = fs.readFileSync(session.settingsFile());
    await page.fill("#s-retention-days", "2.5");
    const shown = await saveForm(page);
    assert.equal(shown.length, 1);
    assert.match(shown[0], /^bad: invalid args `config` for command `save_config`: .*2\.5/);
    assert.deepEqual(fs.readFileSync(session.settingsFile()), before);
    assert.equal(await page.isVisible("#save-row"), true, "the edits stay unsaved");
  } finally {
    await context.close();
  }
});
