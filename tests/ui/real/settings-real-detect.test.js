"use strict";
// The app lists of the Settings view against the real program: Scan
// installed finds a Steam library in the home folder; "Use focused game"
// takes another program's window in front (a stand-in game under a window
// manager: the desktop's, or openbox started here where it has none).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { spawn, execFileSync } = require("node:child_process");
const { saveScreenshot } = require("../support/browser");
const { BINARY_DIR } = require("../support/paths");
const { until, readToml, startChild, stopChild, saveForm, useSettingsSession } = require("./settings-real-helpers");
const { windowManagerRuns } = require("../support/x_window");

const session = useSettingsSession(test);
let wm = null;
test.after(() => stopChild(wm));

test("Scan installed lists the games of a Steam library in the home folder", { skip: session.skip }, async () => {
  const steam = path.join(session.brivet.home, ".steam", "steam");
  const exeDir = path.join(steam, "steamapps", "common", "Portal", "bin");
  fs.mkdirSync(exeDir, { recursive: true });
  fs.writeFileSync(path.join(steam, "steamapps", "appmanifest_400.acf"),
    '"AppState"\n{\n\t"name"\t\t"Portal"\n\t"installdir"\t\t"Portal"\n}\n');
  const exe = path.join(exeDir, "portal.exe");
  fs.writeFileSync(exe, Buffer.concat([Buffer.from("MZ"), Buffer.alloc(3000000)]));
  const { page, context } = await session.openSettings();
  try {
    await page.click("#detect-games");
    await page.waitForFunction(() => document.getElementById("detect-games").textContent === "Scan installed"
      && window.__toastLog.length > 0, null, { timeout: 30000 });
    const rows = await page.$$eval("#game-list .game-row", (rs) => rs.map((r) => [
      r.querySelector(".game-name").textContent, r.querySelector(".game-path").textContent,
      r.querySelector(".game-pill").textContent]));
    assert.ok(rows.some(([name, p, pill]) => name === "Portal" && p === exe && pill === "Detected path"), JSON.stringify(rows));
    assert.match((await page.evaluate(() => window.__toastLog))[0], /^Added \d+ detected games?$/);
    await saveForm(page);
    const doc = readToml(session.settingsFile());
    const entries = Object.keys(doc).filter((k) => k.startsWith("game_apps[")).map((k) => doc[k]);
    assert.ok(entries.some((e) => e.name === '"Portal"' && e.path === JSON.stringify(exe)), JSON.stringify(entries));
    await page.evaluate(() => document.getElementById("set-games-title").scrollIntoView());
    await saveScreenshot(page, "settings-real-games-1280x800");
  } finally {
    await context.close();
  }
});

test("Use focused game adds another program's window, not Brivet's own", { skip: session.skip }, async (t) => {
  if (!(await windowManagerRuns(process.env.DISPLAY))) {
    wm = spawn("openbox", ["--sm-disable"], { stdio: "ignore",
      env: { ...process.env, HOME: session.brivet.home, XDG_CONFIG_HOME: path.join(session.scratch, "wm-config") } });
  }
  const games = path.join(session.scratch, "games");
  fs.mkdirSync(games, { recursive: true });
  const program = path.join(games, "HollowGame.exe");
  fs.copyFileSync(path.join(BINARY_DIR, "brivet-test-window"), program);
  fs.chmodSync(program, 0o755);
  const window = startChild(program, ["Hollow Game"], /mapped (\d+)/);
  try {
    const id = (await window.ready)[1];
    await until(async () => {
      try {
        execFileSync("xdotool", ["windowactivate", "--sync", id], { stdio: "ignore" });
      } catch (_) {
        return null;
      }
      const app = await session.call("get_foreground_app");
      return app && app.exe === "HollowGame.exe" ? app : null;
    }, "the stand-in game in front");

    const { page, context } = await session.openSettings();
    try {
      if (!(await page.evaluate(() => typeof cleanGameTitle === "function"))) {
        t.skip("needs cleanGameTitle of the clip search, which this tree does not have yet");
        return;
      }
      await page.click("#add-foreground-game");
      await page.waitForFunction(() => window.__toastLog.length > 0);
      assert.deepEqual(await page.evaluate(() => window.__toastLog), ["Added Hollow Game"]);
      const rows = await page.$$eval("#game-list .game-row", (rs) => rs.map((r) => [
        r.querySelector(".game-name").textContent, r.querySelector(".game-path").textContent]));
      assert.ok(rows.some(([name, p]) => name === "Hollow Game" && p === program), JSON.stringify(rows));
      assert.ok(!rows.some(([name]) => /brivet/i.test(name)), JSON.stringify(rows));
      await saveForm(page);
      const doc = readToml(session.settingsFile());
      assert.ok(Object.keys(doc).some((k) => k.startsWith("game_apps[") && doc[k].exe === '"HollowGame.exe"'));
    } finally {
      await context.close();
    }
  } finally {
    stopChild(window.child);
  }
});
