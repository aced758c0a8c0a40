"use strict";
// The main window's frame in Chromium: the containers every view needs, the
// live header, view switching, demo mode and data shown as text.
const test = require("node:test");
const assert = require("node:assert/strict");
const { openPage, saveScreenshot, usePagesHarness } = require("../support/browser");

const harness = usePagesHarness(test);
const { skip } = harness;

const CONTAINER_IDS = [
  "chrome", "chrome-title", "win-min", "win-max", "win-close", "storage-link", "storage-num", "storage-cap",
  "about-btn", "cap-dot", "cap-label", "cap-game", "buf-secs", "buf-mb", "buf-meter", "hotkey-chip", "hotkey",
  "hotkey-label", "search", "search-clear", "search-popover", "search-filter-list", "search-album-list",
  "open-folder", "pause-capture", "clip-now", "banner", "banner-text", "banner-action", "banner-dismiss",
  "view-library", "view-cloud", "view-analytics", "view-settings", "overlay", "editor", "confirm", "confirm-title",
  "confirm-body", "confirm-no", "confirm-alt", "confirm-yes", "about", "about-dir", "about-hotkey", "about-tracks",
  "about-folder", "about-close", "saved-hud", "saved-hud-text", "toasts",
];

test("the frame has every container and shows the live status", { skip }, async () => {
  const { page, errors, context } = await openPage(harness.browser, harness.server.url + "index.html");
  try {
    for (const id of CONTAINER_IDS) assert.equal(await page.locator(`#${id}`).count(), 1, `#${id}`);
    await page.waitForFunction(() => document.getElementById("buf-secs").textContent === "42.5s");
    assert.equal(await page.textContent("#buf-mb"), "512 MB");
    assert.equal(await page.textContent("#hotkey"), "F9");
    assert.equal(await page.textContent("#storage-num"), "1.00 GB");
    assert.equal(await page.textContent("#storage-cap"), "No limit");
    assert.equal(await page.isVisible("#view-library"), true);
    for (const view of ["cloud", "analytics", "settings"]) assert.equal(await page.isVisible(`#view-${view}`), false);
    assert.deepEqual(await page.evaluate(() => [typeof window.$, typeof window.invoke, typeof window.convertFileSrc,
      typeof window.toast, typeof window.refresh, typeof window.sourceIconSvg, typeof window.sourceIconNode,
      typeof window.confirmEditorDiscard, typeof window.clipDirLabel]), Array(9).fill("function"));
    assert.deepEqual(errors, []);
    await saveScreenshot(page, "shell-1280x800");
    await page.setViewportSize({ width: 820, height: 600 });
    await saveScreenshot(page, "shell-820x600");
  } finally {
    await context.close();
  }
});

test("the rail switches views by click and by data-view", { skip }, async () => {
  const { page, context } = await openPage(harness.browser, harness.server.url + "index.html");
  try {
    for (const view of ["cloud", "analytics", "settings", "library"]) {
      await page.click(`.rail [data-view="${view}"]`);
      const state = await page.evaluate(() => ({
        current: currentView,
        shown: [...document.querySelectorAll(".view")].filter((v) => !v.classList.contains("hidden")).map((v) => v.id),
        active: [...document.querySelectorAll(".rail [data-view].active")].map((b) => b.dataset.view),
        pageMarked: [...document.querySelectorAll('.rail [aria-current="page"]')].map((b) => b.dataset.view),
      }));
      assert.deepEqual(state, { current: view, shown: [`view-${view}`], active: [view], pageMarked: [view] });
    }
  } finally {
    await context.close();
  }
});

test("without a bridge the page runs in demo mode", { skip }, async () => {
  const { page, errors, context } = await openPage(harness.browser, harness.server.url + "index.html", { fake: false });
  try {
    await page.waitForFunction(() => document.getElementById("buf-secs").textContent === "83.4s");
    assert.equal(await page.textContent("#buf-mb"), "1160 MB");
    await page.waitForFunction(() => clips.length === 2);
    const demo = await page.evaluate(async () => {
      const list = await invoke("list_clips");
      const cloud = await invoke("cloud_list").then(() => "resolved", (e) => e);
      const other = await invoke("no_such_command", { a: 1 });
      const path = convertFileSrc("/home/u/Videos/a b.mp4");
      window.__demoCount = 5;
      const counted = await invoke("list_clips");
      return { names: list.map((c) => c.name), first: list[0], cloud, other, path,
        counted: counted.map((c) => [c.name, c.path, c.size_bytes, c.meta.duration_secs, Boolean(c.uploaded_url)]) };
    });
    assert.deepEqual(demo.names, ["Roblox clutch 2026-08-23 22-14-08", "Desktop replay 2026-08-23 21-58-30"]);
    assert.equal(demo.first.meta.duration_secs, 62);
    assert.equal(demo.first.size_bytes, 187000000);
    assert.deepEqual(demo.first.user.tags, ["clutch"]);
    assert.equal(demo.first.user.favorite, true);
    assert.equal(demo.cloud, "Demo mode has no bucket");
    assert.equal(demo.other, null);
    assert.equal(demo.path, "/home/u/Videos/a b.mp4");
    assert.deepEqual(demo.counted[0], ["Clip 0", "demo/0.mp4", 10000000, 10, false]);
    assert.deepEqual(demo.counted[1], ["Clip 1", "demo/1.mp4", 20000000, 20, true]);
    assert.equal(demo.counted.length, 5);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test("texts from data show as characters, never as markup", { skip }, async () => {
  const evil = "<img src=x onerror=alert(1)>";
  const { page, bridge, context } = await openPage(harness.browser, harness.server.url + "index.html", {
    fake: { setup: (fake, name) => { fake.state.status = { ...fake.state.status, game: name, hotkey_ok: false, hotkey_error: name }; }, arg: evil },
  });
  try {
    let dialogs = 0;
    page.on("dialog", (d) => { dialogs++; d.dismiss(); });
    await page.waitForFunction((t) => document.getElementById("cap-game").textContent === t, evil);
    await bridge.emit("clip-error", evil);
    await page.waitForSelector(".toast.bad");
    assert.equal(await page.textContent(".toast.bad .toast-text"), evil);
    assert.equal(await page.textContent("#banner-text"), evil);
    assert.equal(await page.locator('img[src="x"]').count(), 0);
    assert.equal(dialogs, 0);
  } finally {
    await context.close();
  }
});
