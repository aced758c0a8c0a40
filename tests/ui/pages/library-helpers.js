"use strict";
// Shared by the library's page tests: one static server and one Chromium
// per test file, a library of clip records, and a page opened on it with
// the scripted fake bridge.
const { openPage, saveScreenshot, usePagesHarness } = require("../support/browser");
const { keepToastLog, waitForLoggedToast } = require("../support/toast_log");

const NOW = Math.floor(Date.now() / 1000);

function clipRecord(name, fields = {}) {
  const { user, meta, ...rest } = fields;
  return {
    path: `/clips/${name}.mp4`,
    name,
    size_bytes: 50_000_000,
    modified: NOW - 300,
    thumbnail: null,
    meta: meta === undefined ? { duration_secs: 30, width: 1920, height: 1080, fps: 60, tracks: ["Mix", "Desktop", "Mic"] } : meta,
    uploaded_url: null,
    user: { favorite: false, tags: [], notes: "", game: "", transcript: "", albums: [], ...user },
    ...rest,
  };
}

// Five clips, newest first as list_clips answers: thumbnails on the first
// three (the third one missing on disk), an uploaded one, tags, a game, a
// favourite, and two that tie on time, size and length.
function sampleClips() {
  return [
    clipRecord("Roblox clutch", {
      modified: NOW - 120, size_bytes: 187_000_000, thumbnail: "/library/thumb-a.jpg",
      meta: { duration_secs: 62, width: 1920, height: 1080, fps: 60, tracks: ["Mix", "Discord", "Roblox", "Spotify", "Desktop", "Mic"], foreground_title: "Murder Mystery 2 - Roblox" },
      uploaded_url: "https://pub.example.com/bucket/k1a2b3/Roblox%20clutch.mp4",
      user: { favorite: true, tags: ["clutch", "funny"], notes: "great round" },
    }),
    clipRecord("Desktop replay", { modified: NOW - 1800, size_bytes: 94_000_000, thumbnail: "/library/thumb-b.jpg", meta: { duration_secs: 28, width: 1280, height: 720, fps: 30, tracks: ["Mix", "Desktop", "Mic"] } }),
    clipRecord("Valorant ace", { modified: NOW - 7200, size_bytes: 120_000_000, thumbnail: "/library/missing.jpg", meta: { duration_secs: 45, width: 2560, height: 1440, fps: 60, tracks: ["Mix", "Desktop"], game: "VALORANT" }, user: { tags: ["ace"] } }),
    clipRecord("Another take", { modified: NOW - 7200, size_bytes: 120_000_000, meta: { duration_secs: 45, width: 1920, height: 1080, fps: 60, tracks: ["Mix", "Desktop"] } }),
    clipRecord("bare", { modified: NOW - 90000, size_bytes: 5_000_000, meta: null }),
  ];
}

// The shared server and browser of a test file (usePagesHarness), and
// `open` for the main page on a library.
function libraryHarness(test) {
  const h = usePagesHarness(test);
  // Opens the main page with `clips`, `albums`, `trash` and `status` laid
  // over the fake's state; `setup(fake)` (no outer variables) may add more.
  h.open = async ({ clips = sampleClips(), albums = [], trash = [], status = {}, setup, width, height, clock } = {}) => {
    const opened = await openPage(h.browser, h.server.url + "index.html", {
      width,
      height,
      clock,
      beforeLoad: (page) => page.addInitScript(keepToastLog),
      fake: {
        arg: { state: { clips, albums, trash, status }, extra: setup ? setup.toString() : null },
        setup: (fake, value) => {
          const { state, extra } = value;
          fake.state.clips = state.clips;
          fake.state.albums = state.albums;
          fake.state.trash = state.trash;
          const base = fake.state.status;
          fake.define({
            get_status: (a, f) => ({ ...base, ...state.status, trash_count: f.state.trash.length }),
          });
          // eslint-disable-next-line no-new-func
          if (extra) new Function(`return (${extra});`)()(fake);
        },
      },
    });
    await opened.page.waitForFunction(() => window.__fakeBridge.callsOf("get_albums").length > 0);
    await opened.page.waitForFunction((n) => document.querySelectorAll("#grid .card").length === n, clips.length);
    return opened;
  };
  // A screenshot once the state changes have finished their transitions (a
  // starved machine may not have drawn them yet).
  h.screenshot = async (page, name) => {
    await page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== "running" ||
      a.effect?.getComputedTiming().iterations === Infinity), null, { timeout: 10000 }).catch(() => {});
    return saveScreenshot(page, name);
  };
  return h;
}

// The names on a grid's cards, in grid order.
function cardNames(page, grid = "#grid") {
  return page.$$eval(`${grid} .card .card-name`, (els) => els.map((e) => e.textContent));
}

// Waits until a toast with exactly this text has been shown.
const waitForToast = (page, text) => waitForLoggedToast(page, text);

// Clicks a button of the toast that reads `text`, in the page at once (the
// pointer entering a toast keeps it, as a user's would).
async function clickToastButton(page, text, label) {
  await waitForToast(page, text);
  const clicked = await page.evaluate(([t, l]) => {
    const toast = [...document.querySelectorAll("#toasts .toast")].find((el) => el.querySelector(".toast-text")?.textContent === t);
    const button = toast && [...toast.querySelectorAll("button")].find((b) => b.textContent === l);
    if (!button) return false;
    toast.dispatchEvent(new Event("pointerenter"));
    button.click();
    return true;
  }, [text, label]);
  if (!clicked) throw new Error(`no "${label}" on the toast "${text}"`);
}

// Sets a select's value the way the custom drop-down list does.
async function chooseOption(page, selectId, value) {
  await page.evaluate(([id, v]) => {
    const select = document.getElementById(id);
    select.value = v;
    select.dispatchEvent(new Event("input", { bubbles: true }));
    select.dispatchEvent(new Event("change", { bubbles: true }));
  }, [selectId, value]);
}

// The items of the open menu: {label, disabled, danger} or {sep}; [] when closed.
function menuItems(page) {
  return page.evaluate(() => {
    const menu = document.getElementById("clip-menu");
    if (menu.classList.contains("hidden")) return [];
    return [...menu.children].map((el) => (el.classList.contains("menu-sep") ? { sep: true }
      : { label: el.textContent, disabled: el.disabled, danger: el.classList.contains("danger") }));
  });
}

// Answers the confirmation dialog with the button of that id once it shows;
// answers the dialog's title and body as they read.
async function answerConfirm(page, buttonId) {
  await page.waitForSelector("#confirm:not(.hidden)");
  const texts = await page.evaluate(() => ({
    title: document.getElementById("confirm-title").textContent,
    body: document.getElementById("confirm-body").textContent,
    yes: document.getElementById("confirm-yes").textContent,
    alt: document.getElementById("confirm-alt").classList.contains("hidden") ? "" : document.getElementById("confirm-alt").textContent,
  }));
  await page.click(`#${buttonId}`);
  await page.waitForSelector("#confirm", { state: "hidden" });
  return texts;
}

module.exports = { NOW, clipRecord, sampleClips, libraryHarness, cardNames, waitForToast, clickToastButton, chooseOption, menuItems, answerConfirm };
