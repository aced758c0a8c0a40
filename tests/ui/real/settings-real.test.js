"use strict";
// The Settings view against the real program through its loopback test
// bridge (scratch HOME): every control loads from get_config and saves its
// key into brivet.toml, clamps, a refused save leaves the file alone, a
// recorded shortcut is registered and saves a clip when pressed, the
// installed-games scan finds a Steam library, "Use focused game" takes
// another program's window, and the connection test talks to the
// SigV4-checking S3 peer.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { spawn, execFileSync } = require("node:child_process");
const { RealBrivet, realSkipReason } = require("../support/real_brivet");
const { launchBrowser, openPage, saveScreenshot, browserSkipReason } = require("../support/browser");
const { SOURCE_DIR, BINARY_DIR } = require("../support/paths");

const skip = realSkipReason() || browserSkipReason() || false;
const MASK = "\u2022".repeat(8);

// --- helpers ---

// Polls `probe` until it answers a truthy value; answers that value.
async function until(probe, what, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    last = await probe();
    if (last) return last;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`timed out waiting for ${what} (last: ${JSON.stringify(last)})`);
}

// The settings document as {table: {key: raw value text}}; entries of an
// array of tables are "name[0]", "name[1]", …
function readToml(file) {
  const tables = { "": {} };
  let current = tables[""];
  const counts = {};
  for (const line of fs.readFileSync(file, "utf8").split("\n")) {
    let m = /^\[\[(\w+)\]\]$/.exec(line);
    if (m) {
      counts[m[1]] = (counts[m[1]] || 0) + 1;
      current = tables[`${m[1]}[${counts[m[1]] - 1}]`] = {};
      continue;
    }
    m = /^\[(\w+)\]$/.exec(line);
    if (m) {
      current = tables[m[1]] = {};
      continue;
    }
    m = /^(\w+) = (.*)$/.exec(line);
    if (m) current[m[1]] = m[2];
  }
  return tables;
}

// A test CA and a certificate for 127.0.0.1, made with the openssl program.
function makePki(dir) {
  const run = (args) => execFileSync("openssl", args, { stdio: "pipe" });
  const f = (name) => path.join(dir, name);
  fs.writeFileSync(f("server.ext"), "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
  run(["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", f("ca.key"),
    "-out", f("ca.pem"), "-days", "2", "-subj", "/CN=Brivet Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
    "-addext", "keyUsage=critical,keyCertSign,cRLSign"]);
  run(["req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", f("server.key"),
    "-out", f("server.csr"), "-subj", "/CN=localhost"]);
  run(["x509", "-req", "-in", f("server.csr"), "-CA", f("ca.pem"), "-CAkey", f("ca.key"), "-set_serial", "2",
    "-days", "2", "-out", f("server.pem"), "-extfile", f("server.ext")]);
  return { ca: f("ca.pem"), cert: f("server.pem"), key: f("server.key") };
}

// A child that prints a line matching `pattern` once it is ready.
function startChild(cmd, args, pattern, options = {}) {
  const child = spawn(cmd, args, { stdio: ["pipe", "pipe", "pipe"], ...options });
  let out = "";
  const ready = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${cmd} did not start: ${out}`)), 30000);
    child.stdout.on("data", (d) => {
      out += d;
      const m = pattern.exec(out);
      if (m) {
        clearTimeout(timer);
        resolve(m);
      }
    });
    child.on("exit", (code) => reject(new Error(`${cmd} ended with ${code}: ${out}`)));
  });
  return { child, ready };
}

function stopChild(child) {
  if (child && child.exitCode === null && child.signalCode === null) child.kill("SIGKILL");
}

// --- one program, one S3 peer, one browser for the whole file ---

let scratch;
let brivet;
let browser;
let store;
let storePort;
let wm;

test.before(async () => {
  if (skip) return;
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), "brivet-settings-real-"));
  const pki = makePki(scratch);
  store = startChild("node", [path.join(SOURCE_DIR, "tests/cloud/peers/store_front.js"), pki.cert, pki.key,
    path.join(scratch, "store"), "clips"], /listening (\d+)/);
  storePort = (await store.ready)[1];
  brivet = new RealBrivet({ env: { BRIVET_CA_BUNDLE: pki.ca, https_proxy: "", HTTPS_PROXY: "" } });
  await brivet.start();
  browser = await launchBrowser();
});

test.after(async () => {
  if (browser) await browser.close();
  if (brivet) await brivet.stop();
  if (store) stopChild(store.child);
  if (wm) stopChild(wm);
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

const settingsFile = () => path.join(brivet.data, "com.tamso.brivet", "brivet.toml");

async function call(cmd, args = {}) {
  const reply = await brivet.invoke(cmd, args);
  if (!reply.ok) throw new Error(`${cmd}: ${reply.error}`);
  return reply.value;
}

// Keeps every toast's text ("bad: " before an error's) in window.__toastLog,
// also after the toast has timed out.
function logToasts() {
  window.__toastLog = [];
  document.addEventListener("DOMContentLoaded", () => {
    new MutationObserver((records) => {
      for (const record of records) {
        for (const node of record.addedNodes) {
          if (!node.classList || !node.classList.contains("toast")) continue;
          const text = node.querySelector(".toast-text");
          window.__toastLog.push((node.classList.contains("bad") ? "bad: " : "") + (text ? text.textContent : node.textContent));
        }
      }
    }).observe(document.getElementById("toasts"), { childList: true });
  });
}

async function openSettings(size = {}) {
  const opened = await openPage(browser, brivet.base, { fake: false, beforeLoad: (page) => page.addInitScript(logToasts), ...size });
  await opened.page.click('.rail [data-view="settings"]');
  await opened.page.waitForFunction(() => savedConfig !== null, null, { timeout: 30000 });
  return opened;
}

// Presses Save and waits for the form to come back clean; answers the toasts.
async function saveForm(page) {
  const before = await page.evaluate(() => window.__toastLog.length);
  await page.click("#settings-save");
  await page.waitForFunction((n) => window.__toastLog.length > n
    && !document.getElementById("settings-save").disabled, before, { timeout: 30000 });
  return page.evaluate((n) => window.__toastLog.slice(n), before);
}

async function openDetails(page, id) {
  await page.evaluate((i) => { document.getElementById(i).closest("details").open = true; }, id);
}

// --- tests ---

test("every control loads from get_config and its change lands in brivet.toml", { skip }, async () => {
  const seedDir = path.join(brivet.home, "Videos", "Seeded");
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
  await call("save_config", { config: seed });
  const { page, errors, context } = await openSettings();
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

    const newDir = path.join(brivet.home, "Videos", "Fresh clips");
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
    assert.ok(shown.at(-1).startsWith("Saved. buffer length, frame rate, quality, resolution, audio sources, clip folder"), shown.join(" / "));

    const doc = readToml(settingsFile());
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
    assert.doesNotMatch(fs.readFileSync(settingsFile(), "utf8"), /seed-secret/);
    const answered = await call("get_config");
    assert.equal(answered.cloud.secret_access_key, MASK);
    assert.ok(fs.statSync(newDir).isDirectory(), "the new clip folder was made");
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test("numbers are clamped before they reach the file", { skip }, async () => {
  const { page, context } = await openSettings();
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
      assert.equal(readToml(settingsFile())[""][key], raw, `${box} "${typed}"`);
    }
  } finally {
    await context.close();
  }
});

test("a refused save shows the program's message and leaves the file as it was", { skip }, async () => {
  const { page, context } = await openSettings();
  try {
    const before = fs.readFileSync(settingsFile());
    await page.fill("#s-retention-days", "2.5");
    const shown = await saveForm(page);
    assert.equal(shown.length, 1);
    assert.match(shown[0], /^bad: invalid args `config` for command `save_config`: .*2\.5/);
    assert.deepEqual(fs.readFileSync(settingsFile()), before);
    assert.equal(await page.isVisible("#save-row"), true, "the edits stay unsaved");
  } finally {
    await context.close();
  }
});

test("a recorded shortcut is saved, registered and saves a clip when pressed; cancel restores", { skip }, async () => {
  const { page, context } = await openSettings();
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
    assert.equal(readToml(settingsFile())[""].hotkey, '"Ctrl+Shift+F8"');

    const working = await until(async () => {
      const s = await call("get_status");
      return s.hotkey === "Ctrl+Shift+F8" && s.hotkey_ok && s.buffered_secs >= 2 ? s : null;
    }, "the new shortcut to be registered with a few seconds buffered", 60000);
    assert.equal(working.hotkey_error, "");
    await page.waitForFunction(() => document.getElementById("hotkey-state").textContent === "Active");

    const clipsBefore = (await call("list_clips")).length;
    execFileSync("xdotool", ["key", "ctrl+shift+F8"]);
    const clips = await until(async () => {
      const list = await call("list_clips");
      return list.length > clipsBefore ? list : null;
    }, "a clip saved by the new shortcut", 60000);
    assert.ok(clips[0].path.endsWith(".mp4"), clips[0].path);
  } finally {
    await context.close();
  }
});

test("Scan installed lists the games of a Steam library in the home folder", { skip }, async () => {
  const steam = path.join(brivet.home, ".steam", "steam");
  const exeDir = path.join(steam, "steamapps", "common", "Portal", "bin");
  fs.mkdirSync(exeDir, { recursive: true });
  fs.writeFileSync(path.join(steam, "steamapps", "appmanifest_400.acf"),
    '"AppState"\n{\n\t"name"\t\t"Portal"\n\t"installdir"\t\t"Portal"\n}\n');
  const exe = path.join(exeDir, "portal.exe");
  fs.writeFileSync(exe, Buffer.concat([Buffer.from("MZ"), Buffer.alloc(3000000)]));
  const { page, context } = await openSettings();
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
    const doc = readToml(settingsFile());
    const entries = Object.keys(doc).filter((k) => k.startsWith("game_apps[")).map((k) => doc[k]);
    assert.ok(entries.some((e) => e.name === '"Portal"' && e.path === JSON.stringify(exe)), JSON.stringify(entries));
    await page.evaluate(() => document.getElementById("set-games-title").scrollIntoView());
    await saveScreenshot(page, "settings-real-games-1280x800");
  } finally {
    await context.close();
  }
});

test("Use focused game adds another program's window, not Brivet's own", { skip }, async () => {
  wm = spawn("openbox", ["--sm-disable"], { stdio: "ignore",
    env: { ...process.env, HOME: brivet.home, XDG_CONFIG_HOME: path.join(scratch, "wm-config") } });
  const games = path.join(scratch, "games");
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
      const app = await call("get_foreground_app");
      return app && app.exe === "HollowGame.exe" ? app : null;
    }, "the stand-in game in front");

    const { page, context } = await openSettings();
    try {
      await page.click("#add-foreground-game");
      await page.waitForFunction(() => window.__toastLog.length > 0);
      assert.deepEqual(await page.evaluate(() => window.__toastLog), ["Added Hollow Game"]);
      const rows = await page.$$eval("#game-list .game-row", (rs) => rs.map((r) => [
        r.querySelector(".game-name").textContent, r.querySelector(".game-path").textContent]));
      assert.ok(rows.some(([name, p]) => name === "Hollow Game" && p === program), JSON.stringify(rows));
      assert.ok(!rows.some(([name]) => /brivet/i.test(name)), JSON.stringify(rows));
      await saveForm(page);
      const doc = readToml(settingsFile());
      assert.ok(Object.keys(doc).some((k) => k.startsWith("game_apps[") && doc[k].exe === '"HollowGame.exe"'));
    } finally {
      await context.close();
    }
  } finally {
    stopChild(window.child);
  }
});

test("the connection test reaches the S3 peer with the unsaved values; a wrong secret is refused", { skip }, async () => {
  const { page, context } = await openSettings();
  try {
    const host = `127.0.0.1:${storePort}`;
    await page.fill("#s-cloud-endpoint", `https://${host}`);
    await page.fill("#s-cloud-bucket", "clips");
    await page.fill("#s-cloud-key", "S3RVER");
    await page.fill("#s-cloud-secret", "wrong-secret");
    await page.click("#cloud-test");
    await page.waitForFunction(() => document.getElementById("cloud-test-note").classList.contains("bad"), null, { timeout: 30000 });
    assert.equal(await page.textContent("#cloud-test-note"),
      "connection rejected (403). Access key, secret, or bucket permissions are wrong.");

    await page.fill("#s-cloud-secret", "S3RVER");
    await page.click("#cloud-test");
    await page.waitForFunction(() => document.getElementById("cloud-test-note").classList.contains("ok"), null, { timeout: 30000 });
    assert.equal(await page.textContent("#cloud-test-note"), `Connected to clips on ${host}`);
    await page.evaluate(() => document.getElementById("set-cloud-title").scrollIntoView());
    await saveScreenshot(page, "settings-real-cloud-1280x800");

    // saved, the secret comes back only as the mask, and the mask still tests
    await saveForm(page);
    await page.click('.rail [data-view="settings"]');
    await page.waitForFunction(() => document.getElementById("s-cloud-secret").value === "\u2022".repeat(8));
    await page.click("#cloud-test");
    await page.waitForFunction(() => document.getElementById("cloud-test").textContent === "Test connection"
      && document.getElementById("cloud-test-note").textContent.startsWith("Connected"), null, { timeout: 30000 });
    assert.equal(await page.textContent("#cloud-test-note"), `Connected to clips on ${host}`);
    assert.match(readToml(settingsFile()).cloud.secret_access_key, /^"dpapi:[0-9a-f]+"$/);
  } finally {
    await context.close();
  }
});
