"use strict";
// Picking clips (click, Ctrl, Shift ranges, keys), the selection bar and
// the bulk actions with their closing toasts, in Chromium against the fake.
const test = require("node:test");
const assert = require("node:assert/strict");
const { libraryHarness, clipRecord, answerConfirm, waitForToast, menuItems, NOW } = require("./library-helpers");

const h = libraryHarness(test);
const opts = { skip: h.skip };

// Eight local clips, newest first; the odd ones are uploaded.
function eightClips() {
  return Array.from({ length: 8 }, (_, i) => clipRecord(`Clip ${i + 1}`, {
    modified: NOW - 100 * (i + 1),
    size_bytes: 10_000_000 * (i + 1),
    meta: { duration_secs: 10 * (i + 1), width: 1280, height: 720, fps: 30, tracks: ["Mix", "Desktop"] },
    uploaded_url: i % 2 === 1 ? `https://pub.example.com/bucket/key${i}/Clip ${i + 1}.mp4` : null,
    user: { favorite: i === 0 },
  }));
}

const picked = (page) => page.$$eval("#grid .card", (els) => els.map((e, i) => (e.classList.contains("selected") ? i + 1 : 0)).filter(Boolean));

test("click, Ctrl, Shift ranges and keys pick clips without rebuilding the grid", opts, async () => {
  const { page, context } = await h.open({ clips: eightClips() });
  try {
    // Mark the drawn cards: a rebuilt grid would lose the marks.
    await page.evaluate(() => document.querySelectorAll("#grid .card").forEach((c, i) => { c.__drawn = i; }));
    await page.click("#grid .card:nth-child(3)", { modifiers: ["Shift"] });
    assert.deepEqual(await picked(page), [3], "Shift without an anchor toggles and sets the anchor");
    await page.click("#grid .card:nth-child(6)", { modifiers: ["Shift"] });
    assert.deepEqual(await picked(page), [3, 4, 5, 6]);
    await page.click("#grid .card:nth-child(4) .pick");
    assert.deepEqual(await picked(page), [3, 5, 6], "with something selected a click toggles");
    await page.click("#grid .card:nth-child(1)", { modifiers: ["Shift"] });
    assert.deepEqual(await picked(page), [1, 2, 3, 4, 5, 6], "a range only adds, from the anchor at 4");
    await page.click("#grid .card:nth-child(8)", { modifiers: ["Control"] });
    assert.deepEqual(await picked(page), [1, 2, 3, 4, 5, 6, 8]);
    assert.equal(await page.$eval("#grid .card:nth-child(8) .pick", (p) => p.getAttribute("aria-checked")), "true");
    assert.equal(await page.$eval("#grid .card:nth-child(7)", (c) => c.getAttribute("aria-selected")), "false");
    assert.equal(await page.evaluate(() => document.body.classList.contains("selecting")), true);
    assert.equal(await page.textContent("#selbar-count"), "7 selected");
    assert.equal(await page.textContent("#selbar-meta"), "290 MB \u00b7 4:50");
    assert.equal(await page.evaluate(() => [...document.querySelectorAll("#grid .card")].every((c, i) => c.__drawn === i)), true,
      "selecting repainted the same cards");

    await page.keyboard.press("Escape");
    assert.deepEqual(await picked(page), []);
    assert.equal(await page.isVisible("#selbar"), false);
    assert.equal(await page.evaluate(() => document.body.classList.contains("selecting")), false);

    await page.keyboard.press("Control+a");
    assert.deepEqual(await picked(page), [1, 2, 3, 4, 5, 6, 7, 8]);
    await page.click(".view-title");
    assert.deepEqual(await picked(page), [], "a press on empty space clears the selection");

    // A plain click with nothing selected plays the clip instead.
    await page.click("#grid .card:nth-child(2) .pick");
    await page.keyboard.press("Escape");
    await page.focus("#grid .card:nth-child(2)");
    await page.keyboard.press("ArrowRight");
    assert.equal(await page.evaluate(() => document.activeElement.querySelector(".card-name").textContent), "Clip 3");
    const columns = await page.evaluate(() => getComputedStyle(document.getElementById("grid")).gridTemplateColumns.split(" ").length);
    await page.keyboard.press("ArrowDown");
    assert.equal(await page.evaluate(() => document.activeElement.querySelector(".card-name").textContent), `Clip ${Math.min(3 + columns, 8)}`);
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("ArrowLeft");
    await page.keyboard.press("ArrowLeft");
    await page.keyboard.press("ArrowLeft");
    assert.equal(await page.evaluate(() => document.activeElement.querySelector(".card-name").textContent), "Clip 1", "the first card bounds the move");
  } finally {
    await context.close();
  }
});

test("the bar offers what the view allows, and the selection survives a reload", opts, async () => {
  const { page, context, bridge } = await h.open({ clips: eightClips() });
  try {
    await page.click("#grid .card:nth-child(1) .pick");
    const shown = () => page.$$eval("#selbar button", (els) => els.filter((b) => !b.classList.contains("hidden")).map((b) => b.textContent));
    assert.deepEqual(await shown(), ["Select all", "Unfavorite", "Add to album", "Delete", "Clear"]);
    await page.click("#grid .card:nth-child(2) .pick");
    assert.deepEqual(await shown(), ["Select all", "Favorite", "Add to album", "Copy links", "Delete", "Clear"]);
    const polled = await page.evaluate(() => status);
    await bridge.answer("get_status", { ...polled, cloud_enabled: true });
    await page.waitForFunction(() => status && status.cloud_enabled === true);
    await page.click("#grid .card:nth-child(3) .pick");
    assert.deepEqual(await shown(), ["Select all", "Favorite", "Add to album", "Upload", "Copy links", "Delete", "Clear"]);
    await page.evaluate(() => refresh());
    assert.deepEqual(await picked(page), [1, 2, 3], "a reload keeps every selected clip still shown");
    await page.click("#selbar-clear");
    assert.equal(await page.isVisible("#selbar"), false);
  } finally {
    await context.close();
  }
});

test("bulk favourite, upload and delete end in one summary toast; failures one per line as text", opts, async () => {
  const setup = (fake) => fake.define({
    upload_clip: ({ path }, f) => {
      if (path.includes("Clip 3")) throw "upload failed: <b>403</b> Forbidden";
      const url = "https://pub.example.com/bucket/new/" + path.split("/").pop();
      f.state.clips.find((c) => c.path === path).uploaded_url = url;
      return url;
    },
    cloud_delete: null,
  });
  const { page, context, bridge } = await h.open({ clips: eightClips(), status: { cloud_enabled: true }, setup });
  try {
    await page.click("#grid .card:nth-child(1) .pick");
    await page.click("#grid .card:nth-child(3)", { modifiers: ["Shift"] });
    await page.click("#selbar-fav");
    await waitForToast(page, "Favorited 3 clips");
    assert.equal((await bridge.calls("save_user_meta")).filter((c) => c.meta.favorite === true).length, 3);
    assert.equal(await page.textContent("#selbar-fav"), "Unfavorite");
    await page.click("#selbar-fav");
    await waitForToast(page, "Unfavorited 3 clips");

    // Clip 2 is uploaded already; Clip 3 fails.
    await page.click("#selbar-upload");
    await waitForToast(page, "Uploaded 1, failed 1:\nClip 3: upload failed: <b>403</b> Forbidden");
    assert.deepEqual((await bridge.calls("upload_clip")).map((c) => c.path), ["/clips/Clip 1.mp4", "/clips/Clip 3.mp4"]);
    const failure = await page.$eval("#toasts .toast.bad.multiline", (t) => ({
      text: t.querySelector(".toast-text").textContent,
      whiteSpace: getComputedStyle(t.querySelector(".toast-text")).whiteSpace,
      bold: t.querySelectorAll("b").length,
    }));
    assert.equal(failure.text, "Uploaded 1, failed 1:\nClip 3: upload failed: <b>403</b> Forbidden");
    assert.equal(failure.whiteSpace, "pre-wrap");
    assert.equal(failure.bold, 0);
    // Read: out of the way (a pointer press there would also clear the selection).
    await page.$eval("#toasts .toast.bad.multiline .toast-close", (b) => b.click());
    assert.equal(await page.$$eval("#toasts .toast-text", (els) => els.some((e) => e.textContent.startsWith("Uploading "))), false, "the progress toast is gone");

    // Delete with uploaded clips among them: "Delete everywhere" removes
    // each bucket copy before its local file.
    await page.click("#selbar-delete");
    const asked = await answerConfirm(page, "confirm-alt");
    assert.deepEqual(asked, {
      title: "Delete 3 clips?",
      body: "60 MB is freed on this PC. 2 of these are also in your bucket \u2014 deleting those breaks their share links. This cannot be undone.",
      yes: "Delete from PC",
      alt: "Delete everywhere",
    });
    await waitForToast(page, "Deleted 3 clips");
    const order = (await bridge.allCalls()).filter((c) => c.cmd === "cloud_delete" || c.cmd === "delete_clip").map((c) => c.args.key || c.args.path);
    assert.deepEqual(order, ["new/Clip 1.mp4", "/clips/Clip 1.mp4", "key1/Clip 2.mp4", "/clips/Clip 2.mp4", "/clips/Clip 3.mp4"]);
    assert.equal(await page.isVisible("#selbar"), false);
    await page.waitForFunction(() => document.querySelectorAll("#grid .card").length === 5);
  } finally {
    await context.close();
  }
});

test("a right click inside a selection opens the selection menu; on a lone pick the clip menu", opts, async () => {
  const { page, context } = await h.open({ clips: eightClips() });
  try {
    await page.click("#grid .card:nth-child(2) .pick");
    await page.click("#grid .card:nth-child(2)", { button: "right" });
    assert.equal((await menuItems(page))[0].label, "Play", "one selected clip: its clip menu");
    assert.deepEqual(await picked(page), [], "and the selection is cleared");
    await page.keyboard.press("Escape");
    await page.click("#grid .card:nth-child(2) .pick");
    await page.click("#grid .card:nth-child(4) .pick");
    await page.click("#grid .card:nth-child(4)", { button: "right" });
    assert.deepEqual((await menuItems(page)).map((i) => i.label || "-"),
      ["Favorite / unfavorite", "Add 2 clips to album", "Copy links", "-", "Delete 2 clips", "Clear selection"]);
    await page.keyboard.press("Escape");
    assert.deepEqual(await picked(page), [2, 4], "Escape closes the menu first");
    await page.click("#grid .card:nth-child(4)", { button: "right" });
    await page.click("#clip-menu .menu-item:text-is('Clear selection')");
    assert.deepEqual(await picked(page), []);
  } finally {
    await context.close();
  }
});
