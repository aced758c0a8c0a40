"use strict";
// The Settings view in Chromium against the scripted fake bridge: loading
// and saving every control, clamps, custom sizes and the save answers
// (restart, warnings, refusal).
const test = require("node:test");
const assert = require("node:assert/strict");
const { openPage, usePagesHarness } = require("../support/browser");
const { MASK, LOADED, withConfig, openSettings: openWith, save, setSelect, toasts } = require("./settings-helpers");

const harness = usePagesHarness(test);
const { skip } = harness;
const openSettings = (setup, arg, size) => openWith(harness, setup, arg, size);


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
    // out of range: the heads show what will be saved, and the boxes are marked
    const heads = () => page.evaluate(() => ({
      texts: ["buffer-readout", "quality-readout", "fps-readout", "s-buffer-note"].map((id) => document.getElementById(id).textContent),
      marked: ["s-buffer", "s-qp", "s-fps"].filter((id) => document.getElementById(id).getAttribute("aria-invalid") === "true"),
      title: document.getElementById("s-qp").title,
    }));
    await page.fill("#s-buffer", "12900");
    await page.fill("#s-qp", "1855");
    await page.fill("#s-fps", "1000");
    assert.deepEqual(await heads(), {
      texts: ["600s", "QP 40", "240fps", "Up to 25.50 GB of RAM during busy scenes"],
      marked: ["s-buffer", "s-qp", "s-fps"], title: "Saves as 40",
    });
    await page.fill("#s-buffer", "90");
    await page.fill("#s-qp", "22");
    await page.fill("#s-fps", "60");
    assert.deepEqual(await heads(), {
      texts: ["90s", "QP 22", "60fps", "Up to 0.96 GB of RAM during busy scenes"], marked: [], title: "",
    });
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

// get_config answers held until the test lets them go, oldest call first in
// `held`; each answers the record stored at its release.
const holdConfigLoads = (fake, config) => {
  fake.state.config = config;
  fake.state.held = [];
  fake.state.release = (i) => fake.state.held[i]();
  fake.define({
    get_config: (args, f) => new Promise((resolve) => {
      f.state.held.push(() => resolve(JSON.parse(JSON.stringify(f.state.config))));
    }),
  });
};

test("a late settings answer never overwrites what the user typed", { skip }, async () => {
  const { page, bridge, errors, context } = await openPage(harness.browser, harness.server.url + "index.html",
    { fake: { setup: holdConfigLoads, arg: LOADED } });
  try {
    const endpoint = () => page.inputValue("#s-cloud-endpoint");
    await bridge.waitForCalls("get_config", 1);           // start-up
    await page.click('.rail [data-view="settings"]');
    await bridge.waitForCalls("get_config", 2);           // the visit
    await page.evaluate(() => window.__fakeBridge.state.release(1));
    await page.waitForFunction(() => savedConfig !== null);
    assert.equal(await endpoint(), "s3.example.com");
    await page.fill("#s-cloud-endpoint", "s3.example.com:9100");
    // the start-up answer arrives last, with a record changed meanwhile
    await page.evaluate(() => {
      window.__fakeBridge.state.config = { ...window.__fakeBridge.state.config, keyframe_interval_secs: 4, fps: 50 };
      window.__fakeBridge.state.release(0);
    });
    await page.evaluate(() => new Promise((r) => setTimeout(r, 0)));
    assert.equal(await endpoint(), "s3.example.com:9100");
    assert.equal(await page.textContent("#settings-dirty"), "Unsaved changes");
    await page.click("#cloud-test");
    assert.equal((await bridge.waitForCalls("cloud_test", 1))[0].config.cloud.endpoint, "s3.example.com:9100");

    // a visit while its answer is under way: edits made meanwhile stay, and
    // the answer still becomes the base for the keys the form does not show
    await page.click('.rail [data-view="settings"]');
    await bridge.waitForCalls("get_config", 3);
    await page.fill("#s-cloud-bucket", "typed-meanwhile");
    await page.evaluate(() => window.__fakeBridge.state.release(2));
    await page.waitForFunction(() => savedConfig.keyframe_interval_secs === 4);
    assert.equal(await page.inputValue("#s-cloud-bucket"), "typed-meanwhile");
    assert.equal(await page.inputValue("#s-fps"), "30");
    const sent = await save(page, bridge);
    assert.equal(sent.cloud.bucket, "typed-meanwhile");
    assert.equal(sent.keyframe_interval_secs, 4);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
