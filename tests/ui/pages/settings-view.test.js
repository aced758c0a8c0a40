"use strict";
// The Settings view in Chromium against the scripted fake bridge: loading
// and saving every control, clamps, the save answers (restart, warnings,
// refusal), dirty tracking, revert and the leave guard, the cloud panel, the
// transcriber, clip sounds and the name preview.
const test = require("node:test");
const assert = require("node:assert/strict");
const { startStaticServer } = require("../support/static_server");
const { launchBrowser, openPage, saveScreenshot, browserSkipReason } = require("../support/browser");

const skip = browserSkipReason() || false;
let server;
let browser;

test.before(async () => {
  if (skip) return;
  server = await startStaticServer();
  browser = await launchBrowser();
});
test.after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
});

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

async function openSettings(setup, arg, size = {}) {
  const opened = await openPage(browser, server.url + "index.html", { fake: { setup, arg }, ...size });
  await opened.page.click('.rail [data-view="settings"]');
  await opened.page.waitForFunction(() => savedConfig !== null && !document.getElementById("view-settings").classList.contains("hidden"));
  return opened;
}

const withConfig = (fake, config) => { fake.state.config = config; };

async function save(page, bridge) {
  const before = (await bridge.calls("save_config")).length;
  await page.click("#settings-save");
  const calls = await bridge.waitForCalls("save_config", before + 1);
  await page.waitForFunction(() => !document.getElementById("settings-save").disabled);
  return calls[before].config;
}

async function setSelect(page, id, value) {
  await page.evaluate(([i, v]) => {
    const el = document.getElementById(i);
    el.value = v;
    el.dispatchEvent(new Event("input", { bubbles: true }));
    el.dispatchEvent(new Event("change", { bubbles: true }));
  }, [id, value]);
}

// Every toast shown so far as {bad, text} (the fake bridge keeps them after they time out).
const toasts = (page) => page.evaluate(() => window.__fakeBridge.state.toasts
  .map((t) => (t.startsWith("bad: ") ? { bad: true, text: t.slice(5) } : { bad: false, text: t })));

test("every control shows its key of the loaded record", { skip }, async () => {
  const { page, errors, context } = await openSettings(withConfig, LOADED);
  try {
    const shown = await page.evaluate(() => {
      const v = (id) => document.getElementById(id).value;
      const c = (id) => document.getElementById(id).checked;
      return {
        buffer: v("s-buffer"), bufferRange: v("s-buffer-range"), resolution: v("s-resolution"), hotkey: v("s-hotkey"),
        qp: v("s-qp"), qpRange: v("s-qp-range"), fps: v("s-fps"), desktop: c("s-desktop-audio"), mic: c("s-mic"),
        clipDir: v("s-clip-dir"), template: v("s-name-template"), limit: v("s-storage-limit"), days: v("s-retention-days"),
        uploaded: c("s-retention-uploaded"), cloudOn: c("s-cloud-enabled"), endpoint: v("s-cloud-endpoint"),
        region: v("s-cloud-region"), bucket: v("s-cloud-bucket"), account: v("s-cloud-account"), key: v("s-cloud-key"),
        secret: v("s-cloud-secret"), pub: v("s-cloud-public"), pause: c("s-cloud-pause"), whisperOn: c("s-whisper-enabled"),
        bin: v("s-whisper-bin"), model: v("s-whisper-model"), extra: v("s-whisper-extra"), hud: c("s-game-hud"),
        games: v("s-games"), webhook: v("s-discord-webhook"), tray: c("s-tray"), autostart: c("s-autostart"),
        sound: document.querySelector("#sound-list .sound-row.on").dataset.sound,
        audioRows: [...document.querySelectorAll("#audio-list .game-name")].map((n) => n.textContent),
        gameRows: [...document.querySelectorAll("#game-list .game-name")].map((n) => n.textContent),
        activeFps: [...document.querySelectorAll("#fps-presets .chip.active")].map((b) => b.dataset.fps),
        readouts: ["buffer-readout", "fps-readout", "quality-readout", "cloud-readout", "whisper-readout",
          "games-readout", "audio-readout", "storage-readout"].map((id) => document.getElementById(id).textContent),
        note: document.getElementById("s-buffer-note").textContent,
        whisper: [document.getElementById("whisper-setup-note").textContent, document.getElementById("whisper-dot").dataset.state],
      };
    });
    assert.deepEqual(shown, {
      buffer: "90", bufferRange: "90", resolution: "1280x720", hotkey: "Ctrl+F8", qp: "22", qpRange: "22", fps: "30",
      desktop: false, mic: true, clipDir: "/home/user/Clips", template: "{game} {time}", limit: "50", days: "14",
      uploaded: true, cloudOn: true, endpoint: "s3.example.com", region: "eu-west-1", bucket: "clips", account: "acc",
      key: "AKID", secret: MASK, pub: "https://cdn.example.com", pause: false, whisperOn: true,
      bin: "/usr/bin/whisper-cli", model: "/m/base.bin", extra: "-t 4", hud: false,
      games: "Arena | arena.exe | /games/arena/arena.exe", webhook: "https://discord.com/api/webhooks/1/abc",
      tray: false, autostart: true, sound: "wood", audioRows: ["Spotify"], gameRows: ["Arena"], activeFps: ["30"],
      readouts: ["90s", "30fps", "QP 22", "On", "On", "Off", "2 tracks", "50 GB"],
      note: "Up to 0.48 GB of RAM during busy scenes",
      whisper: ["Ready. Brivet transcribes clips locally, on demand.", "ok"],
    });
    assert.equal(await page.isVisible("#save-row"), false, "loading leaves the form clean");
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test("a change of each control saves its key; keys the form does not show pass through", { skip }, async () => {
  const { page, bridge, errors, context } = await openSettings(withConfig, LOADED);
  try {
    await page.fill("#s-buffer", "240");
    await setSelect(page, "s-resolution", "1920x1080");
    await page.fill("#s-qp", "28");
    await page.click('#fps-presets [data-fps="120"]');
    await page.check("#s-desktop-audio");
    await page.uncheck("#s-mic");
    await page.fill("#s-clip-dir", "  /media/clips  ");
    await page.fill("#s-name-template", " {date} {game} ");
    await page.fill("#s-storage-limit", "1.5");
    await page.fill("#s-retention-days", "0");
    await page.uncheck("#s-retention-uploaded");
    await page.uncheck("#s-cloud-enabled");
    await page.fill("#s-cloud-endpoint", " r2.example.net ");
    await page.fill("#s-cloud-region", "");
    await page.fill("#s-cloud-bucket", " b2 ");
    await page.fill("#s-cloud-account", " acc2 ");
    await page.fill("#s-cloud-key", " KEY2 ");
    await page.fill("#s-cloud-secret", " new-secret ");
    await page.fill("#s-cloud-public", " ");
    await page.check("#s-cloud-pause");
    await page.evaluate(() => { document.querySelector("#view-settings details:has(#s-whisper-bin)").open = true; });
    await page.fill("#s-whisper-bin", " /opt/w/whisper ");
    await page.fill("#s-whisper-model", " /opt/w/model.bin ");
    await page.fill("#s-whisper-extra", "  --threads   2 ");
    await page.check("#s-game-hud");
    await page.evaluate(() => { document.querySelector("#view-settings details:has(#s-games)").open = true; });
    await page.fill("#s-games", "Arena | arena.exe | /games/arena/arena.exe\nZed.exe");
    await page.click('#sound-list [data-sound="arcade"] .sound-pick');
    await page.evaluate(() => { document.querySelector("#view-settings details:has(#s-discord-webhook)").open = true; });
    await page.fill("#s-discord-webhook", "");
    await page.check("#s-tray");
    await page.uncheck("#s-autostart");
    const sent = await save(page, bridge);
    assert.deepEqual(sent, {
      ...LOADED,
      buffer_secs: 240, width: 1920, height: 1080, qp: 28, fps: 120, capture_desktop_audio: true,
      capture_microphone: false, clip_dir: "/media/clips", clip_name_template: "{date} {game}",
      storage_limit_gb: 1.5, retention_days: null, retention_requires_upload: false,
      cloud: { enabled: false, account_id: "acc2", endpoint: "r2.example.net", bucket: "b2", access_key_id: "KEY2",
        secret_access_key: "new-secret", public_base_url: "", region: "auto", pause_while_gaming: true },
      transcription: { enabled: true, whisper_bin: "/opt/w/whisper", model_path: "/opt/w/model.bin", extra_args: ["--threads", "2"] },
      game_hud_enabled: true,
      game_apps: [{ name: "Arena", exe: "arena.exe", path: "/games/arena/arena.exe" }, { name: "Zed", exe: "Zed.exe", path: "" }],
      clip_sound: "arcade", discord_webhook: "", minimize_to_tray: true, launch_at_login: false,
    });
    assert.deepEqual(await bridge.calls("preview_sound"), [{ name: "arcade" }]);
    assert.equal(await page.isVisible("#save-row"), false, "a save leaves the form clean");
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test("number boxes clamp and round; limits switch off at zero", { skip }, async () => {
  const cases = [
    // box, typed, key, saved
    ["s-buffer", "601", "buffer_secs", 600],
    ["s-buffer", "7.4", "buffer_secs", 7],
    ["s-buffer", "7.5", "buffer_secs", 8],
    ["s-buffer", "", "buffer_secs", 5],
    ["s-fps", "300", "fps", 240],
    ["s-fps", "", "fps", 24],
    ["s-qp", "", "qp", 10],
    ["s-qp", "99", "qp", 40],
    ["s-storage-limit", "0", "storage_limit_gb", null],
    ["s-storage-limit", "", "storage_limit_gb", null],
    ["s-storage-limit", "-3", "storage_limit_gb", null],
    ["s-storage-limit", "1.5", "storage_limit_gb", 1.5],
    ["s-retention-days", "2.5", "retention_days", 2.5],
  ];
  const { page, bridge, context } = await openSettings();
  try {
    for (const [box, typed, key, expected] of cases) {
      await page.fill(`#${box}`, typed);
      const sent = await save(page, bridge);
      assert.equal(sent[key], expected, `${box} "${typed}"`);
    }
    // the readouts of empty boxes read differently from what is saved
    await page.fill("#s-qp", "");
    await page.fill("#s-fps", "");
    await page.fill("#s-buffer", "");
    assert.deepEqual(await page.evaluate(() => ["quality-readout", "fps-readout", "buffer-readout"]
      .map((id) => document.getElementById(id).textContent)), ["QP 18", "60fps", "0s"]);
  } finally {
    await context.close();
  }
});

test("resolution: a custom size is offered and kept; Match my monitor sends nothing", { skip }, async () => {
  const { page, bridge, context } = await openSettings(withConfig, { ...LOADED, width: 1600, height: 900 });
  try {
    const option = await page.evaluate(() => {
      const s = document.getElementById("s-resolution");
      return { value: s.value, label: s.options[s.selectedIndex].textContent };
    });
    assert.deepEqual(option, { value: "1600x900", label: "900p (custom)" });
    await page.fill("#s-buffer", "91");
    let sent = await save(page, bridge);
    assert.deepEqual([sent.width, sent.height], [1600, 900]);
    await setSelect(page, "s-resolution", "");
    sent = await save(page, bridge);
    assert.deepEqual([sent.width, sent.height], [null, null]);
  } finally {
    await context.close();
  }
});

test("save answers: the restart toast and banner, warnings as error toasts, a dismissed banner comes back", { skip }, async () => {
  const { page, bridge, context } = await openSettings((fake) => {
    fake.state.saveAnswer = { needs_restart: ["frame rate"], warnings: ["cleanup removed 3 old clips"] };
  });
  try {
    await page.fill("#s-fps", "30");
    await save(page, bridge);
    await page.waitForFunction(() => !document.getElementById("banner").classList.contains("hidden"));
    assert.equal(await page.textContent("#banner-text"), "Saved. frame rate takes effect after a restart.");
    const shown = await toasts(page);
    assert.deepEqual(shown, [
      { bad: true, text: "cleanup removed 3 old clips" },
      { bad: false, text: "Saved. frame rate needs a restart." },
    ]);
    await page.click("#banner-dismiss");
    assert.equal(await page.isVisible("#banner"), false);
    await page.evaluate(() => {
      window.__fakeBridge.state.saveAnswer = { needs_restart: ["buffer length", "frame rate"], warnings: [] };
    });
    await page.fill("#s-buffer", "60");
    await save(page, bridge);
    await page.waitForFunction(() => document.getElementById("banner-text").textContent
      === "Saved. buffer length, frame rate take effect after a restart." && !document.getElementById("banner").classList.contains("hidden"));
    assert.equal((await toasts(page)).at(-1).text, "Saved. buffer length, frame rate needs a restart.");
    // the same items again: the dismissal is cleared by the save
    await page.click("#banner-dismiss");
    await page.fill("#s-buffer", "61");
    await save(page, bridge);
    await page.waitForFunction(() => !document.getElementById("banner").classList.contains("hidden"));
    // a save that needs nothing empties the list
    await page.evaluate(() => { window.__fakeBridge.state.saveAnswer = { needs_restart: [], warnings: [] }; });
    await page.fill("#s-buffer", "62");
    await save(page, bridge);
    assert.equal((await toasts(page)).at(-1).text, "Saved and applied.");
    await page.waitForFunction(() => document.getElementById("banner").classList.contains("hidden"));
    // the status poll and the list reload follow every save
    assert.ok((await bridge.calls("list_clips")).length >= 4);
  } finally {
    await context.close();
  }
});

test("a refused save shows the message and keeps the edits unsaved", { skip }, async () => {
  const refusal = "invalid args `config` for command `save_config`: invalid type: floating point `2.5`, expected u32";
  const { page, bridge, context } = await openSettings((fake, text) => {
    fake.define({ save_config: () => { throw text; } });
  }, refusal);
  try {
    await page.fill("#s-retention-days", "2.5");
    await save(page, bridge);
    await page.waitForFunction(() => window.__fakeBridge.state.toasts.length > 0);
    assert.deepEqual(await toasts(page), [{ bad: true, text: refusal }]);
    assert.equal(await page.isVisible("#save-row"), true);
    assert.equal(await page.textContent("#settings-dirty"), "Unsaved changes");
    assert.equal(await page.evaluate(() => savedConfig.retention_days), null);
    assert.equal(await page.evaluate(() => document.getElementById("settings-save").disabled), false);
  } finally {
    await context.close();
  }
});

test("every listed control, chip and button marks the form dirty; Reset and reload clean it", { skip }, async () => {
  const { page, bridge, context } = await openSettings(withConfig, LOADED);
  try {
    const ids = await page.evaluate(() => dirtyInputs);
    assert.equal(ids.length, 32);
    for (const id of ids) {
      await page.evaluate(() => clearDirty());
      await page.evaluate((i) => document.getElementById(i).dispatchEvent(new Event("input", { bubbles: true })), id);
      assert.equal(await page.evaluate(() => dirty), true, id);
    }
    const clicks = ['#fps-presets [data-fps="60"]', '#name-presets [data-template="{game} - {time}"]',
      "#s-clip-dir-default", '#sound-list [data-sound="thump"] .sound-pick'];
    for (const selector of clicks) {
      await page.evaluate(() => clearDirty());
      await page.click(selector);
      assert.equal(await page.evaluate(() => dirty), true, selector);
    }
    assert.equal(await page.inputValue("#s-name-template"), "{game} - {time}");
    // leaving a filled endpoint marks dirty even unchanged
    await page.evaluate(() => clearDirty());
    await page.focus("#s-cloud-endpoint");
    await page.focus("#s-cloud-bucket");
    assert.equal(await page.evaluate(() => dirty), true, "endpoint blur");

    await page.click("#settings-reset");
    assert.equal(await page.isVisible("#save-row"), false);
    assert.equal(await page.inputValue("#s-name-template"), "{game} {time}");
    assert.equal(await page.inputValue("#s-clip-dir"), "/home/user/Clips");
    assert.ok((await toasts(page)).some((t) => t.text === "Reverted to the last saved settings"));

    // showing the view reloads it and drops edits without asking
    await page.fill("#s-buffer", "33");
    const loads = (await bridge.calls("get_config")).length;
    await page.click('.rail [data-view="settings"]');
    await bridge.waitForCalls("get_config", loads + 1);
    await page.waitForFunction(() => !dirty && document.getElementById("s-buffer").value === "90");
  } finally {
    await context.close();
  }
});

test("leaving by the rail with unsaved edits asks; cancel stays, confirm reverts and leaves", { skip }, async () => {
  const { page, context } = await openSettings(withConfig, LOADED);
  try {
    await page.fill("#s-buffer", "33");
    await page.click('.rail [data-view="library"]');
    await page.waitForSelector("#confirm:not(.hidden)");
    assert.equal(await page.textContent("#confirm-title"), "Leave settings?");
    assert.equal(await page.textContent("#confirm-body"), "You have unsaved changes. Leaving now discards them.");
    assert.equal(await page.textContent("#confirm-yes"), "Discard changes");
    await page.click("#confirm-no");
    await page.waitForSelector("#confirm", { state: "hidden" });
    assert.equal(await page.evaluate(() => currentView), "settings");
    assert.equal(await page.inputValue("#s-buffer"), "33");

    await page.click('.rail [data-view="cloud"]');
    await page.waitForSelector("#confirm:not(.hidden)");
    await page.click("#confirm-yes");
    await page.waitForFunction(() => currentView === "cloud");
    assert.equal(await page.inputValue("#s-buffer"), "90");
    assert.equal(await page.evaluate(() => dirty), false);

    // a clean form leaves without a question
    await page.click('.rail [data-view="settings"]');
    await page.waitForFunction(() => currentView === "settings" && savedConfig !== null);
    await page.click('.rail [data-view="analytics"]');
    await page.waitForFunction(() => currentView === "analytics");
    assert.equal(await page.isVisible("#confirm"), false);
  } finally {
    await context.close();
  }
});

test("the endpoint box keeps the host and hands its path to an empty bucket box", { skip }, async () => {
  const cases = [
    // typed endpoint, bucket before, endpoint after, bucket after, toast
    ["https://acc.r2.cloudflarestorage.com/my-clips?x=1", "", "acc.r2.cloudflarestorage.com", "my-clips",
      'Bucket set to "my-clips" from the endpoint URL'],
    ["HTTP://127.0.0.1:9000/b", "kept", "127.0.0.1:9000", "kept", null],
    ["s3.example.com", "", "s3.example.com", "", null],
  ];
  const { page, context } = await openSettings();
  try {
    for (const [typed, bucketBefore, endpointAfter, bucketAfter, toastText] of cases) {
      await page.fill("#s-cloud-bucket", bucketBefore);
      await page.fill("#s-cloud-endpoint", typed);
      const before = (await toasts(page)).length;
      await page.focus("#s-cloud-key");
      assert.equal(await page.inputValue("#s-cloud-endpoint"), endpointAfter, typed);
      assert.equal(await page.inputValue("#s-cloud-bucket"), bucketAfter, typed);
      const added = (await toasts(page)).slice(before).map((t) => t.text);
      assert.deepEqual(added, toastText ? [toastText] : [], typed);
    }
  } finally {
    await context.close();
  }
});

test("the connection test uses the unsaved values and shows the answer or the refusal", { skip }, async () => {
  const { page, bridge, context } = await openSettings(withConfig, LOADED);
  try {
    // the note says how this program keeps the secret
    assert.equal(await page.textContent("#cloud-test-note"),
      "Your secret key is encrypted before it is written to disk, with a key kept in a separate file that only your user account can read.");
    await page.evaluate(() => window.__fakeBridge.state.closeGate("cloud_test"));
    await page.fill("#s-cloud-bucket", "fresh");
    await page.click("#cloud-test");
    assert.equal(await page.textContent("#cloud-test"), "Testing…");
    assert.equal(await page.evaluate(() => document.getElementById("cloud-test").disabled), true);
    assert.equal(await page.textContent("#cloud-test-note"), "Contacting the bucket…");
    await page.evaluate(() => window.__fakeBridge.state.openGate("cloud_test"));
    await page.waitForFunction(() => document.getElementById("cloud-test-note").classList.contains("ok"));
    assert.equal(await page.textContent("#cloud-test-note"), "Connected to fresh on s3.example.com");
    const [sent] = await bridge.calls("cloud_test");
    assert.equal(sent.config.cloud.bucket, "fresh");
    assert.equal(sent.config.cloud.secret_access_key, MASK, "the stored secret stays behind its mask");
    assert.equal(await page.textContent("#cloud-test"), "Test connection");

    await bridge.reject("cloud_test", "connection test failed: 403 Forbidden: the access key or secret was refused");
    await page.click("#cloud-test");
    await page.waitForFunction(() => document.getElementById("cloud-test-note").classList.contains("bad"));
    assert.equal(await page.textContent("#cloud-test-note"), "connection test failed: 403 Forbidden: the access key or secret was refused");
    assert.equal(await page.evaluate(() => document.getElementById("cloud-test").disabled), false);
  } finally {
    await context.close();
  }
});

test("the secret field holds only the mask, and an unchanged form sends the mask back", { skip }, async () => {
  const { page, bridge, context } = await openSettings(withConfig, LOADED);
  try {
    assert.equal(await page.inputValue("#s-cloud-secret"), MASK);
    assert.equal(await page.getAttribute("#s-cloud-secret", "type"), "password");
    await page.fill("#s-buffer", "91");
    const sent = await save(page, bridge);
    assert.equal(sent.cloud.secret_access_key, MASK);
  } finally {
    await context.close();
  }
});

test("transcription: turning it on installs, a failed install stops the save", { skip }, async () => {
  const { page, bridge, context } = await openSettings();
  try {
    assert.equal(await page.textContent("#whisper-setup-note"), "Off. Turn it on to search what people said in your clips.");
    await page.evaluate(() => window.__fakeBridge.state.closeGate("install_whisper"));
    await page.check("#s-whisper-enabled");
    await page.waitForFunction(() => document.getElementById("setup-whisper").textContent === "Setting up…");
    assert.equal(await page.textContent("#whisper-setup-note"), "Downloading the base English model. This takes a minute.");
    assert.equal(await page.evaluate(() => document.getElementById("setup-whisper").disabled), true);
    await page.evaluate(() => window.__fakeBridge.state.openGate("install_whisper"));
    await page.waitForFunction(() => document.getElementById("setup-whisper").textContent === "Repair local files");
    assert.equal(await page.inputValue("#s-whisper-bin"), "/usr/bin/whisper-cli");
    assert.equal(await page.inputValue("#s-whisper-model"), "/data/whisper/ggml-base.en.bin");
    assert.equal(await page.textContent("#whisper-setup-note"), "Ready. Brivet transcribes clips locally, on demand.");
    assert.equal(await page.getAttribute("#whisper-dot", "data-state"), "ok");

    // blank the fields: a save runs the installer first; a failure stops it
    await page.evaluate(() => { document.getElementById("s-whisper-bin").value = ""; });
    await bridge.reject("install_whisper", "no Whisper program found: install whisper-cpp");
    await page.click("#settings-save");
    await page.waitForFunction(() => document.getElementById("whisper-dot").dataset.state === "bad");
    await page.waitForFunction(() => !document.getElementById("settings-save").disabled);
    assert.equal(await page.textContent("#whisper-setup-note"), "Setup failed. Open Advanced to see where Brivet looked.");
    assert.deepEqual(await bridge.calls("save_config"), []);
    assert.ok((await toasts(page)).some((t) => t.bad && t.text === "no Whisper program found: install whisper-cpp"));
    assert.equal(await page.evaluate(() => dirty), true);

    await bridge.answer("install_whisper", { whisper_bin: "/w/bin", model_path: "/w/model", message: "" });
    await page.evaluate(() => { document.querySelector("#view-settings details:has(#s-whisper-extra)").open = true; });
    await page.fill("#s-whisper-extra", "--keep");
    const sent = await save(page, bridge);
    assert.deepEqual(sent.transcription, { enabled: true, whisper_bin: "/w/bin", model_path: "/w/model", extra_args: ["--keep"] });
  } finally {
    await context.close();
  }
});

test("clip sounds: six rows, Use chooses and plays, an unknown stored sound shows bloom", { skip }, async () => {
  const { page, bridge, context } = await openSettings(withConfig, { ...LOADED, clip_sound: "kazoo" });
  try {
    const rows = await page.evaluate(() => [...document.querySelectorAll("#sound-list .sound-row")].map((r) => [
      r.dataset.sound, r.querySelector("strong").textContent, r.querySelector(".sound-text span").textContent,
      r.querySelector(".sound-play").title, r.querySelector(".sound-pick").textContent, r.classList.contains("on")]));
    assert.deepEqual(rows, [
      ["bloom", "Bloom", "Soft bell, calm", "Play Bloom", "Selected", true],
      ["shutter", "Shutter", "Camera click", "Play Shutter", "Use", false],
      ["thump", "Thump", "Click and sub drop", "Play Thump", "Use", false],
      ["wood", "Wood", "Dry double tick", "Play Wood", "Use", false],
      ["swell", "Swell", "Rising, then a click", "Play Swell", "Use", false],
      ["arcade", "Arcade", "Two retro steps", "Play Arcade", "Use", false],
    ]);
    await bridge.reject("preview_sound", "no such cue");
    await page.click('#sound-list [data-sound="swell"] .sound-play');
    await bridge.waitForCalls("preview_sound", 1);
    assert.equal(await page.evaluate(() => dirty), false, "playing alone changes nothing");
    assert.equal((await toasts(page)).length, 0, "preview failures are silent");
    await page.fill("#s-buffer", "91");
    assert.equal((await save(page, bridge)).clip_sound, "bloom");
  } finally {
    await context.close();
  }
});

test("the name preview follows the pattern and the header's game", { skip }, async () => {
  const { page, context } = await openSettings();
  try {
    const preview = async (pattern) => {
      await page.fill("#s-name-template", pattern);
      return page.textContent("#name-preview");
    };
    assert.equal(await preview("{game}"), "Next clip: Brivet.mp4", "the header reads Desktop");
    assert.equal(await preview("a/b\\c"), "Next clip: a b c.mp4");
    assert.equal(await preview("?-x"), "Next clip: -x.mp4");
    await page.evaluate(() => {
      window.__fakeBridge.state.status = { ...window.__fakeBridge.state.status, game: "Half-Life: Alyx" };
    });
    await page.waitForFunction(() => document.getElementById("name-preview").textContent === "Next clip: -x.mp4"
      && document.getElementById("cap-game").textContent === "Half-Life: Alyx");
    assert.equal(await preview("{game}"), "Next clip: Half-Life Alyx.mp4");
  } finally {
    await context.close();
  }
});

test("the folder picker starts in the field's folder; cancel keeps it, a failure says so", { skip }, async () => {
  const { page, bridge, context } = await openSettings(withConfig, LOADED);
  try {
    await bridge.answer("pick_folder", "/media/new clips");
    await page.click("#s-clip-dir-browse");
    await page.waitForFunction(() => document.getElementById("s-clip-dir").value === "/media/new clips");
    assert.equal(await page.evaluate(() => dirty), true);
    await page.fill("#s-clip-dir", "");
    await bridge.answer("pick_folder", null);
    await page.click("#s-clip-dir-browse");
    await bridge.waitForCalls("pick_folder", 2);
    assert.equal(await page.inputValue("#s-clip-dir"), "");
    await bridge.reject("pick_folder", "could not open the folder picker: no display");
    await page.click("#s-clip-dir-browse");
    await page.waitForFunction(() => window.__fakeBridge.state.toasts.length > 0);
    assert.deepEqual(await toasts(page), [{ bad: true, text: "could not open the folder picker: no display" }]);
    const calls = await bridge.calls("pick_folder");
    assert.deepEqual(calls.map((c) => c.current), ["/home/user/Clips", "/home/user/Videos/Brivet", "/home/user/Videos/Brivet"]);
  } finally {
    await context.close();
  }
});

test("screenshots of the Settings view", { skip }, async () => {
  for (const [width, height] of [[1280, 800], [820, 600]]) {
    const { page, errors, context } = await openSettings(withConfig, LOADED, { width, height });
    try {
      await page.waitForFunction(() => document.fonts.ready);
      await saveScreenshot(page, `settings-${width}x${height}`);
      await page.evaluate(() => document.getElementById("set-cloud-title").scrollIntoView());
      await page.fill("#s-buffer", "95");
      await saveScreenshot(page, `settings-cloud-${width}x${height}`);
      await page.evaluate(() => document.getElementById("set-games-title").scrollIntoView());
      await saveScreenshot(page, `settings-lists-${width}x${height}`);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  }
});
