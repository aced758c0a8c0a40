"use strict";
// The shared menu: the clip menu by right click and by keyboard, its keys
// and placement, the album menu, and the Cut/Copy/Paste menu of fields.
const test = require("node:test");
const assert = require("node:assert/strict");
const { libraryHarness, menuItems } = require("./library-helpers");

const h = libraryHarness(test);
const opts = { skip: h.skip };

const focusedLabel = (page) => page.evaluate(() => document.activeElement.textContent);

test("the clip menu of a local clip opens by right click and by keyboard, and its keys wrap over enabled items", opts, async () => {
  const { page, context, bridge } = await h.open();
  try {
    await page.click("#grid .card:nth-child(1)", { button: "right" });
    assert.deepEqual((await menuItems(page)).map((i) => (i.sep ? "-" : i.label + (i.danger ? "!" : ""))), [
      "Play", "Edit", "Tags / notes", "Transcribe audio", "Unfavorite", "Add to album", "-", "Share\u2026", "Show in folder", "Delete!",
    ]);
    assert.equal(await focusedLabel(page), "Play", "the first item takes the focus");
    await page.keyboard.press("ArrowUp");
    assert.equal(await focusedLabel(page), "Delete", "Up from the first wraps to the last");
    await page.keyboard.press("ArrowDown");
    assert.equal(await focusedLabel(page), "Play");
    await page.keyboard.press("End");
    assert.equal(await focusedLabel(page), "Delete");
    await page.keyboard.press("Home");
    assert.equal(await focusedLabel(page), "Play");
    await page.keyboard.press("Escape");
    assert.deepEqual(await menuItems(page), []);

    // By keyboard: Enter on the focused more button, then Show in folder.
    await page.focus("#grid .card:nth-child(2) .more-btn");
    await page.keyboard.press("Enter");
    assert.equal((await menuItems(page))[4].label, "Favorite");
    for (let i = 0; i < 7; i += 1) await page.keyboard.press("ArrowDown");
    assert.equal(await focusedLabel(page), "Show in folder");
    await page.keyboard.press("Enter");
    assert.deepEqual(await bridge.waitForCalls("reveal_clip"), [{ path: "/clips/Desktop replay.mp4" }]);
    assert.deepEqual(await menuItems(page), []);
    assert.equal(await page.evaluate(() => document.activeElement.classList.contains("more-btn")), true, "the focus goes back where it was");

    // A clip with a transcript offers to do it again; Favorite acts at once.
    await page.click("#grid .card:nth-child(2)", { button: "right" });
    await page.click("#clip-menu .menu-item:text-is('Favorite')");
    const saved = await bridge.waitForCalls("save_user_meta");
    assert.equal(saved[0].path, "/clips/Desktop replay.mp4");
    assert.equal(saved[0].meta.favorite, true);
  } finally {
    await context.close();
  }
});

test("menus stay 10 px inside the window and open 4 px under a pointer", opts, async () => {
  const { page, context } = await h.open();
  try {
    const place = () => page.$eval("#clip-menu", (m) => {
      const r = m.getBoundingClientRect();
      return { left: r.left, top: r.top, right: innerWidth - r.right, bottom: innerHeight - r.bottom };
    });
    await page.click("#grid .card:nth-child(1)", { button: "right", position: { x: 40, y: 30 } });
    const box = await page.$eval("#grid .card:nth-child(1)", (c) => c.getBoundingClientRect().toJSON());
    const near = await place();
    // The pointer lands on whole pixels; the card may not.
    assert.ok(Math.abs(near.left - (box.left + 40)) <= 1, `${near.left} vs ${box.left + 40}`);
    assert.ok(Math.abs(near.top - (box.top + 30 + 4)) <= 1, `${near.top} vs ${box.top + 34}`);
    await page.keyboard.press("Escape");
    // At the bottom right corner of the window.
    await page.evaluate(() => buildMenu({ x: innerWidth - 2, y: innerHeight - 2 }, [{ label: "One", run() {} }, { label: "Two", run() {} }]));
    const corner = await place();
    assert.equal(Math.round(corner.right), 10);
    assert.equal(Math.round(corner.bottom), 10);
    await page.keyboard.press("Escape");
  } finally {
    await context.close();
  }
});

test("the album menu opens by right click and by F2; the webview's own menu never shows", opts, async () => {
  const albums = [{ id: "album-1", name: "Keepers" }];
  const { page, context } = await h.open({ albums });
  try {
    await page.click("#album-strip .user-album", { button: "right" });
    assert.deepEqual((await menuItems(page)).map((i) => i.label), ["Show only this album", "Rename", "Delete album"]);
    await page.click("#clip-menu .menu-item:text-is('Show only this album')");
    assert.equal(await page.getAttribute("#album-strip .user-album", "aria-pressed"), "true");
    await page.focus("#album-strip .user-album");
    await page.keyboard.press("F2");
    assert.equal((await menuItems(page)).length, 3);
    await page.keyboard.press("Escape");

    // Empty space, a label or a button: no menu, and the default is refused.
    for (const target of [".view-title", "#clip-count", "#open-folder"]) {
      const refused = await page.$eval(target, (el) => {
        const ev = new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 10, clientY: 10 });
        el.dispatchEvent(ev);
        return ev.defaultPrevented;
      });
      assert.equal(refused, true, target);
      assert.deepEqual(await menuItems(page), [], target);
    }
  } finally {
    await context.close();
  }
});

test("text fields get Cut, Copy, Paste and Select all; read-only fields get none", opts, async () => {
  const { page, context } = await h.open();
  try {
    await context.grantPermissions(["clipboard-read", "clipboard-write"]);
    await page.fill("#search", "hello world");
    await page.evaluate(() => {
      const input = document.getElementById("search");
      input.setSelectionRange(0, 5);
      window.__inputs = 0;
      input.addEventListener("input", () => { window.__inputs += 1; });
    });
    await page.evaluate(() => {
      const input = document.getElementById("search");
      input.focus();
      input.setSelectionRange(0, 5);
      input.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 600, clientY: 60 }));
    });
    assert.deepEqual((await menuItems(page)).map((i) => (i.sep ? "-" : `${i.label}${i.disabled ? " (off)" : ""}`)),
      ["Cut", "Copy", "Paste", "-", "Select all"]);
    await page.click("#clip-menu .menu-item:text-is('Cut')");
    assert.equal(await page.inputValue("#search"), " world");
    // The clipboard answers later: each look asks it again and checks the last answer.
    await page.waitForFunction(() => {
      navigator.clipboard.readText().then((text) => { window.__clipboardText = text; });
      return window.__clipboardText === "hello";
    });
    assert.ok(await page.evaluate(() => window.__inputs) >= 1, "the field's input listeners ran");

    await page.evaluate(() => {
      const input = document.getElementById("search");
      input.focus();
      input.setSelectionRange(6, 6);
      input.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 600, clientY: 60 }));
    });
    assert.deepEqual((await menuItems(page)).map((i) => (i.sep ? "-" : `${i.label}${i.disabled ? " (off)" : ""}`)),
      ["Cut (off)", "Copy (off)", "Paste", "-", "Select all"]);
    await page.click("#clip-menu .menu-item:text-is('Paste')");
    await page.waitForFunction(() => document.getElementById("search").value === " worldhello");
    assert.equal(await page.evaluate(() => document.getElementById("search").selectionStart), 11, "the caret follows the pasted text");

    await page.evaluate(() => {
      const input = document.getElementById("search");
      input.readOnly = true;
      input.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 600, clientY: 60 }));
    });
    assert.deepEqual(await menuItems(page), [], "a read-only field gets no menu");
  } finally {
    await context.close();
  }
});

test("screenshots with a clip menu open", opts, async () => {
  for (const [width, height] of [[1280, 800], [820, 600]]) {
    const { page, context } = await h.open({ width, height });
    try {
      await page.waitForFunction(() => [...document.querySelectorAll("#grid img.thumb-img")].every((img) => img.complete));
      await page.click("#grid .card:nth-child(1) .more-btn");
      await h.screenshot(page, `library-menu-${width}x${height}`);
    } finally {
      await context.close();
    }
  }
});
