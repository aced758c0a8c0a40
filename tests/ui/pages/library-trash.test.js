"use strict";
// Deleting with Undo, Delete everywhere, and Recently deleted (restore,
// purge, empty) in Chromium against the fake bridge, whose trash takes
// numbered names like the program's.
const test = require("node:test");
const assert = require("node:assert/strict");
const { libraryHarness, clipRecord, sampleClips, cardNames, menuItems, answerConfirm, waitForToast, clickToastButton, NOW } = require("./library-helpers");

const h = libraryHarness(test);
const opts = { skip: h.skip };

function trashEntry(name, fields = {}) {
  return clipRecord(name, { path: `/clips/.dulo/trash/${name}.mp4`, thumbnail: null, meta: null, ...fields });
}

async function openMenuOf(page, index) {
  await page.click(`#grid .card:nth-child(${index}) .more-btn`);
  await page.waitForSelector("#clip-menu:not(.hidden)");
}

async function chooseMenuItem(page, label) {
  await page.click(`#clip-menu .menu-item:text-is("${label}")`);
}

test("delete moves a clip to the trash and Undo brings back that very entry", opts, async () => {
  // The trash already holds an older "Desktop replay": the new one takes "(2)".
  const { page, context, bridge } = await h.open({ trash: [trashEntry("Desktop replay", { modified: NOW - 99999 })] });
  try {
    await openMenuOf(page, 2);
    await chooseMenuItem(page, "Delete");
    const asked = await answerConfirm(page, "confirm-yes");
    assert.deepEqual(asked, { title: "Delete \u201cDesktop replay\u201d?", body: "It moves to Recently deleted, where you can put it back.", yes: "Delete", alt: "" });
    assert.deepEqual(await bridge.waitForCalls("delete_clip"), [{ path: "/clips/Desktop replay.mp4" }]);
    await waitForToast(page, "Deleted \u201cDesktop replay\u201d");
    const buttons = await page.evaluate(() => {
      const toast = [...document.querySelectorAll("#toasts .toast")].find((t) => t.textContent.startsWith("Deleted"));
      toast.dispatchEvent(new Event("pointerenter")); // hovered: it stays
      return [...toast.querySelectorAll("button")].map((b) => b.textContent);
    });
    assert.deepEqual(buttons.slice(-2), ["Undo", "\u00d7"], "Undo sits before the close button");
    await page.waitForFunction(() => ![...document.querySelectorAll("#grid .card-name")].some((e) => e.textContent === "Desktop replay"));
    await clickToastButton(page, "Deleted \u201cDesktop replay\u201d", "Undo");
    assert.deepEqual(await bridge.waitForCalls("restore_clip"), [{ name: "Desktop replay (2)" }]);
    await waitForToast(page, "Restored \u201cDesktop replay (2)\u201d");
    const trash = await page.evaluate(() => window.__fakeBridge.state.trash.map((t) => t.name));
    assert.deepEqual(trash, ["Desktop replay"], "the older entry stays in the trash");
    await page.waitForFunction(() => [...document.querySelectorAll("#grid .card-name")].some((e) => e.textContent === "Desktop replay (2)"));
  } finally {
    await context.close();
  }
});

test("Delete everywhere removes the bucket copy first; a bucket failure keeps the local file", opts, async () => {
  const setup = (fake) => fake.define({ cloud_delete: null });
  const { page, context, bridge } = await h.open({ setup });
  try {
    await openMenuOf(page, 1);
    await chooseMenuItem(page, "Delete");
    const asked = await answerConfirm(page, "confirm-alt");
    assert.equal(asked.yes, "Delete from PC");
    assert.equal(asked.alt, "Delete everywhere");
    assert.match(asked.body, /^It moves to Recently deleted, where you can put it back\. The copy in your bucket stays/);
    await bridge.waitForCalls("delete_clip");
    const order = (await bridge.allCalls()).filter((c) => c.cmd === "cloud_delete" || c.cmd === "delete_clip");
    assert.deepEqual(order, [
      { cmd: "cloud_delete", args: { key: "k1a2b3/Roblox%20clutch.mp4" } },
      { cmd: "delete_clip", args: { path: "/clips/Roblox clutch.mp4" } },
    ]);
  } finally {
    await context.close();
  }

  const failing = (fake) => fake.define({ cloud_delete: () => { throw "delete failed: 403 Forbidden"; } });
  const second = await h.open({ setup: failing });
  try {
    await openMenuOf(second.page, 1);
    await chooseMenuItem(second.page, "Delete");
    await answerConfirm(second.page, "confirm-alt");
    await waitForToast(second.page, "delete failed: 403 Forbidden");
    assert.deepEqual(await second.bridge.calls("delete_clip"), [], "the local file is left alone");
    assert.equal((await cardNames(second.page))[0], "Roblox clutch");
  } finally {
    await second.context.close();
  }
});

test("Recently deleted lists the trash; restore, delete permanently and empty act on it", opts, async () => {
  const trash = [trashEntry("Old one", { modified: NOW - 5000 }), trashEntry("Older one", { modified: NOW - 9000 }), trashEntry("Oldest", { modified: NOW - 20000 })];
  const { page, context, bridge } = await h.open({ trash });
  try {
    await page.waitForSelector("#trash-chip:not(.hidden)");
    assert.equal(await page.textContent("#trash-count"), "3");
    await page.click("#trash-chip");
    await page.waitForFunction(() => document.querySelectorAll("#grid .card").length === 3);
    assert.deepEqual(await cardNames(page), ["Old one", "Older one", "Oldest"]);
    assert.equal(await page.textContent("#clip-count"), "3 of 5", "shown trash entries of all library clips");
    assert.equal(await page.isVisible("#empty-trash"), true);
    assert.equal(await page.$$eval("#grid .fav-btn", (els) => els.length), 0, "trash entries carry no star");

    await openMenuOf(page, 1);
    assert.deepEqual(await menuItems(page), [
      { label: "Restore to library", disabled: false, danger: false },
      { label: "Delete permanently", disabled: false, danger: true },
    ]);
    await chooseMenuItem(page, "Restore to library");
    assert.deepEqual(await bridge.waitForCalls("restore_clip"), [{ name: "Old one" }]);
    await waitForToast(page, "Restored \u201cOld one\u201d");
    await page.waitForFunction(() => document.querySelectorAll("#grid .card").length === 2);

    await openMenuOf(page, 1);
    await chooseMenuItem(page, "Delete permanently");
    const asked = await answerConfirm(page, "confirm-yes");
    assert.deepEqual(asked, { title: "Permanently delete \u201cOlder one\u201d?", body: "This removes the file from disk for good. It cannot be undone.", yes: "Delete forever", alt: "" });
    assert.deepEqual(await bridge.waitForCalls("purge_trash"), [{ name: "Older one" }]);
    await page.waitForFunction(() => document.querySelectorAll("#grid .card").length === 1);

    // The Delete key on a trash entry removes it for good, after asking.
    await page.focus("#grid .card");
    await page.keyboard.press("Delete");
    const keyed = await answerConfirm(page, "confirm-no");
    assert.equal(keyed.title, "Permanently delete \u201cOldest\u201d?");

    await page.click("#empty-trash");
    const emptied = await answerConfirm(page, "confirm-yes");
    assert.deepEqual(emptied, { title: "Empty recently deleted?", body: "1 clip will be removed from disk for good.", yes: "Empty", alt: "" });
    assert.deepEqual((await bridge.waitForCalls("purge_trash", 2))[1], { name: null });
    await page.waitForFunction(() => document.querySelectorAll("#grid .card").length === 0);
    assert.equal(await page.textContent("#empty-filtered-note"), "this album has no clips yet.");
    assert.equal(await page.isVisible("#empty-trash"), false);
  } finally {
    await context.close();
  }
});

test("screenshots of Recently deleted", opts, async () => {
  for (const [width, height] of [[1280, 800], [820, 600]]) {
    const trash = sampleClips().slice(1, 4).map((c) => ({ ...c, path: `/clips/.dulo/trash/${c.name}.mp4` }));
    const { page, context } = await h.open({ trash, width, height });
    try {
      await page.waitForSelector("#trash-chip:not(.hidden)");
      await page.click("#trash-chip");
      await page.waitForFunction(() => document.querySelectorAll("#grid .card").length === 3);
      await page.mouse.move(1, 1);
      await h.screenshot(page, `library-trash-${width}x${height}`);
    } finally {
      await context.close();
    }
  }
});
