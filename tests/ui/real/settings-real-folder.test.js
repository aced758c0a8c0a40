"use strict";
// Settings' folder chooser in the real program on the test's X display: the
// command opens GTK's own chooser over the main window, starting in the
// folder it is given; the folder the user types (Ctrl+L, the path, Enter) or
// accepts is the answer, and Escape answers null. The test hands the chooser
// the keyboard itself, as a display of its own runs no window manager.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { execFile } = require("node:child_process");
const { promisify } = require("node:util");
const { RealBrivet, realSkipReason } = require("../support/real_brivet");
const x = require("../support/x_window");

const run = promisify(execFile);
const TITLE = "Where should Dulo keep clips?";
const TITLE_PATTERN = "^Where should Dulo keep clips\\?$";

let skip = realSkipReason({ ownDisplay: true }) || false;
let desktop;
let app;
let mainWindow;

test.before(async () => {
  if (!skip) skip = (await x.xToolsSkipReason()) || false;
  if (skip) return;
  desktop = await x.useDisplay(1280, 800);
  // GTK's own dialog, never a desktop portal (none runs on this display); its
  // remembered settings stay in memory.
  app = new RealBrivet({ env: { DISPLAY: desktop.display, GTK_USE_PORTAL: "0", GSETTINGS_BACKEND: "memory" } });
  await app.start();
  mainWindow = await x.findWindow(desktop.display, app.child.pid, "Brivet");
});
test.after(async () => {
  if (app) await app.stop();
  if (desktop) await desktop.stop();
});

// A stuck X tool ends the test with an error instead of hanging it.
const xdotool = (...args) => run("xdotool", args, { env: { ...process.env, DISPLAY: desktop.display }, timeout: 60000 });

// The program's visible windows whose title matches `pattern` (every
// condition must hold: --all).
async function windowsNamed(pattern) {
  try {
    const { stdout } = await xdotool("search", "--all", "--onlyvisible", "--pid", String(app.child.pid), "--name", pattern);
    return stdout.split("\n").filter(Boolean);
  } catch (_) {
    return []; // xdotool exits 1 when nothing matches
  }
}

// Waits (a minute at most) until the program shows `count` choosers; answers their ids.
async function waitForChoosers(count) {
  const deadline = Date.now() + 60000;
  let ids = await windowsNamed(TITLE_PATTERN);
  while (ids.length !== count && Date.now() < deadline) {
    await new Promise((r) => setTimeout(r, 200));
    ids = await windowsNamed(TITLE_PATTERN);
  }
  return ids;
}

// Asks for a folder and waits for the chooser's window; answers the pending
// reply and the window.
async function openChooser(current) {
  const reply = app.invoke("pick_folder", { current });
  const [chooser] = await waitForChoosers(1);
  assert.ok(chooser, `no chooser titled "${TITLE}" appeared`);
  // Without a window manager nobody hands the new window the keyboard.
  await xdotool("windowfocus", "--sync", chooser);
  return { reply, chooser };
}

test("the chooser belongs to the main window and answers the folder typed into it", { skip }, async () => {
  const start = path.join(app.home, "Videos");
  const wanted = path.join(app.scratch, "picked", "my clips");
  fs.mkdirSync(wanted, { recursive: true });
  // A longer sibling, so the typed name is never completed to a longer one.
  fs.mkdirSync(path.join(app.scratch, "picked", "my clips 2"));
  const { reply, chooser } = await openChooser(start);
  const { stdout } = await run("xprop", ["-id", chooser, "WM_TRANSIENT_FOR"], { env: { ...process.env, DISPLAY: desktop.display } });
  const owner = /window id # (0x[0-9a-f]+)/i.exec(stdout);
  assert.ok(owner, `the chooser names no owner window: ${stdout}`);
  assert.equal(Number.parseInt(owner[1], 16), Number(mainWindow), "the chooser is transient for the main window");

  await xdotool("key", "ctrl+l");
  await xdotool("type", "--delay", "30", wanted);
  await xdotool("key", "Return");
  assert.deepEqual(await reply, { ok: true, value: wanted });
  assert.deepEqual(await waitForChoosers(0), [], "the chooser closed");
});

test("the chooser starts in the folder it is given, and accepting it answers that folder", { skip }, async () => {
  const start = path.join(app.scratch, "start here");
  fs.mkdirSync(start);
  const { reply } = await openChooser(start);
  // The folder is empty, so Enter falls through the list to the chooser's
  // default button (Select), which takes the folder shown.
  await xdotool("key", "Return");
  assert.deepEqual(await reply, { ok: true, value: start });
  assert.deepEqual(await waitForChoosers(0), [], "the chooser closed");
});

test("Escape cancels the chooser and answers null, also when the start is no folder", { skip }, async () => {
  for (const current of [path.join(app.home, "Videos"), path.join(app.scratch, "no such folder"), ""]) {
    const { reply } = await openChooser(current);
    await xdotool("key", "Escape");
    assert.deepEqual(await reply, { ok: true, value: null }, `cancelled when starting in "${current}"`);
    assert.deepEqual(await waitForChoosers(0), [], "the chooser closed");
  }
});
