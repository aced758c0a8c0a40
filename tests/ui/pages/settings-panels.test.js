"use strict";
// The Settings view in Chromium against the scripted fake bridge: dirty
// tracking, revert and the leave guard, the cloud panel, the transcriber,
// clip sounds, the name preview, the folder picker and screenshots.
const test = require("node:test");
const assert = require("node:assert/strict");
const { saveScreenshot, usePagesHarness } = require("../support/browser");
const { MASK, LOADED, withConfig, openSettings: openWith, save, toasts } = require("./settings-helpers");

const harness = usePagesHarness(test);
const { skip } = harness;
const openSettings = (setup, arg, size) => openWith(harness, setup, arg, size);

test("every listed control, chip and button marks the form dirty; Reset and reload clean it", { skip }, async () => {
  const { page, bridge, context } = await openSettings(withConfig, LOADED);
  try {
    const ids = await page.evaluate(() => dirtyInputs);
    assert.equal(ids.length, 32);
    for (const id of ids) {
      await page.evaluate(() => clearDirty());
      await page.evaluate((i) => document.getElementById(i).dispatchEvent(new Event("input", { bubbles: true })), id);
      assert.equal(await page.evaluate(() => settingsForm.dirty), true, id);
    }
    const clicks = ['#fps-presets [data-fps="60"]', '#name-presets [data-template="{game} - {time}"]',
      "#s-clip-dir-default", '#sound-list [data-sound="thump"] .sound-pick'];
    for (const selector of clicks) {
      await page.evaluate(() => clearDirty());
      await page.click(selector);
      assert.equal(await page.evaluate(() => settingsForm.dirty), true, selector);
    }
    assert.equal(await page.inputValue("#s-name-template"), "{game} - {time}");
    // leaving a filled endpoint marks dirty even unchanged
    await page.evaluate(() => clearDirty());
    await page.focus("#s-cloud-endpoint");
    await page.focus("#s-cloud-bucket");
    assert.equal(await page.evaluate(() => settingsForm.dirty), true, "endpoint blur");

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
    await page.waitForFunction(() => !settingsForm.dirty && document.getElementById("s-buffer").value === "90");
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
    assert.equal(await page.evaluate(() => settingsForm.dirty), false);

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
    assert.equal(await page.evaluate(() => settingsForm.dirty), true);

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
    assert.equal(await page.evaluate(() => settingsForm.dirty), false, "playing alone changes nothing");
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
    assert.equal(await page.evaluate(() => settingsForm.dirty), true);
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
      await page.fill("#s-buffer", "95");
      await page.evaluate(() => document.getElementById("set-cloud-title").scrollIntoView());
      await saveScreenshot(page, `settings-cloud-${width}x${height}`);
      await page.evaluate(() => document.getElementById("set-games-title").scrollIntoView());
      await saveScreenshot(page, `settings-lists-${width}x${height}`);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  }
});
