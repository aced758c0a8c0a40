"use strict";
// Shared pieces of the Settings pages tests (not a test file itself).
const { openPage } = require("../support/browser");

const MASK = "\u2022".repeat(8);

// A stored record unlike the defaults in every key the form shows.
const LOADED = {
  buffer_secs: 90, fps: 30, qp: 22, keyframe_interval_secs: 3, width: 1280, height: 720, hotkey: "Ctrl+F8",
  clip_dir: "/home/user/Clips", clip_name_template: "{game} {time}",
  audio_apps: [{ name: "Spotify", exe: "Spotify.exe", path: "/opt/spotify/spotify" }],
  game_apps: [{ name: "Arena", exe: "arena.exe", path: "/games/arena/arena.exe" }],
  game_hud_enabled: false, capture_desktop_audio: false, capture_microphone: true,
  storage_limit_gb: 50, retention_days: 14, retention_requires_upload: true, clip_sound: "wood",
  discord_webhook: "https://discord.com/api/webhooks/1/abc",
  share_targets: [{ name: "Mine", url: "https://share.example/?u={url}" }],
  minimize_to_tray: false, launch_at_login: true,
  cloud: { enabled: true, account_id: "acc", endpoint: "s3.example.com", bucket: "clips", access_key_id: "AKID",
    secret_access_key: MASK, public_base_url: "https://cdn.example.com", region: "eu-west-1", pause_while_gaming: false },
  transcription: { enabled: true, whisper_bin: "/usr/bin/whisper-cli", model_path: "/m/base.bin", extra_args: ["-t", "4"] },
};

// A fake-bridge set-up that stores `config` as the settings record.
const withConfig = (fake, config) => { fake.state.config = config; };

// Opens the page with the fake bridge (`setup(fake, arg)` runs before the
// page's scripts), shows Settings and waits for the form to load.
async function openSettings(harness, setup, arg, size = {}) {
  const opened = await openPage(harness.browser, harness.server.url + "index.html", { fake: { setup, arg }, ...size });
  await opened.page.click('.rail [data-view="settings"]');
  await opened.page.waitForFunction(() => savedConfig !== null && !document.getElementById("view-settings").classList.contains("hidden"));
  return opened;
}

// Presses Save; answers the record save_config received.
async function save(page, bridge) {
  const before = (await bridge.calls("save_config")).length;
  await page.click("#settings-save");
  const calls = await bridge.waitForCalls("save_config", before + 1);
  await page.waitForFunction(() => !document.getElementById("settings-save").disabled);
  return calls[before].config;
}

// Chooses a value of a select (the custom drop-down stands over it).
async function setSelect(page, id, value) {
  await page.evaluate(([i, v]) => {
    const el = document.getElementById(i);
    el.value = v;
    el.dispatchEvent(new Event("input", { bubbles: true }));
    el.dispatchEvent(new Event("change", { bubbles: true }));
  }, [id, value]);
}

// Every toast shown so far, "bad: " before an error's text (the fake bridge
// keeps them after they time out).
const toastTexts = (page) => page.evaluate(() => window.__fakeBridge.state.toasts);
const waitToasts = (page, n) => page.waitForFunction((count) => window.__fakeBridge.state.toasts.length >= count, n);
// The same as {bad, text}.
const toasts = async (page) => (await toastTexts(page))
  .map((t) => (t.startsWith("bad: ") ? { bad: true, text: t.slice(5) } : { bad: false, text: t }));

module.exports = { MASK, LOADED, withConfig, openSettings, save, setSelect, toastTexts, waitToasts, toasts };
