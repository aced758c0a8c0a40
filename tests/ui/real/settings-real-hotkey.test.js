"use strict";
// A shortcut recorded in the Settings view of the real program: saved to
// brivet.toml, registered by the recorder thread (get_status), and pressing
// it under Xvfb with xdotool saves a clip. A cancelled recording restores.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const { until, readToml, saveForm, useSettingsSession } = require("./settings-real-helpers");

const session = useSettingsSession(test);

test("a recorded shortcut is saved, registered and saves a clip when pressed; cancel restores", { skip: session.skip }, async () => {
  const { page, context } = await session.openSettings();
  try {
    const previous = await page.inputValue("#s-hotkey");
    await page.click("#s-hotkey-record");
    await page.keyboard.down("ShiftLeft");
    assert.equal(await page.inputValue("#s-hotkey"), "Shift+…");
    await page.keyboard.press("Escape");
    await page.keyboard.up("ShiftLeft");
    assert.equal(await page.inputValue("#s-hotkey"), previous);

    await page.click("#s-hotkey-record");
    await page.keyboard.down("ControlLeft");
    await page.keyboard.down("ShiftLeft");
    await page.keyboard.press("F8");
    await page.keyboard.up("ShiftLeft");
    await page.keyboard.up("ControlLeft");
    assert.equal(await page.inputValue("#s-hotkey"), "Ctrl+Shift+F8");
    await saveForm(page);
    assert.equal(readToml(session.settingsFile())[""].hotkey, '"Ctrl+Shift+F8"');

    const working = await until(async () => {
      const s = await session.call("get_status");
      return s.hotkey === "Ctrl+Shift+F8" && s.hotkey_ok && s.buffered_secs >= 2 ? s : null;
    }, "the new shortcut to be registered with a few seconds buffered", 60000);
    assert.equal(working.hotkey_error, "");
    await page.waitForFunction(() => document.getElementById("hotkey-state").textContent === "Active");

    const clipsBefore = (await session.call("list_clips")).length;
    execFileSync("xdotool", ["key", "ctrl+shift+F8"]);
    const clips = await until(async () => {
      const list = await session.call("list_clips");
      return list.length > clipsBefore ? list : null;
    }, "a clip saved by the new shortcut", 60000).catch(async (err) => {
      throw new Error(`${err.message}; the page showed: ${JSON.stringify(await page.evaluate(() => window.__toastLog))}`);
    });
    assert.equal(path.extname(clips[0].path), ".mp4");
    // once the save is over the page hears of it (the saved notice shows) and the file holds the clip
    await page.waitForFunction(() => window.__savedLog.length > 0, null, { timeout: 60000 });
    assert.ok(fs.statSync(clips[0].path).size > 0, clips[0].path);
  } finally {
    await context.close();
  }
});
