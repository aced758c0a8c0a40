"use strict";
// The status poll, the banner, the header's buttons, the title bar, the save
// events and the start-up order, on a fake clock against the fake bridge.
const test = require("node:test");
const assert = require("node:assert/strict");
const { openPage, saveScreenshot, usePagesHarness } = require("../support/browser");

const harness = usePagesHarness(test);
const { skip } = harness;
const CLOCK = { time: new Date("2026-08-23T12:00:00Z") };

function open(options = {}) {
  return openPage(harness.browser, harness.server.url + "index.html", { clock: CLOCK, ...options });
}

// Replaces the fake status and lets the next poll show it.
async function nextStatus(page, patch) {
  await page.evaluate((p) => { window.__fakeBridge.state.status = { ...window.__fakeBridge.state.status, ...p }; }, patch);
  await page.clock.runFor(1000);
}

const text = (page, id) => page.textContent(`#${id}`);
const hasClass = (page, id, cls) => page.evaluate(([i, c]) => document.getElementById(i).classList.contains(c), [id, cls]);
const width = (page, id) => page.evaluate((i) => document.getElementById(i).style.width, id);

test("the poll runs at start and every second, and keeps the last values when it fails", { skip }, async () => {
  const { page, bridge, context } = await open();
  try {
    await page.waitForFunction(() => document.getElementById("buf-secs").textContent === "42.5s");
    const first = (await bridge.calls("get_status")).length;
    assert.equal(first, 1);
    await page.clock.runFor(3000);
    assert.equal((await bridge.calls("get_status")).length, 4);
    await bridge.reject("get_status", "recorder gone");
    await page.clock.runFor(1000);
    await bridge.answer("get_status", { nonsense: true });
    await page.clock.runFor(1000);
    assert.equal(await text(page, "buf-secs"), "42.5s");
    assert.equal(await text(page, "buf-mb"), "512 MB");
    assert.equal(await page.locator("#toasts .toast").count(), 0, "a failed poll shows nothing");
  } finally {
    await context.close();
  }
});

test("the buffer meter fills against the buffer length and never overflows", { skip }, async () => {
  const { page, context } = await open();
  try {
    const cases = [[0, "0%"], [60, "50%"], [120, "100%"], [500, "100%"]];
    for (const [secs, want] of cases) {
      await nextStatus(page, { buffered_secs: secs });
      assert.equal(await width(page, "buf-meter"), want, `${secs} s`);
    }
    await page.evaluate(() => { bufferTarget = 30; });
    await nextStatus(page, { buffered_secs: 15, buffered_mb: 99.5 });
    assert.deepEqual([await width(page, "buf-meter"), await text(page, "buf-secs"), await text(page, "buf-mb")], ["50%", "15.0s", "100 MB"]);
  } finally {
    await context.close();
  }
});

test("the storage readout follows the limit", { skip }, async () => {
  const { page, context } = await open();
  try {
    const cases = [
      [{ storage_bytes: 1e9, storage_limit_bytes: 100e9 }, "3%", false, "1.00 GB", "of 100.00 GB"],
      [{ storage_bytes: 50e9, storage_limit_bytes: 100e9 }, "50%", false, "50.00 GB", "of 100.00 GB"],
      [{ storage_bytes: 95e9, storage_limit_bytes: 100e9 }, "95%", true, "95.00 GB", "of 100.00 GB"],
      [{ storage_bytes: 150e9, storage_limit_bytes: 100e9 }, "100%", true, "150.00 GB", "of 100.00 GB"],
      [{ storage_bytes: 5e9, storage_limit_bytes: null }, "100%", false, "5.00 GB", "No limit"],
      [{ storage_bytes: 5e9, storage_limit_bytes: 0 }, "100%", false, "5.00 GB", "No limit"],
    ];
    for (const [patch, fill, full, num, cap] of cases) {
      await nextStatus(page, patch);
      assert.deepEqual([await width(page, "storage-fill"), await hasClass(page, "storage-fill", "full"),
        await text(page, "storage-num"), await text(page, "storage-cap")], [fill, full, num, cap], JSON.stringify(patch));
    }
    // Without a stored figure the loaded clips' sizes count (50 MB + 90 MB in the fake list).
    await nextStatus(page, { storage_bytes: undefined, storage_limit_bytes: null });
    assert.equal(await text(page, "storage-num"), "140 MB");
    await page.click("#storage-link");
    assert.equal(await page.evaluate(() => currentView), "analytics");
  } finally {
    await context.close();
  }
});

test("the header shows the hotkey, pause and game states", { skip }, async () => {
  const { page, context } = await open();
  try {
    await nextStatus(page, { hotkey: "Ctrl+F9", hotkey_ok: false, hotkey_error: "Ctrl+F9 is already taken by another app. Pick a different shortcut.", paused: true, game: "Minecraft", trash_count: 3 });
    assert.equal(await text(page, "hotkey"), "Ctrl+F9");
    assert.equal(await text(page, "hotkey-label"), "Not working");
    assert.equal(await hasClass(page, "hotkey-chip", "bad"), true);
    assert.equal(await page.getAttribute("#hotkey-chip", "title"), "Ctrl+F9 is already taken by another app. Pick a different shortcut.");
    assert.equal(await text(page, "cap-label"), "Paused");
    assert.equal(await hasClass(page, "cap-dot", "paused"), true);
    assert.equal(await hasClass(page, "pause-capture", "paused"), true);
    assert.equal(await page.getAttribute("#pause-capture", "title"), "Resume capture");
    assert.equal(await text(page, "cap-game"), "Minecraft");
    assert.equal(await page.getAttribute("#cap-game", "title"), 'Clips will be labelled "Minecraft"');

    await nextStatus(page, { hotkey_ok: false, hotkey_error: "" });
    assert.equal(await page.getAttribute("#hotkey-chip", "title"), "This shortcut could not be registered");

    await nextStatus(page, { hotkey: "F9", hotkey_ok: true, hotkey_error: "", paused: false, game: "" });
    assert.equal(await text(page, "hotkey-label"), "Save clip");
    assert.equal(await hasClass(page, "hotkey-chip", "bad"), false);
    assert.equal(await page.getAttribute("#hotkey-chip", "title"), "Change the clip shortcut");
    assert.equal(await text(page, "cap-label"), "Now clipping");
    assert.equal(await page.getAttribute("#pause-capture", "title"), "Pause capture");
    assert.equal(await text(page, "cap-game"), "Desktop");
    assert.equal(await page.getAttribute("#cap-game", "title"), "No game detected");
  } finally {
    await context.close();
  }
});

test("the header shows that recording stopped for good, over a pause, until the recorder runs again", { skip }, async () => {
  const { page, context } = await open();
  try {
    const capture = async () => [await text(page, "cap-label"), await hasClass(page, "cap-dot", "stopped"),
      await hasClass(page, "cap-dot", "paused"), await page.getAttribute("#cap-block", "title")];
    const stopped = ["Recording stopped", true, false, "The screen share ended. Restart Brivet to record again."];
    await nextStatus(page, { recording_stopped: true });
    assert.deepEqual(await capture(), stopped);
    await nextStatus(page, { recording_stopped: true, paused: true });
    assert.deepEqual(await capture(), stopped, "a stopped recording is not merely paused");
    for (const [w, h] of [[1280, 800], [820, 600]]) {
      await page.setViewportSize({ width: w, height: h });
      await saveScreenshot(page, `header-recording-stopped-${w}x${h}`);
    }
    // A restarted program records again: its status says so.
    await nextStatus(page, { recording_stopped: false, paused: false });
    assert.deepEqual(await capture(), ["Now clipping", false, false, "Capture is running"]);
  } finally {
    await context.close();
  }
});

test("the banner shows the most important condition and stays dismissed while its id holds", { skip }, async () => {
  const { page, bridge, context } = await open();
  try {
    const banner = async () => page.evaluate(() => {
      const b = document.getElementById("banner");
      return b.classList.contains("hidden") ? null
        : [b.dataset.kind, b.dataset.id, document.getElementById("banner-text").textContent, document.getElementById("banner-action").textContent];
    });
    await nextStatus(page, {});
    assert.equal(await banner(), null);
    await page.evaluate(() => { pendingRestart = ["frame rate"]; });
    await nextStatus(page, {});
    assert.deepEqual(await banner(), ["warn", "restart:frame rate", "Saved. frame rate takes effect after a restart.", "Restart Brivet"]);
    await page.evaluate(() => { pendingRestart = ["frame rate", "quality"]; });
    await nextStatus(page, {});
    assert.deepEqual(await banner(), ["warn", "restart:frame rate,quality", "Saved. frame rate, quality take effect after a restart.", "Restart Brivet"]);

    await nextStatus(page, { hotkey: "F7", hotkey_ok: false, hotkey_error: "" });
    assert.deepEqual(await banner(), ["bad", "hotkey:F7", "F7 could not be registered.", "Change shortcut"], "the hotkey failure wins");
    await page.click("#banner-dismiss");
    await nextStatus(page, {});
    assert.equal(await banner(), null, "dismissed while the id holds");
    await nextStatus(page, { hotkey: "F6", hotkey_error: "F6 is already taken by another app. Pick a different shortcut." });
    assert.deepEqual(await banner(), ["bad", "hotkey:F6", "F6 is already taken by another app. Pick a different shortcut.", "Change shortcut"]);
    await page.click("#banner-action");
    assert.equal(await page.evaluate(() => currentView), "settings");

    await nextStatus(page, { hotkey: "F9", hotkey_ok: true, hotkey_error: "" });
    assert.deepEqual(await banner(), ["warn", "restart:frame rate,quality", "Saved. frame rate, quality take effect after a restart.", "Restart Brivet"],
      "the restart notice comes back without another save");
    await page.click("#banner-action");
    assert.equal((await bridge.calls("restart_app")).length, 1);
  } finally {
    await context.close();
  }
});

test("Clip saves, shows the saved notice and reloads; a rejection toasts the friendly text", { skip }, async () => {
  const { page, bridge, context } = await open({
    fake: { setup: (fake) => { fake.state.clips[0].meta.duration_secs = 59.6; fake.delay("save_clip", 500); } },
  });
  try {
    await page.waitForFunction(() => clips.length === 2);
    const lists = (await bridge.calls("list_clips")).length;
    await page.click("#clip-now");
    assert.equal(await page.evaluate(() => document.getElementById("clip-now").disabled), true);
    await page.clock.runFor(500);
    await page.waitForFunction(() => !document.getElementById("clip-now").disabled);
    assert.equal(await page.isVisible("#saved-hud"), true);
    assert.equal(await text(page, "saved-hud-text"), "Saved the last 60s");
    await page.waitForFunction((n) => window.__fakeBridge.callsOf("list_clips").length > n, lists);
    await page.clock.runFor(2599);
    assert.equal(await page.isVisible("#saved-hud"), true);
    await page.clock.runFor(1);
    assert.equal(await page.isVisible("#saved-hud"), false);
    await page.evaluate(() => showSavedHud());
    await page.clock.runFor(2000);
    await page.evaluate(() => showSavedHud("Saved the last 5s"));
    await page.clock.runFor(2000);
    assert.equal(await text(page, "saved-hud-text"), "Saved the last 5s");
    assert.equal(await page.isVisible("#saved-hud"), true, "a new call restarts the time");
    await page.click("#saved-hud-close");
    assert.equal(await page.isVisible("#saved-hud"), false);

    await bridge.reject("save_clip", "nothing buffered yet");
    await page.click("#clip-now");
    await page.clock.runFor(500);
    await page.waitForSelector("#toasts .toast.bad");
    assert.equal(await page.textContent("#toasts .toast.bad .toast-text"),
      "Clip was not ready yet. Wait a few seconds after capture starts, then try again.");
    assert.equal(await page.evaluate(() => document.getElementById("clip-now").disabled), false);
  } finally {
    await context.close();
  }
});

test("the saved notice's figure comes from the clip list as loaded", { skip }, async () => {
  const { page, context } = await open();
  try {
    await page.waitForFunction(() => clips.length === 2);
    const cases = [
      [[{ path: "/a.mp4", meta: { duration_secs: 90 } }], "/a.mp4", 120, "Saved the last 2m"],
      [[{ path: "/a.mp4", meta: { duration_secs: 12 } }, { path: "/b.mp4", meta: { duration_secs: 59.6 } }], "/b.mp4", 120, "Saved the last 60s"],
      [[{ path: "/a.mp4", meta: { duration_secs: 12 } }], "/new.mp4", 120, "Saved the last 12s"],
      [[{ path: "/a.mp4", meta: null }], "/a.mp4", 45, "Saved the last 45s"],
      [[], "/new.mp4", 120, "Saved the last 2m"],
      [[], "", 0, "Saved the last 1m"],
    ];
    for (const [list, path, target, want] of cases) {
      const got = await page.evaluate(([l, p, t]) => { clips = l; bufferTarget = t; return clipTitleForHud(p); }, [list, path, target]);
      assert.equal(got, want, JSON.stringify([list, path, target]));
    }
  } finally {
    await context.close();
  }
});

test("Pause asks for the opposite of the last status and polls at once", { skip }, async () => {
  const { page, bridge, context } = await open({ fake: { setup: (fake) => fake.reject("get_status", "not yet") } });
  try {
    await page.click("#pause-capture");
    await page.waitForSelector("#toasts .toast");
    assert.deepEqual(await bridge.calls("set_paused"), [{ paused: true }], "true before any status is known");
    assert.equal(await page.textContent("#toasts .toast .toast-text"), "Capture paused — nothing is being buffered");
    await page.evaluate(() => {
      window.__fakeBridge.define({ get_status: (a, f) => f.state.status });
      window.__fakeBridge.state.status = { ...window.__fakeBridge.state.status, paused: true };
    });
    await page.clock.runFor(1000);
    const polls = (await bridge.calls("get_status")).length;
    await page.click("#pause-capture");
    await page.waitForFunction(() => document.getElementById("cap-label").textContent === "Now clipping");
    assert.deepEqual((await bridge.calls("set_paused"))[1], { paused: false });
    assert.ok((await bridge.calls("get_status")).length > polls, "polled without waiting for the timer");
    assert.equal(await page.textContent("#toasts .toast:last-child .toast-text"), "Capture resumed");
    await bridge.reject("set_paused", "recorder is gone");
    await page.click("#pause-capture");
    await page.waitForSelector("#toasts .toast.bad");
    assert.equal(await page.textContent("#toasts .toast.bad .toast-text"), "recorder is gone");
  } finally {
    await context.close();
  }
});

test("two presses on the title bar make a double click only within 400 ms and 6 px", { skip }, async () => {
  const cases = [
    [350, 5, 0, 1, 1],
    [350, 0, 5, 1, 1],
    [450, 0, 0, 2, 0],
    [350, 6, 0, 2, 0],
    [350, 0, 6, 2, 0],
  ];
  for (const [ms, dx, dy, drags, toggles] of cases) {
    const { page, bridge, context } = await open();
    try {
      await page.mouse.move(400, 17);
      await page.mouse.down();
      await page.mouse.up();
      await page.clock.runFor(ms);
      await page.mouse.move(400 + dx, 17 + dy);
      await page.mouse.down();
      await page.mouse.up();
      await page.waitForFunction((n) => window.__fakeBridge.callsOf("window_start_drag").length + window.__fakeBridge.callsOf("window_toggle_maximize").length >= n, drags + toggles);
      assert.deepEqual([(await bridge.calls("window_start_drag")).length, (await bridge.calls("window_toggle_maximize")).length],
        [drags, toggles], `${ms} ms, ${dx},${dy} px`);
    } finally {
      await context.close();
    }
  }
});

test("the window buttons call their commands and a press on them starts no drag", { skip }, async () => {
  const { page, bridge, context } = await open({ fake: { setup: (fake) => { fake.reject("window_close", "no"); } } });
  try {
    await page.click("#win-min");
    await page.click("#win-max");
    await page.click("#win-close");
    await page.click("#chrome-title");
    await bridge.waitForCalls("window_start_drag");
    const names = (await bridge.allCalls()).map((c) => c.cmd).filter((c) => c.startsWith("window_"));
    assert.deepEqual(names, ["window_minimize", "window_toggle_maximize", "window_close", "window_start_drag"]);
    assert.equal(await page.locator("#toasts .toast").count(), 0, "window command failures show nothing");
    assert.equal(await page.getAttribute("#win-max", "title"), "Maximize");
  } finally {
    await context.close();
  }
});

test("a maximised window squares the frame's corners", { skip }, async () => {
  const { page, context } = await open({ width: 1280, height: 800 });
  try {
    const look = () => page.evaluate(() => ({
      maximized: document.body.classList.contains("maximized"),
      title: document.getElementById("win-max").title,
      label: document.getElementById("win-max").getAttribute("aria-label"),
      chrome: getComputedStyle(document.getElementById("chrome")).borderTopLeftRadius,
      app: getComputedStyle(document.getElementById("app")).borderBottomLeftRadius,
      appSide: getComputedStyle(document.getElementById("app")).borderLeftWidth,
    }));
    const normal = await look();
    await page.evaluate(() => {
      Object.defineProperty(screen, "availWidth", { value: window.outerWidth + 3, configurable: true });
      Object.defineProperty(screen, "availHeight", { value: window.outerHeight - 4, configurable: true });
      window.dispatchEvent(new Event("resize"));
    });
    const maximized = await look();
    assert.deepEqual(normal, { maximized: false, title: "Maximize", label: "Maximize", chrome: "5px", app: "5px", appSide: "1px" });
    assert.deepEqual(maximized, { maximized: true, title: "Restore", label: "Restore", chrome: "0px", app: "0px", appSide: "0px" });
  } finally {
    await context.close();
  }
});

test("save events show the notice and reload, or toast the error", { skip }, async () => {
  const { page, bridge, context } = await open();
  try {
    await page.waitForFunction(() => clips.length === 2);
    assert.equal(await bridge.listenerCount("clip-saved"), 1);
    assert.equal(await bridge.listenerCount("clip-error"), 1);
    const lists = (await bridge.calls("list_clips")).length;
    await bridge.emit("clip-saved", "/clips/Second clip.mp4");
    assert.equal(await text(page, "saved-hud-text"), "Saved the last 2m");
    await page.waitForFunction((n) => window.__fakeBridge.callsOf("list_clips").length > n, lists);
    await bridge.emit("clip-error", "saving failed: ffmpeg exited with status 1");
    await page.waitForSelector("#toasts .toast.bad");
    assert.equal(await page.textContent("#toasts .toast.bad .toast-text"), "Clip export failed. Check capture status and try again.");
  } finally {
    await context.close();
  }
});

test("a hotkey clip's card fills in when its length, tracks and thumbnail are written", { skip }, async () => {
  const { page, bridge, errors, context } = await open();
  try {
    await page.waitForFunction(() => clips.length === 2);
    assert.equal(await bridge.listenerCount("clip-indexed"), 1);
    // the saved event comes while the clip has no side files yet
    await page.evaluate(() => {
      const f = window.__fakeBridge;
      f.state.clips = [{ ...f.state.clips[0], path: "/clips/New.mp4", name: "New", meta: null, thumbnail: null }, ...f.state.clips];
    });
    await bridge.emit("clip-saved", "/clips/New.mp4");
    const first = () => page.evaluate(() => {
      const card = document.querySelector("#grid .card");
      return { name: card.querySelector(".card-name").textContent, dur: card.querySelector(".dur")?.textContent ?? null,
        chips: card.querySelectorAll(".chip").length, missing: Boolean(card.querySelector(".missing")) };
    });
    await page.waitForFunction(() => document.querySelector("#grid .card .card-name").textContent === "New");
    assert.deepEqual(await first(), { name: "New", dur: null, chips: 0, missing: true });
    // then the side files land, with no further save
    await page.evaluate(() => {
      const f = window.__fakeBridge;
      f.state.clips = [{ ...f.state.clips[0], meta: { duration_secs: 45, height: 1080, tracks: ["Mix", "Desktop", "Mic"] },
        thumbnail: "/library/thumb-a.jpg" }, ...f.state.clips.slice(1)];
    });
    await bridge.emit("clip-indexed", "/clips/New.mp4");
    await page.waitForFunction(() => document.querySelector("#grid .card .dur") !== null);
    assert.deepEqual(await first(), { name: "New", dur: "0:45", chips: 2, missing: false });
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

// Makes list_clips answer only when the test says, each call with its own list
// (one clip named "list N" for the Nth call from here), and counts the calls.
async function holdListCalls(page) {
  await page.evaluate(() => {
    window.__held = [];
    window.__fakeBridge.define({
      list_clips: (a, f) => new Promise((resolve) => {
        const n = window.__held.length + 1;
        window.__held.push({ n, answered: false, answer: () => resolve([{ ...f.state.clips[0], path: `/clips/list ${n}.mp4`, name: `list ${n}` }]) });
      }),
    });
  });
}

// Answers every held call not yet answered, newest first, and lets the page
// run what that starts (a message round trip: no timer, which the fake clock
// holds). Answers how many it answered.
function answerHeldNewestFirst(page) {
  return page.evaluate(async () => {
    const open = window.__held.filter((h) => !h.answered).reverse();
    for (const h of open) { h.answered = true; h.answer(); }
    await new Promise((settled) => { const c = new MessageChannel(); c.port1.onmessage = settled; c.port2.postMessage(0); });
    return open.length;
  });
}

const drawnNames = (page) => page.evaluate(() => [...document.querySelectorAll("#grid .card .card-name")].map((n) => n.textContent));

test("a burst of clip-indexed events lists the clips twice at most and draws the newest list", { skip }, async () => {
  const { page, errors, context } = await open();
  try {
    await page.waitForFunction(() => clips.length === 2);
    await holdListCalls(page);
    // A clip folder being indexed at start-up announces each of its clips.
    await page.evaluate(() => { for (let i = 0; i < 12; i++) window.__fakeBridge.emit("clip-indexed", `/clips/${i}.mp4`); });
    for (let rounds = 0; rounds < 20 && (await answerHeldNewestFirst(page)) > 0; rounds++);
    const made = await page.evaluate(() => window.__held.length);
    assert.deepEqual(await drawnNames(page), [`list ${made}`], "the newest request's answer is drawn");
    assert.ok(made >= 1 && made <= 2, `${made} list calls for 12 events`);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test("a reload asked for while one runs settles after a reload that began after it", { skip }, async () => {
  const { page, context } = await open();
  try {
    await page.waitForFunction(() => clips.length === 2);
    await holdListCalls(page);
    await page.evaluate(() => {
      window.__settled = [];
      refresh().then(() => window.__settled.push(["first", clips[0].name]));
      for (const who of ["second", "third"]) refresh().then(() => window.__settled.push([who, clips[0].name]));
    });
    assert.equal(await answerHeldNewestFirst(page), 1, "one list call in flight");
    assert.deepEqual(await page.evaluate(() => window.__settled), [["first", "list 1"]]);
    assert.equal(await answerHeldNewestFirst(page), 1, "the calls made meanwhile share one more");
    assert.deepEqual(await page.evaluate(() => window.__settled), [["first", "list 1"], ["second", "list 2"], ["third", "list 2"]]);
    assert.equal(await answerHeldNewestFirst(page), 0);
  } finally {
    await context.close();
  }
});

test("refresh stops without redrawing when a list call fails", { skip }, async () => {
  const { page, context } = await open({});
  try {
    // The library view draws through render(): count its calls from here on.
    await page.waitForFunction(() => clips.length > 0);
    await page.evaluate(() => {
      window.__renders = [];
      window.render = () => window.__renders.push(clips.length);
      window.userMeta = (clip) => { clip.user.completed = true; return clip.user; };
    });
    await page.evaluate(() => refresh());
    assert.equal(await page.evaluate(() => window.__renders.length), 1);
    assert.equal(await page.evaluate(() => clips.every((c) => c.user.completed)), true);
    const cases = [["list_clips", "could not read the clip folder"], ["get_albums", "albums.json is broken"]];
    for (const [cmd, error] of cases) {
      await page.evaluate(([c, e]) => window.__fakeBridge.reject(c, e), [cmd, error]);
      await page.evaluate(() => refresh());
      assert.equal(await page.evaluate(() => window.__renders.length), 1, `${cmd} failing: no redraw`);
      assert.equal(await page.textContent("#toasts .toast.bad:last-child .toast-text"), error);
      await page.evaluate((c) => window.__fakeBridge.define({ [c]: (a, f) => (c === "list_clips" ? f.state.clips : null) }), cmd);
    }
    await page.evaluate(() => refresh());
    assert.deepEqual(await page.evaluate(() => [window.__renders.length, albums]), [2, []], "a null album list counts as empty");
  } finally {
    await context.close();
  }
});

test("About shows the last status's facts when it opens", { skip }, async () => {
  const { page, context } = await open({ fake: { setup: (fake) => fake.reject("get_status", "not yet") } });
  try {
    await page.click("#about-btn");
    assert.deepEqual([await text(page, "about-dir"), await text(page, "about-hotkey"), await text(page, "about-tracks")],
      ["—", "— (not working)", "—"]);
    await page.click("#about-close");
    assert.equal(await page.isVisible("#about"), false);
    await page.evaluate(() => window.__fakeBridge.define({ get_status: (a, f) => ({ ...f.state.status, tracks: ["Desktop", "Mic", "Discord"] }) }));
    await page.clock.runFor(1000);
    await page.click("#about-btn");
    assert.deepEqual([await text(page, "about-dir"), await text(page, "about-hotkey"), await text(page, "about-tracks")],
      ["/home/user/Videos/Brivet", "F9", "Desktop, Mic, Discord"]);
    await page.click("#about-folder");
    assert.deepEqual(await page.evaluate(() => window.__fakeBridge.callsOf("open_clip_dir")), [{}]);
  } finally {
    await context.close();
  }
});

test("start-up polls first, then loads the lists, then asks whether to open the editor", { skip }, async () => {
  const cases = [
    [true, 2, ["/clips/First clip.mp4"]],
    [false, 2, []],
    [true, 0, []],
  ];
  for (const [autoedit, clipCount, opened] of cases) {
    const { page, bridge, context } = await open({
      fake: { setup: (fake, a) => { fake.answer("debug_autoedit", a.autoedit); fake.state.clips = fake.state.clips.slice(0, a.clipCount); },
        arg: { autoedit, clipCount } },
      beforeLoad: (p) => p.addInitScript(() => {
        window.__opened = [];
        window.openEditor = (clip) => window.__opened.push(clip.path);
      }),
    });
    try {
      await page.waitForFunction(() => window.__fakeBridge.callsOf("get_albums").length === 1);
      await page.clock.runFor(10);
      const order = (await bridge.allCalls()).map((c) => c.cmd).filter((c) => ["get_status", "list_clips", "get_albums", "debug_autoedit"].includes(c));
      assert.deepEqual(order, clipCount ? ["get_status", "list_clips", "get_albums", "debug_autoedit"] : ["get_status", "list_clips", "get_albums"]);
      assert.deepEqual(await page.evaluate(() => window.__opened), opened);
    } finally {
      await context.close();
    }
  }
});

test("application icons are looked up only after the first paint of the clip lists", { skip }, async () => {
  const { page, bridge, errors, context } = await open({
    fake: { setup: (fake) => {
      fake.state.config = { ...fake.state.config, game_apps: [{ name: "Arena", exe: "arena.exe", path: "/games/arena" }] };
      fake.state.icons = { "/games/arena": "/library/thumb-a.jpg", "Discord.exe": "/library/thumb-b.jpg" };
      fake.delay("get_status", 500);
    } },
  });
  try {
    // the settings form has drawn its game row while the first poll waits
    await page.waitForSelector("#game-list .game-row", { state: "attached" });
    const icons = () => bridge.allCalls().then((all) => all.filter((c) => c.cmd.startsWith("app_icon_for")));
    assert.deepEqual(await icons(), []);
    await page.clock.runFor(500);
    await bridge.waitForCalls("app_icon_for_path", 1);
    const order = (await bridge.allCalls()).map((c) => c.cmd);
    assert.ok(order.indexOf("get_albums") >= 0 && order.indexOf("get_albums") < order.indexOf("app_icon_for_path"), order.join(" "));
    await page.waitForSelector("#game-list .game-icon.real", { state: "attached" });
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
