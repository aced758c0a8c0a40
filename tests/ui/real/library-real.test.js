"use strict";
// The Library view against the real program through its loopback test
// bridge, on a clip folder of real clips made by brivet-synthclip: cards
// with thumbnails, the sorts, delete with Undo, the trash on disk, albums
// and clip details that survive a reload.
const test = require("node:test");
const assert = require("node:assert/strict");
const crypto = require("node:crypto");
const fs = require("node:fs");
const path = require("node:path");
const { execFile } = require("node:child_process");
const { promisify } = require("node:util");
const { launchBrowser, openPage, saveScreenshot, browserSkipReason } = require("../support/browser");
const { RealBrivet, realSkipReason } = require("../support/real_brivet");
const { BINARY_DIR } = require("../support/paths");
const { keepToastLog, waitForLoggedToast } = require("../support/toast_log");

const run = promisify(execFile);
const SYNTHCLIP = path.join(BINARY_DIR, "brivet-synthclip");
const skip = browserSkipReason() || realSkipReason() ||
  (fs.existsSync(SYNTHCLIP) ? false : `no clip maker at ${SYNTHCLIP}: build it first`);
// A file name cannot hold "/", so the markup is one that needs none.
const MARKUP_NAME = "<img src=x onerror=\"window.__pwned=1\"> & co";

let browser;
let app;

// Records a clip of `seconds` at `size` into `folder`; answers its path. A
// starved machine may have buffered nothing yet when the time is up: then
// it records again, a little longer.
async function makeClip(folder, seconds, size) {
  for (let attempt = 0; ; attempt += 1) {
    try {
      const { stdout } = await run(SYNTHCLIP, [folder, String(seconds + 2 * attempt), size], { timeout: 180000 });
      return stdout.trim();
    } catch (err) {
      if (attempt >= 3 || !String(err.stderr).includes("nothing buffered")) throw err;
    }
  }
}

// The clip list once the program's start-up indexing has given every clip
// its metadata and thumbnail (the copy below has none until then).
async function indexedClips(timeoutMs = 60000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const list = (await app.invoke("list_clips")).value;
    if (list.every((c) => c.meta && c.thumbnail)) return list;
    if (Date.now() > deadline) {
      throw new Error(`clips never indexed: ${JSON.stringify(list.map((c) => [c.name, Boolean(c.meta), Boolean(c.thumbnail)]))}`);
    }
    await new Promise((r) => setTimeout(r, 100));
  }
}

const sha1 = (file) => crypto.createHash("sha1").update(fs.readFileSync(file)).digest("hex");
const clipNames = async () => (await app.invoke("list_clips")).value.map((c) => c.name);

test.before(async () => {
  if (skip) return;
  // The program records all along; nothing here looks at its recording, so
  // it records at a low rate that leaves the processor to the pages.
  app = new RealBrivet({ settings: 'hotkey = "F8"\nbuffer_secs = 30\nfps = 10\n' });
  // Three clips of different lengths and sizes, their times ten seconds
  // apart in the order made; then a copy, newest, under a name that holds
  // markup.
  const made = [];
  for (const [secs, size] of [[2, "320x180"], [4, "640x360"], [3, "480x270"]]) {
    made.push(await makeClip(app.clipDir, secs, size));
  }
  const now = Date.now() / 1000;
  made.forEach((file, i) => fs.utimesSync(file, now - 30 + 10 * i, now - 30 + 10 * i));
  fs.copyFileSync(made[0], path.join(app.clipDir, MARKUP_NAME + ".mp4"));
  await app.start();
  await indexedClips();
  browser = await launchBrowser();
});
test.after(async () => {
  if (browser) await browser.close();
  if (app) await app.stop();
});

async function openLibrary(width = 1280, height = 800) {
  // Every toast is noted as it shows, and one with Undo is held as a
  // hovering pointer holds it: a starved machine may outlast its seconds.
  const opened = await openPage(browser, app.base + "index.html", {
    fake: false, width, height, beforeLoad: (page) => page.addInitScript(keepToastLog) });
  const count = (await app.invoke("list_clips")).value.length;
  await opened.page.waitForFunction((n) => document.querySelectorAll("#grid .card").length === n, count, { timeout: 30000 });
  return opened;
}

async function chooseSort(page, mode) {
  await page.evaluate((v) => {
    const select = document.getElementById("sort-by");
    select.value = v;
    select.dispatchEvent(new Event("change", { bubbles: true }));
  }, mode);
}

test("real clips list as cards with thumbnails, lengths, sizes and track chips; the sorts order them", { skip }, async () => {
  const listed = (await app.invoke("list_clips")).value;
  assert.equal(listed.length, 4);
  const { page, context, errors } = await openLibrary();
  try {
    await page.waitForFunction(() => [...document.querySelectorAll("#grid .card")].filter((c) => {
      const img = c.querySelector("img.thumb-img");
      return img && img.complete && img.naturalWidth > 0;
    }).length >= 3, null, { timeout: 30000 });
    const cards = await page.$$eval("#grid .card", (els) => els.map((c) => ({
      name: c.querySelector(".card-name").textContent,
      dur: c.querySelector(".dur")?.textContent ?? null,
      size: c.querySelectorAll(".card-meta > span:not(.sep)")[1]?.textContent,
      chips: [...c.querySelectorAll(".chip")].map((e) => e.textContent),
    })));
    assert.deepEqual(cards.map((c) => c.name), listed.map((c) => c.name), "newest first, as listed");
    // Each card shows its own clip's length (a starved machine's clips run
    // a little shorter, or longer when made again).
    const lengths = await page.evaluate((list) => Object.fromEntries(list.map((c) => [c.name, fmtDuration(c.meta.duration_secs)])), listed);
    for (const card of cards.filter((c) => c.name !== MARKUP_NAME)) {
      assert.match(card.dur, /^0:\d\d$/, card.name);
      assert.equal(card.dur, lengths[card.name], card.name);
      assert.match(card.size, /^\d+ MB$/);
      assert.deepEqual(card.chips, ["Desktop", "Mic"]);
    }
    assert.ok(cards.some((c) => c.name === MARKUP_NAME), "a name with markup is shown as its text");
    assert.equal(await page.$$eval("#grid img:not(.thumb-img)", (els) => els.length), 0);
    assert.equal(await page.evaluate(() => window.__pwned ?? null), null);

    const byLength = [...listed].sort((a, b) => (b.meta?.duration_secs || 0) - (a.meta?.duration_secs || 0)).map((c) => c.name);
    const bySize = [...listed].sort((a, b) => b.size_bytes - a.size_bytes).map((c) => c.name);
    const byName = listed.map((c) => c.name).sort((a, b) => a.localeCompare(b));
    for (const [mode, want] of [["long", byLength], ["big", bySize], ["name", byName], ["old", [...listed].reverse().map((c) => c.name)]]) {
      await chooseSort(page, mode);
      assert.deepEqual(await page.$$eval("#grid .card-name", (els) => els.map((e) => e.textContent)), want, mode);
    }
    await chooseSort(page, "new");
    await saveScreenshot(page, "library-real-1280x800");
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test("delete moves the clip to the trash; Undo brings back exactly it even when the trash held one of that name", { skip }, async () => {
  const listed = (await app.invoke("list_clips")).value;
  const victim = listed.find((c) => c.name !== MARKUP_NAME);
  const other = listed.find((c) => c.name !== MARKUP_NAME && c.name !== victim.name);
  const trashDir = path.join(app.clipDir, ".dulo", "trash");
  fs.mkdirSync(trashDir, { recursive: true });
  // An older entry of the same name, with different bytes.
  fs.copyFileSync(other.path, path.join(trashDir, victim.name + ".mp4"));
  const victimHash = sha1(victim.path);
  const { page, context } = await openLibrary();
  try {
    const index = (await page.$$eval("#grid .card-name", (els) => els.map((e) => e.textContent))).indexOf(victim.name);
    await page.click(`#grid .card:nth-child(${index + 1}) .more-btn`);
    await page.click("#clip-menu .menu-item:text-is('Delete')");
    await page.waitForSelector("#confirm:not(.hidden)");
    await page.click("#confirm-yes");
    const deleted = `Deleted \u201c${victim.name}\u201d`;
    await waitForLoggedToast(page, deleted, 30000);
    assert.equal(fs.existsSync(victim.path), false);
    const numbered = path.join(trashDir, `${victim.name} (2).mp4`);
    assert.equal(sha1(numbered), victimHash, "the deleted clip took the numbered trash name");
    assert.equal(fs.existsSync(path.join(trashDir, `${victim.name} (2).json`)), true, "its metadata went with it");

    await page.evaluate((t) => {
      const toast = [...document.querySelectorAll("#toasts .toast")].find((el) => el.querySelector(".toast-text").textContent === t);
      [...toast.querySelectorAll("button")].find((b) => b.textContent === "Undo").click();
    }, deleted);
    const restored = path.join(app.clipDir, `${victim.name} (2).mp4`);
    await page.waitForFunction((n) => [...document.querySelectorAll("#grid .card-name")].some((e) => e.textContent === n), `${victim.name} (2)`, { timeout: 30000 });
    assert.equal(sha1(restored), victimHash, "Undo brought back the clip just deleted");
    assert.equal(sha1(path.join(trashDir, victim.name + ".mp4")), sha1(other.path), "the older entry stays in the trash");
  } finally {
    await context.close();
  }
});

test("Recently deleted restores, purges and empties on the real folder", { skip }, async () => {
  const trashDir = path.join(app.clipDir, ".dulo", "trash");
  const listed = (await app.invoke("list_clips")).value.filter((c) => c.name !== MARKUP_NAME);
  // Two more entries in the trash, by the program's own command.
  for (const clip of listed.slice(0, 2)) assert.equal((await app.invoke("delete_clip", { path: clip.path })).ok, true);
  const { page, context } = await openLibrary();
  try {
    await page.waitForSelector("#trash-chip:not(.hidden)", { timeout: 30000 });
    await page.click("#trash-chip");
    const entries = (await app.invoke("list_trash")).value.map((c) => c.name);
    await page.waitForFunction((n) => document.querySelectorAll("#grid .card").length === n, entries.length, { timeout: 30000 });
    const first = await page.textContent("#grid .card:nth-child(1) .card-name");
    await page.click("#grid .card:nth-child(1)", { button: "right" });
    await page.click("#clip-menu .menu-item:text-is('Restore to library')");
    await page.waitForFunction((n) => document.querySelectorAll("#grid .card").length === n, entries.length - 1, { timeout: 30000 });
    assert.equal(fs.existsSync(path.join(app.clipDir, first + ".mp4")), true, "restored into the clip folder");

    const second = await page.textContent("#grid .card:nth-child(1) .card-name");
    await page.click("#grid .card:nth-child(1) .more-btn");
    await page.click("#clip-menu .menu-item:text-is('Delete permanently')");
    await page.waitForSelector("#confirm:not(.hidden)");
    await page.click("#confirm-yes");
    await page.waitForFunction((n) => document.querySelectorAll("#grid .card").length === n, entries.length - 2, { timeout: 30000 });
    assert.equal(fs.existsSync(path.join(trashDir, second + ".mp4")), false, "purged from disk");

    await page.click("#empty-trash");
    await page.waitForSelector("#confirm:not(.hidden)");
    await page.click("#confirm-yes");
    await page.waitForFunction(() => document.querySelectorAll("#grid .card").length === 0, null, { timeout: 30000 });
    assert.deepEqual((await app.invoke("list_trash")).value, []);
    assert.deepEqual(fs.existsSync(trashDir) ? fs.readdirSync(trashDir).filter((f) => f.endsWith(".mp4")) : [], []);
  } finally {
    await context.close();
  }
});

test("an album is made, filled, renamed and deleted through save_albums and get_albums", { skip }, async () => {
  const { page, context } = await openLibrary();
  try {
    await page.click("#new-album");
    await page.fill("#album-name", "Best <i>bits</i>");
    await page.click("#album-create");
    await page.waitForFunction(() => document.querySelector("#album-strip .user-album") !== null, null, { timeout: 30000 });
    let albums = (await app.invoke("get_albums")).value;
    assert.equal(albums.length, 1);
    assert.equal(albums[0].name, "Best <i>bits</i>");
    const id = albums[0].id;

    await page.click("#grid .card:nth-child(1) .more-btn");
    await page.click("#clip-menu .menu-item:text-is('Add to album')");
    await page.click("#album-options .album-option-main");
    await page.waitForFunction(() => document.querySelector("#album-options .album-option-main.on") !== null, null, { timeout: 30000 });
    const filed = (await app.invoke("list_clips")).value.filter((c) => c.user.albums.includes(id));
    assert.equal(filed.length, 1);

    await page.click("#album-options .album-rename");
    await page.waitForSelector("#confirm:not(.hidden)");
    await page.fill("#confirm-body input", "Keepers");
    await page.click("#confirm-yes");
    // The panel shows the new name once the program has answered its save.
    await page.waitForFunction(() => document.querySelector("#album-options .album-option-name")?.textContent === "Keepers", null, { timeout: 30000 });
    albums = (await app.invoke("get_albums")).value;
    assert.deepEqual(albums, [{ id, name: "Keepers" }]);

    await page.click("#album-options .album-delete");
    await page.waitForSelector("#confirm:not(.hidden)");
    assert.equal(await page.textContent("#confirm-body"), "The album is removed. The 1 clip in it stay on disk.");
    await page.click("#confirm-yes");
    await page.waitForFunction(() => document.querySelector("#album-strip .user-album") === null, null, { timeout: 30000 });
    assert.deepEqual((await app.invoke("get_albums")).value, []);
    assert.equal((await app.invoke("list_clips")).value.some((c) => c.user.albums.includes(id)), false, "the membership went too");
  } finally {
    await context.close();
  }
});

test("notes and tags saved in the details panel survive a reload", { skip }, async () => {
  const { page, context } = await openLibrary();
  try {
    const name = await page.textContent("#grid .card:nth-child(1) .card-name");
    await page.click("#grid .card:nth-child(1)", { button: "right" });
    await page.click("#clip-menu .menu-item:text-is('Tags / notes')");
    await page.waitForSelector("#clip-meta-panel:not(.hidden)");
    await page.fill("#meta-tags", "clutch, <script>x</script>,");
    await page.fill("#meta-notes", "  won the round  ");
    await page.fill("#meta-game", "Murder Mystery 2");
    await page.click("#meta-save");
    await page.waitForSelector("#clip-meta-panel", { state: "hidden" });
    const clip = (await app.invoke("list_clips")).value.find((c) => c.name === name);
    assert.deepEqual(clip.user.tags, ["clutch", "<script>x</script>"]);
    assert.equal(clip.user.notes, "won the round");
    assert.equal(fs.existsSync(path.join(app.clipDir, ".dulo", name + ".user.json")), true);

    await page.reload();
    await page.waitForFunction((n) => [...document.querySelectorAll("#grid .card-name")].some((e) => e.textContent === n), name, { timeout: 30000 });
    const index = (await page.$$eval("#grid .card-name", (els) => els.map((e) => e.textContent))).indexOf(name);
    assert.equal(await page.textContent(`#grid .card:nth-child(${index + 1}) .clip-context`), "#clutch  #<script>x</script>");
    assert.equal(await page.textContent(`#grid .card:nth-child(${index + 1}) .card-game`), "Murder Mystery 2");
    await page.click(`#grid .card:nth-child(${index + 1})`, { button: "right" });
    await page.click("#clip-menu .menu-item:text-is('Tags / notes')");
    assert.equal(await page.inputValue("#meta-tags"), "clutch, <script>x</script>");
    assert.equal(await page.inputValue("#meta-notes"), "won the round");
    assert.equal(await page.inputValue("#meta-game"), "Murder Mystery 2");
  } finally {
    await context.close();
  }
});
