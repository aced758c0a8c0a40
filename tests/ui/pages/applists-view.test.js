"use strict";
// The games and per-app audio lists in Chromium against the fake bridge:
// rows, icon tiles and the icon cache, Scan installed, Use focused game,
// Add running app, and names from other programs shown as text.
const test = require("node:test");
const assert = require("node:assert/strict");
const { usePagesHarness } = require("../support/browser");
const { openSettings: openWith, toastTexts, waitToasts } = require("./settings-helpers");

const harness = usePagesHarness(test);
const { skip } = harness;
const openSettings = (setup, arg) => openWith(harness, setup, arg);

// The icon fixture, as the fake asset protocol serves it.
const ICON = "/settings/icons/arena.png";

// Parts of the page another view supplies; a test that needs one skips,
// saying why, while the tree lacks it.
async function skipWithout(t, page, name, supplier) {
  if (await page.evaluate((n) => typeof window[n] === "function", name)) return false;
  t.skip(`needs ${name} of ${supplier}, which this tree does not have yet`);
  return true;
}

const rowsOf = (page, list) => page.evaluate((id) => [...document.querySelectorAll(`#${id} .game-row`)].map((r) => ({
  classes: r.className,
  tile: r.querySelector(".game-icon").className,
  initials: r.querySelector(".game-icon").textContent,
  name: r.querySelector(".game-name").textContent,
  path: r.querySelector(".game-path").textContent,
  pathTitle: r.querySelector(".game-path").title,
  pills: [...r.querySelectorAll(".game-pill")].map((p) => p.textContent),
  remove: r.querySelector(".game-remove").getAttribute("aria-label"),
})), list);

test("rows show tiles, names, paths and pills; remove takes the entry out", { skip }, async () => {
  const { page, bridge, errors, context } = await openSettings((fake) => {
    fake.state.config = {
      ...fake.state.config,
      game_apps: [
        { name: "Rocket League", exe: "RocketLeague.exe", path: "/games/rl/RocketLeague.exe" },
        { name: "", exe: "dead_by-daylight.exe", path: "" },
      ],
      audio_apps: [{ name: "Discord", exe: "Discord.exe", path: "" }],
    };
  });
  try {
    assert.deepEqual(await rowsOf(page, "game-list"), [
      { classes: "game-row game-generic", tile: "game-icon game-icon-generic", initials: "DB", name: "dead_by-daylight",
        path: "dead_by-daylight.exe", pathTitle: "dead_by-daylight.exe", pills: ["Manual"], remove: "Remove dead_by-daylight" },
      { classes: "game-row game-rocket", tile: "game-icon game-icon-rocket", initials: "RL", name: "Rocket League",
        path: "/games/rl/RocketLeague.exe", pathTitle: "/games/rl/RocketLeague.exe", pills: ["Detected path"],
        remove: "Remove Rocket League" },
    ]);
    assert.deepEqual(await rowsOf(page, "audio-list"), [
      { classes: "game-row game-discord", tile: "game-icon game-icon-discord", initials: "D", name: "Discord",
        path: "Discord.exe", pathTitle: "Discord.exe", pills: ["Own track"], remove: "Remove Discord" },
    ]);
    assert.equal(await page.textContent("#games-readout"), "On");
    assert.equal(await page.textContent("#audio-readout"), "3 tracks");

    await page.click('#game-list [aria-label="Remove Rocket League"]');
    assert.deepEqual((await rowsOf(page, "game-list")).map((r) => r.name), ["dead_by-daylight"]);
    assert.equal(await page.inputValue("#s-games"), "dead_by-daylight | dead_by-daylight.exe");
    await page.click('#audio-list [aria-label="Remove Discord"]');
    assert.equal(await page.textContent("#audio-readout"), "2 tracks");
    assert.equal(await page.textContent("#audio-list .game-empty"), "No per-app tracksAdd a running app to record it onto its own audio track.");
    assert.equal(await page.evaluate(() => settingsForm.dirty), true);
    await page.click('#game-list [aria-label="Remove dead_by-daylight"]');
    assert.equal(await page.textContent("#game-list .game-empty strong"), "No selected games");

    await page.click("#settings-save");
    const [saved] = await bridge.waitForCalls("save_config");
    assert.deepEqual(saved.config.game_apps, []);
    assert.deepEqual(saved.config.audio_apps, []);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test("icons: a found icon replaces the initials; failed lookups are made once per key", { skip }, async () => {
  const { page, bridge, context } = await openSettings((fake, icon) => {
    fake.state.icons = { "/games/arena/arena.exe": icon };
    fake.state.config = {
      ...fake.state.config,
      game_apps: [
        { name: "Arena", exe: "arena.exe", path: "/games/arena/arena.exe" },
        { name: "Ghost", exe: "ghost.exe", path: "" },
      ],
      audio_apps: [],
    };
  }, ICON);
  try {
    await page.waitForFunction(() => document.querySelector("#game-list .game-icon.real img"));
    const tiles = await page.evaluate(() => [...document.querySelectorAll("#game-list .game-icon")]
      .map((t) => [t.classList.contains("real"), t.textContent, t.querySelector("img") ? t.querySelector("img").alt : null]));
    assert.deepEqual(tiles, [[true, "", ""], [false, "G", null]]);
    const lookups = async () => (await bridge.allCalls()).filter((c) => c.cmd.startsWith("app_icon_for_"));
    await page.waitForFunction(() => window.__fakeBridge.callsOf("app_icon_for_exe").length >= 1);
    const first = await lookups();
    assert.deepEqual(first, [
      { cmd: "app_icon_for_path", args: { path: "/games/arena/arena.exe" } },
      { cmd: "app_icon_for_exe", args: { exe: "ghost.exe" } },
    ]);
    // redraws (by typing in the list) ask nothing again, and the icon stays
    await page.evaluate(() => { document.querySelector("#view-settings details:has(#s-games)").open = true; });
    await page.fill("#s-games", "Arena | arena.exe | /games/arena/arena.exe\nGhost | ghost.exe\nghost.exe");
    await page.waitForFunction(() => document.querySelector("#game-list .game-icon.real img"));
    assert.deepEqual(await lookups(), first);
  } finally {
    await context.close();
  }
});

test("Scan installed merges detected games and counts only new ones", { skip }, async () => {
  const { page, bridge, context } = await openSettings((fake) => {
    fake.state.config = { ...fake.state.config, game_apps: [{ name: "arena", exe: "arena.exe", path: "" }] };
    fake.state.detected = [
      { name: "Arena", exe: "ARENA.EXE", path: "/games/arena/ARENA.EXE" },
      { name: "Portal", exe: "portal.exe", path: "/steam/common/Portal/portal.exe" },
    ];
  });
  try {
    await page.evaluate(() => window.__fakeBridge.state.closeGate("detect_game_apps"));
    await page.click("#detect-games");
    assert.equal(await page.textContent("#detect-games"), "Scanning…");
    assert.equal(await page.evaluate(() => document.getElementById("detect-games").disabled), true);
    await page.evaluate(() => window.__fakeBridge.state.openGate("detect_game_apps"));
    await page.waitForFunction(() => document.getElementById("detect-games").textContent === "Scan installed");
    assert.deepEqual((await rowsOf(page, "game-list")).map((r) => [r.name, r.path, r.pills[0]]), [
      ["Arena", "/games/arena/ARENA.EXE", "Detected path"],
      ["Portal", "/steam/common/Portal/portal.exe", "Detected path"],
    ]);
    assert.deepEqual(await toastTexts(page), ["Added 1 detected game"]);
    assert.equal(await page.evaluate(() => settingsForm.dirty), true);

    // again: nothing new, no dirt
    await page.evaluate(() => clearDirty());
    await page.click("#detect-games");
    await waitToasts(page, 2);
    assert.equal((await toastTexts(page))[1], "No new installed games found");
    assert.equal(await page.evaluate(() => settingsForm.dirty), false);

    await bridge.reject("detect_game_apps", "could not read the Steam library");
    await page.click("#detect-games");
    await waitToasts(page, 3);
    assert.equal((await toastTexts(page))[2], "bad: could not read the Steam library");
    assert.equal(await page.evaluate(() => document.getElementById("detect-games").disabled), false);
  } finally {
    await context.close();
  }
});

test("Use focused game adds the window in front with a cleaned name, or asks for focus", { skip }, async (t) => {
  const { page, bridge, context } = await openSettings((fake) => {
    fake.state.foreground = { title: "Murder Mystery 2 - Roblox", exe: "RobloxPlayerBeta.exe", path: "/wine/RobloxPlayerBeta.exe" };
  });
  try {
    if (await skipWithout(t, page, "cleanGameTitle", "the clip search")) return;
    await page.click("#add-foreground-game");
    await waitToasts(page, 1);
    assert.deepEqual(await toastTexts(page), ["Added Murder Mystery 2"]);
    assert.deepEqual((await rowsOf(page, "game-list")).map((r) => [r.name, r.classes]), [["Murder Mystery 2", "game-row game-roblox"]]);
    assert.equal(await page.evaluate(() => settingsForm.dirty), true);

    await bridge.answer("get_foreground_app", { title: "", exe: "my_cool-game.exe", path: "" });
    await page.click("#add-foreground-game");
    await waitToasts(page, 2);
    assert.equal((await toastTexts(page))[1], "Added my cool game");

    const focus = "bad: Focus the game window, then come back and press this again.";
    await bridge.answer("get_foreground_app", null);
    await page.click("#add-foreground-game");
    await waitToasts(page, 3);
    await bridge.reject("get_foreground_app", "no X display");
    await page.click("#add-foreground-game");
    await waitToasts(page, 4);
    await bridge.answer("get_foreground_app", { title: "Untitled", exe: "", path: "/x" });
    await page.click("#add-foreground-game");
    await waitToasts(page, 5);
    assert.deepEqual((await toastTexts(page)).slice(2), [focus, focus, focus]);
    assert.equal((await rowsOf(page, "game-list")).length, 2);
  } finally {
    await context.close();
  }
});

test("Add running app offers unlisted windows (at most 14) and adds the chosen one sorted", { skip }, async (t) => {
  const { page, bridge, context } = await openSettings((fake) => {
    const windows = [{ title: "Chat", exe: "DISCORD.EXE", path: "/opt/discord/Discord" }];
    for (let i = 0; i < 20; i++) windows.push({ title: i === 3 ? "" : `Window ${i}`, exe: `app${i}.exe`, path: `/opt/app${i}` });
    fake.state.windows = windows;
  });
  try {
    if (await skipWithout(t, page, "buildMenu", "the context menus")) return;
    await page.click("#add-audio-app");
    await page.waitForSelector("#clip-menu:not(.hidden)");
    const labels = await page.evaluate(() => [...document.querySelectorAll('#clip-menu [role="menuitem"]')].map((b) => b.textContent));
    assert.equal(labels.length, 14);
    assert.deepEqual(labels.slice(0, 5), ["Window 0", "Window 1", "Window 2", "app3.exe", "Window 4"]);
    await page.click('#clip-menu [role="menuitem"]:has-text("app3.exe")');
    assert.deepEqual((await rowsOf(page, "audio-list")).map((r) => [r.name, r.path]), [["app3", "/opt/app3"], ["Discord", "Discord.exe"]]);
    assert.equal(await page.textContent("#audio-readout"), "4 tracks");
    assert.equal(await page.evaluate(() => settingsForm.dirty), true);
    await page.click("#settings-save");
    const [saved] = await bridge.waitForCalls("save_config");
    assert.deepEqual(saved.config.audio_apps, [
      { name: "app3", exe: "app3.exe", path: "/opt/app3" }, { name: "Discord", exe: "Discord.exe", path: "" }]);

    // the save's own toast comes first
    await page.waitForFunction(() => window.__fakeBridge.state.toasts.includes("Saved and applied."));
    const shown = (await toastTexts(page)).length;
    await bridge.answer("list_windowed_apps", [{ title: "Chat", exe: "discord.exe", path: "" }]);
    await page.click("#add-audio-app");
    await waitToasts(page, shown + 1);
    await bridge.reject("list_windowed_apps", "no X display");
    await page.click("#add-audio-app");
    await waitToasts(page, shown + 2);
    assert.deepEqual((await toastTexts(page)).slice(shown),
      ["Every running app with a window is already on the list.", "bad: no X display"]);
  } finally {
    await context.close();
  }
});

test("names from other programs show as text, never as markup", { skip }, async (t) => {
  const evil = '<img src=x onerror="window.__owned=1">';
  const { page, errors, context } = await openSettings((fake, name) => {
    fake.state.config = { ...fake.state.config, game_apps: [{ name, exe: "evil.exe", path: name }],
      audio_apps: [{ name, exe: "evil2.exe", path: "" }] };
    fake.state.foreground = { title: name + " 2", exe: "evil3.exe", path: "" };
  }, evil);
  try {
    if (await skipWithout(t, page, "cleanGameTitle", "the clip search")) return;
    await page.click("#add-foreground-game");
    await waitToasts(page, 1);
    const shown = await page.evaluate(() => ({
      names: [...document.querySelectorAll("#view-settings .game-name")].map((n) => n.textContent),
      images: document.querySelectorAll("#view-settings .game-row img").length,
      owned: window.__owned === 1,
    }));
    assert.deepEqual(shown.names.sort(), [evil, evil, evil + " 2"].sort());
    assert.equal(shown.images, 0);
    assert.equal(shown.owned, false);
    assert.deepEqual(errors.filter((e) => !e.includes("404")), []);
  } finally {
    await context.close();
  }
});
