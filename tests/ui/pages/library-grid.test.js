"use strict";
// The Library view's grid in Chromium against the fake bridge: the cards,
// the five sorts, the empty states, text from data kept as text, and the
// view's screenshots.
const test = require("node:test");
const assert = require("node:assert/strict");
const { libraryHarness, clipRecord, sampleClips, cardNames, chooseOption, NOW } = require("./library-helpers");

const h = libraryHarness(test);
const opts = { skip: h.skip };

test("cards show each clip's picture, length, place, size, game, tracks and tags", opts, async () => {
  const { page, context, errors } = await h.open();
  try {
    assert.equal(await page.textContent("#clip-count"), "5 of 5");
    const cards = await page.$$eval("#grid .card", (els) => els.map((card) => ({
      role: card.getAttribute("role"),
      label: card.getAttribute("aria-label"),
      name: card.querySelector(".card-name").textContent,
      tooltip: card.querySelector(".card-name").title,
      meta: [...card.querySelectorAll(".card-meta > span:not(.sep)")].map((e) => e.textContent),
      dur: card.querySelector(".dur")?.textContent ?? null,
      game: card.querySelector(".card-game")?.textContent ?? null,
      gameTitle: card.querySelector(".card-game")?.title ?? null,
      chips: [...card.querySelectorAll(".chip")].map((c) => [c.dataset.src, c.textContent]),
      tags: card.querySelector(".clip-context")?.textContent ?? null,
      star: card.querySelector(".fav-btn") ? card.querySelector(".fav-btn").getAttribute("aria-pressed") : null,
      link: card.querySelector(".cloud:not(.remote)")?.title ?? null,
      img: Boolean(card.querySelector("img.thumb-img")),
      placeholder: card.querySelector(".missing")?.textContent ?? null,
    })));
    assert.deepEqual(cards.map((c) => c.name), ["Roblox clutch", "Desktop replay", "Valorant ace", "Another take", "bare"]);
    const [roblox, desktop, , another, bare] = cards;
    assert.equal(roblox.role, "listitem");
    assert.equal(roblox.label, "Roblox clutch, 2m ago");
    assert.equal(roblox.tooltip, "Roblox clutch");
    assert.deepEqual(roblox.meta, ["Local + cloud", "187 MB", "2m ago"]);
    assert.equal(roblox.dur, "1:02");
    assert.equal(roblox.game, "Murder Mystery 2");
    assert.equal(roblox.gameTitle, "Recorded in Murder Mystery 2");
    assert.deepEqual(roblox.chips, [["Discord", "Discord"], ["Roblox", "Roblox"], ["Spotify", "Spotify"], ["Desktop", "Desktop"], ["Mic", "Mic"]]);
    assert.equal(roblox.tags, "#clutch  #funny");
    assert.equal(roblox.star, "true");
    assert.equal(roblox.link, "Uploaded \u2014 copy share link");
    assert.deepEqual(desktop.meta, ["On device", "94 MB", "30m ago"]);
    assert.equal(desktop.link, null);
    assert.equal(desktop.star, "false");
    assert.equal(desktop.game, null, "no game name, no game row");
    assert.equal(another.placeholder, "no preview", "no thumbnail shows the placeholder");
    assert.equal(bare.dur, null, "no metadata, no length");
    assert.deepEqual(bare.chips, []);

    // Thumbnails come through the asset address; one that fails to load is
    // replaced by the placeholder.
    await page.waitForFunction(() => {
      const cards = document.querySelectorAll("#grid .card");
      const ok = (i) => cards[i].querySelector("img.thumb-img")?.complete && cards[i].querySelector("img.thumb-img").naturalWidth > 0;
      return ok(0) && ok(1) && cards[2].querySelector(".missing") !== null;
    });
    assert.match(await page.$eval("#grid .card img.thumb-img", (img) => img.src), /\/asset\/library\/thumb-a\.jpg$/);
    assert.equal(await page.$eval("#grid .card:nth-child(3) .missing", (e) => e.textContent), "no preview");
    assert.deepEqual(errors.filter((e) => !e.includes("missing.jpg") && !e.includes("404")), []);
  } finally {
    await context.close();
  }
});

test("ages on the cards move on once a minute without a reload", opts, async () => {
  const { page, context, bridge } = await h.open({ clock: { time: new Date(NOW * 1000) } });
  try {
    const first = () => page.$eval("#grid .card", (card) => [card.querySelector(".card-meta > span:last-child").textContent,
      card.getAttribute("aria-label")]);
    assert.deepEqual(await first(), ["2m ago", "Roblox clutch, 2m ago"]);
    const lists = (await bridge.calls("list_clips")).length;
    await page.clock.fastForward(5 * 60000);
    await page.waitForFunction(() => document.querySelector("#grid .card .card-age").textContent !== "2m ago");
    assert.deepEqual(await first(), ["7m ago", "Roblox clutch, 7m ago"]);
    assert.equal((await bridge.calls("list_clips")).length, lists, "no reload");
  } finally {
    await context.close();
  }
});

test("the five sorts order the grid stably", opts, async () => {
  const { page, context } = await h.open();
  try {
    const cases = [
      ["old", ["bare", "Valorant ace", "Another take", "Desktop replay", "Roblox clutch"]],
      ["big", ["Roblox clutch", "Valorant ace", "Another take", "Desktop replay", "bare"]],
      ["long", ["Roblox clutch", "Valorant ace", "Another take", "Desktop replay", "bare"]],
      ["name", ["Another take", "bare", "Desktop replay", "Roblox clutch", "Valorant ace"]],
      ["new", ["Roblox clutch", "Desktop replay", "Valorant ace", "Another take", "bare"]],
    ];
    for (const [mode, want] of cases) {
      await chooseOption(page, "sort-by", mode);
      assert.deepEqual(await cardNames(page), want, mode);
    }
  } finally {
    await context.close();
  }
});

test("empty library, filtered-empty note and the album chips' counts", opts, async () => {
  const empty = await h.open({ clips: [] });
  try {
    assert.equal(await empty.page.isVisible("#empty-none"), true);
    assert.match(await empty.page.textContent("#empty-none .empty-text"), /^Press F9 while you play and Brivet keeps the last few minutes\.$/);
    assert.equal(await empty.page.textContent("#clip-count"), "");
    assert.equal(await empty.page.isVisible("#empty-filtered"), false);
    await h.screenshot(empty.page, "library-empty-1280x800");
    await empty.page.setViewportSize({ width: 820, height: 600 });
    await h.screenshot(empty.page, "library-empty-820x600");
  } finally {
    await empty.context.close();
  }

  const albums = [{ id: "album-a", name: "Keepers" }];
  const clips = sampleClips();
  clips[1].user.albums = ["album-a"];
  clips[3].user.albums = ["album-a"];
  const { page, context } = await h.open({ clips, albums });
  try {
    assert.deepEqual(await page.$$eval("#album-strip .album-chip:not(.hidden)", (els) => els.map((e) => e.textContent.replace(/\s+/g, " ").trim())),
      ["All clips", "Favorites", "Keepers2", "New album"]);
    await page.click("#album-strip .user-album");
    assert.deepEqual(await cardNames(page), ["Desktop replay", "Another take"]);
    assert.equal(await page.textContent("#clip-count"), "2 of 5");
    await page.fill("#search", "zzz");
    assert.equal(await page.isVisible("#empty-filtered"), true);
    assert.equal(await page.textContent("#empty-filtered-note"), "Nothing in Keepers matches \u201czzz\u201d.");
    await page.click("#album-strip .user-album");
    assert.equal(await page.textContent("#empty-filtered-note"), "Nothing in your library matches \u201czzz\u201d.");
    await page.fill("#search", "");
    await page.click("#album-strip [data-album=favorites]");
    assert.deepEqual(await cardNames(page), ["Roblox clutch"]);
    assert.equal(await page.getAttribute("#album-strip [data-album=favorites]", "aria-pressed"), "true");
    await page.click("#album-strip [data-album=favorites]");
    assert.equal(await page.getAttribute("#album-strip [data-album='']", "aria-pressed"), "true", "choosing the active album again returns to All clips");
    await page.fill("#search", "nothing-like-this");
    await page.keyboard.press("Escape"); // the popover lies over the view
    await page.click("#clear-filters");
    assert.equal(await page.inputValue("#search"), "");
    assert.equal((await cardNames(page)).length, 5);
  } finally {
    await context.close();
  }
});

test("names, tags, games, tracks and albums with markup show as plain text", opts, async () => {
  const evil = "<img src=x onerror=\"window.__pwned=1\">";
  const clips = [clipRecord(evil, {
    meta: { duration_secs: 12, width: 1280, height: 720, fps: 30, tracks: ["Mix", "<b>Track</b>"], foreground_title: "<i>Title</i> - Roblox" },
    user: { tags: ["<u>tag</u>"], game: "<script>window.__pwned=2</script>" },
  })];
  const albums = [{ id: "album-x", name: "<em>Album</em>" }];
  const { page, context, errors } = await h.open({ clips, albums });
  try {
    await page.click("#search");
    const seen = await page.evaluate(() => ({
      name: document.querySelector("#grid .card-name").textContent,
      label: document.querySelector("#grid .card").getAttribute("aria-label"),
      pick: document.querySelector("#grid .pick").getAttribute("aria-label"),
      more: document.querySelector("#grid .more-btn").getAttribute("aria-label"),
      game: document.querySelector("#grid .card-game").textContent,
      chip: document.querySelector("#grid .chip").textContent,
      tags: document.querySelector("#grid .clip-context").textContent,
      album: document.querySelector("#album-strip .user-album .album-chip-name").textContent,
      suggestions: [...document.querySelectorAll("#search-popover b")].map((b) => b.textContent),
      stray: document.querySelectorAll("#view-library img:not(.thumb-img), #view-library b, #view-library u, #view-library em, #view-library script, #search-popover em, #search-popover u, #search-popover img").length,
      pwned: window.__pwned ?? null,
    }));
    assert.equal(seen.name, "<img src=x onerror=\"window.__pwned=1\">");
    assert.equal(seen.label.startsWith(seen.name + ", "), true);
    assert.equal(seen.pick, "Select " + seen.name);
    assert.equal(seen.more, "Actions for " + seen.name);
    assert.equal(seen.game, "<script>window.__pwned=2</script>");
    assert.equal(seen.chip, "<b>Track</b>");
    assert.equal(seen.tags, "#<u>tag</u>");
    assert.equal(seen.album, "<em>Album</em>");
    assert.ok(seen.suggestions.includes("track:<b>Track</b>"), JSON.stringify(seen.suggestions));
    assert.ok(seen.suggestions.includes("<em>Album</em>"));
    assert.equal(seen.stray, 0, "no element was made from data");
    assert.equal(seen.pwned, null);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test("screenshots of the library with clips", opts, async () => {
  for (const [width, height] of [[1280, 800], [820, 600]]) {
    const clips = sampleClips();
    for (let i = 0; i < 4; i += 1) clips.push(clipRecord(`Session ${i + 1}`, { modified: NOW - 200000 - i * 1000, meta: { duration_secs: 90 + i, width: 1920, height: 1080, fps: 60, tracks: ["Mix", "Desktop", "Discord"] } }));
    const { page, context } = await h.open({ clips, albums: [{ id: "album-a", name: "Keepers" }], width, height });
    try {
      await page.waitForFunction(() => [...document.querySelectorAll("#grid img.thumb-img")].every((img) => img.complete));
      await h.screenshot(page, `library-${width}x${height}`);
    } finally {
      await context.close();
    }
  }
});
