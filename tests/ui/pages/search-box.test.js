"use strict";
// The search box in Chromium: typed queries narrow the grid, the popover
// offers the filters the library holds with their counts, and its keys.
const test = require("node:test");
const assert = require("node:assert/strict");
const { libraryHarness, cardNames } = require("./library-helpers");

const h = libraryHarness(test);
const opts = { skip: h.skip };

test("typed queries narrow the grid and the count follows", opts, async () => {
  const { page, context } = await h.open({ albums: [{ id: "album-k", name: "Keepers" }] });
  try {
    const cases = [
      ["has:fav", ["Roblox clutch"], "1 of 5"],
      ["track:mic", ["Roblox clutch", "Desktop replay"], "2 of 5"],
      ["app:roblox-(murder mystery 2)", ["Roblox clutch"], "1 of 5"],
      ["game:valorant", ["Valorant ace"], "1 of 5"],
      ["duration:>30", ["Roblox clutch", "Valorant ace", "Another take"], "3 of 5"],
      ["size:>100MB", ["Roblox clutch", "Valorant ace", "Another take"], "3 of 5"],
      ["  UPLOADED  ", ["Roblox clutch"], "1 of 5"],
      ["tag:ace take", [], "0 of 5"],
      ["\"desktop replay\"", ["Desktop replay"], "1 of 5"],
    ];
    for (const [query, names, count] of cases) {
      await page.fill("#search", query);
      assert.deepEqual(await cardNames(page), names, query);
      assert.equal(await page.textContent("#clip-count"), count, query);
    }
    assert.equal(await page.isVisible("#search-clear"), true);
    await page.click("#search-clear");
    assert.equal(await page.inputValue("#search"), "");
    assert.equal(await page.isVisible("#search-clear"), false);
    assert.equal((await cardNames(page)).length, 5);
  } finally {
    await context.close();
  }
});

test("the popover lists the library's filters with counts and replaces the query when one is chosen", opts, async () => {
  const { page, context } = await h.open({ albums: [{ id: "album-k", name: "Keepers" }] });
  try {
    await page.click("#search");
    assert.equal(await page.isVisible("#search-popover"), true);
    assert.equal(await page.getAttribute("#search", "aria-expanded"), "true");
    const rows = await page.$$eval("#search-filter-list button", (els) => els.map((e) => e.textContent));
    assert.deepEqual(rows, [
      "Audio tracktrack:Desktop \u00b7 4",
      "Audio tracktrack:Mic \u00b7 2",
      "Audio tracktrack:Discord \u00b7 1",
      "Audio tracktrack:Roblox \u00b7 1",
      "Gamegame:\"Murder Mystery 2\" \u00b7 1",
      "Gamegame:\"VALORANT\" \u00b7 1",
      "Tagtag:clutch \u00b7 1",
      "Tagtag:funny \u00b7 1",
      "Tagtag:ace \u00b7 1",
      "Saved clipshas:favorite \u00b7 1",
      "Uploadedhas:link \u00b7 1",
      "Longer than 30sduration:>30 \u00b7 3",
      "Bigger than 100 MBsize:>100mb \u00b7 3",
    ]);
    assert.deepEqual(await page.$$eval("#search-album-list button", (els) => els.map((e) => [e.textContent, e.dataset.query])),
      [["AlbumKeepers", "album:\"Keepers\""]]);
    await page.fill("#search", "something typed");
    await page.click("#search-filter-list button:has-text('has:favorite')");
    assert.equal(await page.inputValue("#search"), "has:favorite", "the chosen query replaces the text");
    assert.equal(await page.isVisible("#search-popover"), false);
    assert.deepEqual(await cardNames(page), ["Roblox clutch"]);
  } finally {
    await context.close();
  }
});

test("an empty library offers no filters; the Spoken words row drops its colon", opts, async () => {
  const empty = await h.open({ clips: [] });
  try {
    await empty.page.click("#search");
    assert.equal(await empty.page.textContent("#search-filter-list"), "Filters appear once you have clips");
  } finally {
    await empty.context.close();
  }
  const { clipRecord } = require("./library-helpers");
  const { page, context } = await h.open({ clips: [clipRecord("talk", { meta: null, user: { transcript: "hello there" } })] });
  try {
    await page.click("#search");
    assert.deepEqual(await page.$$eval("#search-filter-list button", (els) => els.map((e) => [e.textContent, e.dataset.query])),
      [["Spoken wordstranscript \u00b7 1", "transcript:"]]);
  } finally {
    await context.close();
  }
});

test("keys: Down opens and walks the popover, Up returns to the box, Escape stops at the search", opts, async () => {
  const { page, context } = await h.open();
  try {
    // Something is selected: Escape in the box must close only the popover.
    await page.click("#grid .card:nth-child(2) .pick");
    assert.equal(await page.isVisible("#selbar"), true);
    await page.focus("#search");
    await page.keyboard.press("Escape");
    assert.equal(await page.isVisible("#search-popover"), false);
    assert.equal(await page.isVisible("#selbar"), true, "Escape in the box leaves the selection");
    await page.keyboard.press("ArrowDown");
    assert.equal(await page.isVisible("#search-popover"), true);
    const focused = () => page.evaluate(() => document.activeElement.id || document.activeElement.dataset.query);
    assert.equal(await focused(), "track:Desktop");
    await page.keyboard.press("ArrowDown");
    assert.equal(await focused(), "track:Mic");
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("ArrowUp");
    assert.equal(await focused(), "search");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Escape");
    assert.equal(await page.isVisible("#search-popover"), false);
    assert.equal(await focused(), "search");
    assert.equal(await page.isVisible("#selbar"), true, "Escape in the popover leaves the selection");
    // A press outside the search area closes the popover.
    await page.click("#search");
    await page.mouse.click(5, 790);
    assert.equal(await page.isVisible("#search-popover"), false);
    // "/" focuses the box from anywhere but a field.
    await page.keyboard.press("/");
    assert.equal(await focused(), "search");
  } finally {
    await context.close();
  }
});
