"use strict";
// The shortcut recorder in Chromium with real key events: physical codes,
// the live display in press order, the fixed result order, Escape restoring
// the earlier value, keys swallowed while recording.
const test = require("node:test");
const assert = require("node:assert/strict");
const { openPage, usePagesHarness } = require("../support/browser");
const { openSettings } = require("./settings-helpers");

const harness = usePagesHarness(test);
const { skip } = harness;

async function openRecorder() {
  const opened = await openSettings(harness);
  // A listener behind the recorder: it must see nothing while recording.
  await opened.page.evaluate(() => {
    window.__seenKeys = [];
    document.addEventListener("keydown", (e) => window.__seenKeys.push(e.code));
  });
  return opened;
}

const field = (page) => page.inputValue("#s-hotkey");
const note = (page) => page.textContent("#s-hotkey-note");

test("sequences of presses record the expected shortcut", { skip }, async () => {
  // each: keys pressed in order (held until the end), expected field text
  const cases = [
    [["ControlLeft", "ShiftLeft", "F9"], "Ctrl+Shift+F9"],
    [["ShiftRight", "ControlRight", "F9"], "Ctrl+Shift+F9"],
    [["AltLeft", "Numpad7"], "Alt+7"],
    [["KeyC"], "C"],
    [["MetaLeft", "Digit4"], "Win+4"],
    [["ControlLeft", "AltLeft", "ShiftLeft", "MetaLeft", "PageDown"], "Ctrl+Shift+Alt+Win+PageDown"],
    [["Space"], "Space"],
    [["F12"], "F12"],
  ];
  const { page, errors, context } = await openRecorder();
  try {
    for (const [keys, expected] of cases) {
      await page.click("#s-hotkey-record");
      assert.equal(await page.textContent("#s-hotkey-record"), "Press keys");
      assert.equal(await note(page), "Press the shortcut you want. Escape cancels.");
      assert.equal(await page.evaluate(() => document.getElementById("hotkey-recorder").classList.contains("recording")), true);
      for (const key of keys) await page.keyboard.down(key);
      for (const key of [...keys].reverse()) await page.keyboard.up(key);
      assert.equal(await field(page), expected, keys.join(" "));
      assert.equal(await page.textContent("#s-hotkey-record"), "Record");
      assert.equal(await note(page), "Shortcut recorded. Save to apply it.");
      assert.equal(await page.evaluate(() => settingsForm.dirty), true);
    }
    assert.deepEqual(await page.evaluate(() => window.__seenKeys), [], "recorded keys never reach the page");
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test("while only modifiers are down the field shows them in press order", { skip }, async () => {
  const { page, context } = await openRecorder();
  try {
    await page.click("#s-hotkey-record");
    await page.keyboard.down("ShiftLeft");
    assert.equal(await field(page), "Shift+…");
    await page.keyboard.down("ControlLeft");
    assert.equal(await field(page), "Shift+Ctrl+…");
    await page.keyboard.down("F9");
    assert.equal(await field(page), "Ctrl+Shift+F9");
    await page.keyboard.up("F9");
    await page.keyboard.up("ControlLeft");
    await page.keyboard.up("ShiftLeft");
  } finally {
    await context.close();
  }
});

test("unnamed keys are ignored and recording goes on; a released modifier drops out", { skip }, async () => {
  const { page, bridge, context } = await openRecorder();
  try {
    await page.click("#s-hotkey-record");
    for (const key of ["Tab", "Enter", "Comma", "Slash", "NumpadAdd"]) {
      await page.keyboard.press(key);
      assert.equal(await page.evaluate(() => hotkeyRecorder.recording), true, key);
    }
    assert.equal(await field(page), "F9");
    await page.keyboard.down("AltLeft");
    await page.keyboard.up("AltLeft");
    await page.keyboard.press("KeyK");
    assert.equal(await field(page), "K");
    assert.deepEqual(await page.evaluate(() => window.__seenKeys), []);
    await page.click("#settings-save");
    const [saved] = await bridge.waitForCalls("save_config");
    assert.equal(saved.config.hotkey, "K");
  } finally {
    await context.close();
  }
});

test("Escape cancels, restores the earlier value and never saves the live display", { skip }, async () => {
  const { page, bridge, context } = await openRecorder();
  try {
    await page.click("#s-hotkey-record");
    await page.keyboard.down("ControlLeft");
    await page.keyboard.down("ShiftLeft");
    assert.equal(await field(page), "Ctrl+Shift+…");
    await page.keyboard.press("Escape");
    await page.keyboard.up("ShiftLeft");
    await page.keyboard.up("ControlLeft");
    assert.equal(await field(page), "F9");
    assert.equal(await note(page), "Recording cancelled.");
    assert.equal(await page.evaluate(() => hotkeyRecorder.recording), false);
    assert.equal(await page.evaluate(() => settingsForm.dirty), false);

    // a save pressed while a recording shows held modifiers sends the earlier shortcut
    await page.fill("#s-buffer", "90");
    await page.click("#s-hotkey-record");
    await page.keyboard.down("AltLeft");
    assert.equal(await field(page), "Alt+…");
    await page.click("#settings-save");
    const [saved] = await bridge.waitForCalls("save_config");
    assert.equal(saved.config.hotkey, "F9");
    await page.keyboard.up("AltLeft");
    // after recording, keys reach the page again
    await page.keyboard.press("Escape");
    await page.keyboard.press("KeyQ");
    assert.deepEqual(await page.evaluate(() => window.__seenKeys), ["KeyQ"]);
  } finally {
    await context.close();
  }
});

test("the header's hotkey chip opens Settings and starts recording", { skip }, async () => {
  const { page, context } = await openPage(harness.browser, harness.server.url + "index.html");
  try {
    await page.click("#hotkey-chip");
    await page.waitForFunction(() => currentView === "settings" && hotkeyRecorder.recording === true);
    assert.equal(await page.evaluate(() => document.activeElement.id), "s-hotkey");
    await page.keyboard.press("F10");
    assert.equal(await field(page), "F10");
  } finally {
    await context.close();
  }
});

test("the recorded-shortcut note gives way once the form is saved or reverted", { skip }, async () => {
  const { page, bridge, context } = await openRecorder();
  const idle = "Supports F keys, letters, numbers, Space, Insert, Delete, Home, End, PageUp, PageDown.";
  try {
    for (const finish of [
      async () => { await page.click("#settings-save"); await bridge.waitForCalls("save_config"); },
      () => page.click("#settings-reset"),
    ]) {
      await page.click("#s-hotkey-record");
      await page.keyboard.press("F8");
      assert.equal(await note(page), "Shortcut recorded. Save to apply it.");
      await finish();
      await page.waitForFunction(() => !settingsForm.dirty);
      assert.equal(await note(page), idle);
    }
  } finally {
    await context.close();
  }
});
