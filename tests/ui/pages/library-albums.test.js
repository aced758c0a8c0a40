"use strict";
// Albums (make, fill, rename, delete), the album panel's placement, the
// clip details panel and transcription, in Chromium against the fake.
const test = require("node:test");
const assert = require("node:assert/strict");
const { libraryHarness, answerConfirm, waitForToast, menuItems } = require("./library-helpers");

const h = libraryHarness(test);
const opts = { skip: h.skip };

async function clipMenuItem(page, index, label) {
  await page.click(`#grid .card:nth-child(${index}) .more-btn`);
  await page.click(`#clip-menu .menu-item:text-is("${label}")`);
}

test("an album made from New album closes the panel and stays inactive; a blank name makes nothing", opts, async () => {
  const { page, context, bridge } = await h.open();
  try {
    await page.click("#new-album");
    await page.waitForSelector("#album-panel:not(.hidden)");
    assert.equal(await page.textContent("#album-panel-title"), "Albums");
    assert.equal(await page.textContent("#album-panel-note"), "Pick one to filter, or create a new set.");
    assert.equal(await page.textContent("#album-options"), "No albums yet");
    assert.equal(await page.evaluate(() => document.activeElement.id), "album-name");
    await page.fill("#album-name", "   ");
    await page.click("#album-create");
    assert.deepEqual(await bridge.calls("save_albums"), []);
    await page.fill("#album-name", "  Best plays ");
    await page.keyboard.press("Enter");
    const saved = await bridge.waitForCalls("save_albums");
    assert.equal(saved[0].albums.length, 1);
    assert.equal(saved[0].albums[0].name, "Best plays");
    assert.match(saved[0].albums[0].id, /^album-[0-9a-z]+$/);
    await page.waitForSelector("#album-panel", { state: "hidden" });
    assert.equal(await page.getAttribute("#album-strip .user-album", "aria-pressed"), "false");
    assert.equal(await page.textContent("#album-strip .user-album"), "Best plays0");
  } finally {
    await context.close();
  }
});

test("filing clips: one from its menu, two from the selection; choosing a full album empties it", opts, async () => {
  const albums = [{ id: "album-1", name: "Keepers" }, { id: "album-2", name: "Keepers" }];
  const { page, context, bridge } = await h.open({ albums });
  try {
    await clipMenuItem(page, 2, "Add to album");
    await page.waitForSelector("#album-panel:not(.hidden)");
    assert.equal(await page.textContent("#album-panel-title"), "Add to album");
    assert.equal(await page.textContent("#album-panel-note"), "Pick an existing set or make a new one.");
    assert.deepEqual(await page.$$eval("#album-options .album-option-main", (els) => els.map((e) => e.textContent)), ["Keepers0 clips", "Keepers0 clips"]);
    await page.click("#album-options .album-option:nth-child(1) .album-option-main");
    await waitForToast(page, "Added 1 clip to Keepers");
    assert.equal(await page.isVisible("#album-panel"), true, "the panel stays open");
    assert.equal(await page.textContent("#album-options .album-option:nth-child(1) .album-option-main"), "KeepersAdded");
    assert.deepEqual((await bridge.calls("save_user_meta")).map((c) => [c.path, c.meta.albums]), [["/clips/Desktop replay.mp4", ["album-1"]]]);
    await page.keyboard.press("Escape");
    await page.waitForSelector("#album-panel", { state: "hidden" });

    // Two targets, one already in the album: choosing it adds the other.
    await page.click("#grid .card:nth-child(2) .pick");
    await page.click("#grid .card:nth-child(3) .pick");
    await page.click("#selbar-album");
    assert.equal(await page.textContent("#album-panel-note"), "Pick an existing set or make a new one for these 2 clips.");
    await page.click("#album-options .album-option:nth-child(1) .album-option-main");
    await waitForToast(page, "Added 2 clips to Keepers");
    await page.click("#album-options .album-option:nth-child(1) .album-option-main");
    await waitForToast(page, "Removed 2 clips from Keepers");
    const last = (await bridge.calls("save_user_meta")).slice(-2).map((c) => [c.path, c.meta.albums]);
    assert.deepEqual(last, [["/clips/Desktop replay.mp4", []], ["/clips/Valorant ace.mp4", []]]);

    // A new album made in the panel for targets files them and stays open.
    await page.fill("#album-name", "Fresh");
    await page.click("#album-create");
    await waitForToast(page, "Added 2 clips to Fresh");
    assert.equal(await page.isVisible("#album-panel"), true);
    assert.equal(await page.inputValue("#album-name"), "");
    assert.equal((await bridge.calls("save_albums")).at(-1).albums.map((a) => a.name).join(","), "Keepers,Keepers,Fresh");
  } finally {
    await context.close();
  }
});

test("rename and delete: memberships are dropped before the list is written; the active album returns to All clips", opts, async () => {
  const albums = [{ id: "album-1", name: "Keepers" }];
  const setup = (fake) => {
    fake.state.clips[0].user.albums = ["album-1"];
    fake.state.clips[2].user.albums = ["album-1", "album-other"];
  };
  const { page, context, bridge } = await h.open({ albums, setup });
  try {
    await page.click("#album-strip .user-album");
    await page.click("#new-album");
    await page.click("#album-options .album-rename");
    await page.waitForSelector("#confirm:not(.hidden)");
    assert.equal(await page.textContent("#confirm-title"), "Rename album");
    assert.equal(await page.inputValue("#confirm-body input"), "Keepers");
    await page.fill("#confirm-body input", "  Keepers ");
    await page.click("#confirm-yes");
    assert.deepEqual(await bridge.calls("save_albums"), [], "the same name changes nothing");
    await page.click("#album-options .album-rename");
    await page.waitForSelector("#confirm:not(.hidden)");
    await page.fill("#confirm-body input", "Top <b>moments</b>");
    await page.keyboard.press("Enter");
    assert.deepEqual((await bridge.waitForCalls("save_albums"))[0].albums, [{ id: "album-1", name: "Top <b>moments</b>" }]);
    await page.waitForFunction(() => document.querySelector("#album-options .album-option-name").textContent === "Top <b>moments</b>");
    assert.equal(await page.getAttribute("#album-options .album-delete", "title"), "Delete Top <b>moments</b>");

    await page.click("#album-options .album-delete");
    const asked = await answerConfirm(page, "confirm-yes");
    assert.deepEqual(asked, { title: "Delete \u201cTop <b>moments</b>\u201d?", body: "The album is removed. The 2 clips in it stay on disk.", yes: "Delete album", alt: "" });
    await bridge.waitForCalls("save_albums", 2);
    const order = (await bridge.allCalls()).filter((c) => c.cmd === "save_user_meta" || c.cmd === "save_albums").slice(-3);
    assert.deepEqual(order.map((c) => (c.cmd === "save_albums" ? ["albums", c.args.albums] : [c.args.path, c.args.meta.albums])), [
      ["/clips/Roblox clutch.mp4", []],
      ["/clips/Valorant ace.mp4", ["album-other"]],
      ["albums", []],
    ]);
    assert.equal(await page.getAttribute("#album-strip [data-album='']", "aria-pressed"), "true", "deleting the active album returns to All clips");
    assert.equal(await page.textContent("#album-options"), "No albums yet");
  } finally {
    await context.close();
  }
});

test("panels open under their anchor, or above it near the bottom, or 12 px under the title bar", opts, async () => {
  const { page, context } = await h.open();
  try {
    const placed = (anchor) => page.evaluate((a) => {
      openAlbumPanel(null, a);
      const r = document.getElementById("album-panel").getBoundingClientRect();
      const out = { left: r.left, top: r.top, height: r.height, width: r.width };
      closeDialog(document.getElementById("album-panel"));
      return out;
    }, anchor);
    const below = await placed({ x: 2, y: 100 });
    assert.deepEqual([below.left, below.top], [12, 108]);
    const above = await placed({ x: 1270, y: 780 });
    assert.equal(Math.round(above.left), Math.round(1280 - above.width - 12));
    assert.equal(Math.round(above.top), Math.round(780 - above.height - 8));
    const cramped = await page.evaluate(() => {
      const b = document.createElement("div");
      b.style.cssText = "position:fixed;left:300px;top:60px;width:10px;height:700px";
      document.body.append(b);
      openAlbumPanel(null, b);
      const top = document.getElementById("album-panel").getBoundingClientRect().top;
      closeDialog(document.getElementById("album-panel"));
      b.remove();
      return top;
    });
    assert.equal(cramped, 34 + 12);
  } finally {
    await context.close();
  }
});

test("the details panel and the clip menu stay under the title bar and inside the window", opts, async () => {
  for (const [width, height] of [[1280, 800], [820, 600], [820, 420]]) {
    const { page, context } = await h.open({ width, height });
    try {
      const inside = (id) => page.evaluate((i) => {
        const r = document.getElementById(i).getBoundingClientRect();
        const bar = document.getElementById("chrome").getBoundingClientRect().bottom;
        return { top: r.top >= bar, bottom: r.bottom <= window.innerHeight, left: r.left >= 0, right: r.right <= window.innerWidth };
      }, id);
      const all = { top: true, bottom: true, left: true, right: true };
      // opened from a first-row card: the menu under its button, the panel under the menu's point
      await page.click("#grid .card:nth-child(1) .more-btn");
      assert.deepEqual(await inside("clip-menu"), all, `menu at ${width}x${height}`);
      await page.click('#clip-menu .menu-item:text-is("Tags / notes")');
      await page.waitForSelector("#clip-meta-panel:not(.hidden)");
      assert.deepEqual(await inside("clip-meta-panel"), all, `details at ${width}x${height}`);
      if (height === 600) await h.screenshot(page, `library-details-${width}x${height}`);
      await page.click("#clip-meta-close");
      // a right click high on a card opens the menu at the pointer
      const card = await page.$eval("#grid .card:nth-child(1)", (el) => el.getBoundingClientRect().toJSON());
      await page.mouse.click(card.left + 20, card.top + 4, { button: "right" });
      assert.deepEqual(await inside("clip-menu"), all, `menu at the pointer at ${width}x${height}`);
      await page.keyboard.press("Escape");
    } finally {
      await context.close();
    }
  }
});

test("the details panel saves game, tags, notes and transcript; transcription fills it", opts, async () => {
  const setup = (fake) => {
    const answer = fake.state.transcript;
    let release = null;
    fake.state.release = () => release && release();
    fake.define({ transcribe_clip: () => new Promise((resolve) => { release = () => resolve(answer); }) });
  };
  const { page, context, bridge } = await h.open({ setup });
  try {
    await clipMenuItem(page, 1, "Tags / notes");
    await page.waitForSelector("#clip-meta-panel:not(.hidden)");
    assert.equal(await page.textContent("#clip-meta-title"), "Roblox clutch");
    assert.equal(await page.inputValue("#meta-tags"), "clutch, funny");
    assert.equal(await page.inputValue("#meta-notes"), "great round");
    assert.equal(await page.evaluate(() => document.activeElement.id), "meta-tags");

    await page.click("#transcript-run");
    assert.equal(await page.textContent("#transcript-run"), "Transcribing\u2026");
    assert.equal(await page.isDisabled("#transcript-run"), true);
    await waitForToast(page, "Transcribing \u201cRoblox clutch\u201d locally. Roughly ten seconds per minute of audio.");
    await page.evaluate(() => window.__fakeBridge.state.release());
    await waitForToast(page, "Transcript ready \u2014 search it with transcript:");
    assert.equal(await page.inputValue("#meta-transcript"), "gg well played");
    assert.equal(await page.textContent("#transcript-run"), "Transcribe");
    assert.equal(await page.isDisabled("#transcript-run"), false);

    await page.fill("#meta-game", "  Murder Mystery 2 ");
    await page.fill("#meta-tags", "a, ,b,");
    await page.fill("#meta-notes", "  clean 1v3  ");
    await h.screenshot(page, "library-details-1280x800");
    await page.click("#meta-save");
    const saved = (await bridge.waitForCalls("save_user_meta")).at(-1);
    assert.deepEqual(saved, {
      path: "/clips/Roblox clutch.mp4",
      meta: { favorite: true, tags: ["a", "b"], notes: "clean 1v3", game: "Murder Mystery 2", transcript: "gg well played", albums: [] },
    });
    await waitForToast(page, "Clip details saved");
    await page.waitForSelector("#clip-meta-panel", { state: "hidden" });
    assert.equal(await page.textContent("#grid .card:nth-child(1) .clip-context"), "#a  #b");
  } finally {
    await context.close();
  }
});

test("a transcription without speech empties the transcript; a failure says why", opts, async () => {
  const setup = (fake) => {
    fake.state.transcript = "";
    fake.define({ transcribe_clip: ({ path }) => {
      if (path.includes("Desktop")) throw "Local transcription is not set up. Try Settings, Audio transcription, Repair local files.";
      return "";
    } });
    fake.state.clips[0].user.transcript = "old words";
  };
  const { page, context } = await h.open({ setup });
  try {
    await page.click("#grid .card:nth-child(1)", { button: "right" });
    assert.equal((await menuItems(page))[3].label, "Re-transcribe audio");
    await page.click("#clip-menu .menu-item:text-is('Re-transcribe audio')");
    await waitForToast(page, "No speech detected in this clip");
    assert.equal(await page.evaluate(() => clips[0].user.transcript), "");
    await clipMenuItem(page, 2, "Transcribe audio");
    await waitForToast(page, "Local transcription is not set up. Try Settings, Audio transcription, Repair local files.");
  } finally {
    await context.close();
  }
});

test("screenshot of the details panel at the minimum window size", opts, async () => {
  const { page, context } = await h.open({ width: 820, height: 600 });
  try {
    await clipMenuItem(page, 1, "Tags / notes");
    await page.waitForSelector("#clip-meta-panel:not(.hidden)");
    await h.screenshot(page, "library-details-820x600");
  } finally {
    await context.close();
  }
});
