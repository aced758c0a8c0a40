"use strict";
// The player in Chromium on a clip made by brivet-synthclip, served through
// the fake asset protocol with byte ranges: opening, transport, keys, speed,
// zoom and pan, the seek bar, errors and closing.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const { startStaticServer } = require("../support/static_server");
const { launchBrowser, openPage, saveScreenshot, browserSkipReason } = require("../support/browser");
const { makeClip, clipRecord, synthClipSkipReason, until } = require("./player-clip-support");

const skip = browserSkipReason() || synthClipSkipReason() || false;
let server;
let browser;
let clip;

test.before(async () => {
  if (skip) return;
  clip = makeClip(8);
  server = await startStaticServer({ fixturesDir: clip.root });
  browser = await launchBrowser();
});
test.after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
  if (clip) fs.rmSync(clip.root, { recursive: true, force: true });
});

async function openWithClip(options = {}) {
  const opened = await openPage(browser, server.url + "index.html", {
    ...options,
    fake: {
      setup: (fake, record) => {
        fake.state.clips = [record];
      },
      arg: clipRecord(clip),
    },
  });
  await until(opened.page, () => clips.length === 1);
  return opened;
}

// Opens the player on the listed clip and waits until it plays with a known duration.
async function playFirst(page) {
  await page.evaluate(() => openPlayer(clips[0]));
  await until(page, () => {
    const v = document.getElementById("video");
    return Number.isFinite(v.duration) && v.duration > 5 && v.currentTime > 0.2;
  });
}

const videoState = (page) =>
  page.evaluate(() => {
    const v = document.getElementById("video");
    return { time: v.currentTime, paused: v.paused, rate: v.playbackRate, muted: v.muted, duration: v.duration };
  });

test("a card click opens the player, which plays the clip from the asset protocol", { skip }, async () => {
  const { page, context, errors } = await openWithClip();
  try {
    await page.click("#grid .card");
    await until(page, () => document.getElementById("video").currentTime > 0.3);
    const state = await page.evaluate(() => ({
      shown: !document.getElementById("overlay").classList.contains("hidden"),
      top: topDialog() && topDialog().el.id,
      focus: document.activeElement.id,
      name: document.getElementById("player-name").textContent,
      link: [document.getElementById("player-link").textContent, document.getElementById("player-link").classList.contains("hidden")],
      del: document.getElementById("player-delete").textContent,
      editShown: !document.getElementById("player-edit").classList.contains("hidden"),
      src: document.getElementById("video").currentSrc,
      speed: document.getElementById("pv-speed").textContent,
      badge: document.getElementById("pv-badge").textContent,
      zoom: document.getElementById("pv-zoom-label").textContent,
      playLabel: document.getElementById("pv-play").getAttribute("aria-label"),
      playing: document.getElementById("pv-play").classList.contains("playing"),
    }));
    assert.deepEqual(state, {
      shown: true, top: "overlay", focus: "pv-play", name: clip.name, link: ["Share", false], del: "Delete",
      editShown: true, src: server.url + "asset/" + clip.pagePath.split("/").filter(Boolean).map(encodeURIComponent).join("/"),
      speed: "1\u00d7", badge: "1\u00d7 speed", zoom: "100%", playLabel: "Pause", playing: true,
    });
    await until(page, () => document.getElementById("pv-spinner").classList.contains("hidden"));
    await until(page, () => /^0:0\d \/ 0:0[78]$/.test(document.getElementById("pv-time").textContent));
    await saveScreenshot(page, "player-1280x800");
    await page.setViewportSize({ width: 820, height: 600 });
    await saveScreenshot(page, "player-820x600");
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test("keys: play and pause, jumps, frame steps, mute, speed ladder and zoom", { skip }, async () => {
  const { page, context } = await openWithClip();
  try {
    await playFirst(page);
    await page.keyboard.press("k");
    await until(page, () => document.getElementById("video").paused);
    assert.equal(await page.getAttribute("#pv-play", "aria-label"), "Play");
    await page.evaluate(() => pvSeekTo(2));
    const duration = (await videoState(page)).duration;
    let expected = 2;
    const jumps = [["l", 5], ["j", -5], ["Shift+ArrowRight", 10], ["ArrowLeft", -5], ["Shift+J", -10], [".", 1 / 60],
      [",", -1 / 60], ["ArrowRight", 5], ["Shift+L", 10]];
    for (const [key, delta] of jumps) {
      await page.keyboard.press(key);
      expected = Math.min(duration, Math.max(0, expected + delta));
      const { time } = await videoState(page);
      assert.ok(Math.abs(time - expected) < 0.02, `${key}: ${time} want ${expected}`);
    }
    await page.keyboard.press("m");
    assert.equal((await videoState(page)).muted, true);
    assert.equal(await page.evaluate(() => document.getElementById("pv-mute").classList.contains("muted")), true);
    await page.keyboard.press("M");
    assert.equal((await videoState(page)).muted, false);

    const ladder = [["ArrowUp", 1.25], ["ArrowUp", 1.5], ["ArrowDown", 1.25]];
    for (let i = 0; i < 6; i++) ladder.push(["ArrowUp", [1.5, 2, 3, 4, 4, 4][i]]);
    for (let i = 0; i < 9; i++) ladder.push(["ArrowDown", [3, 2, 1.5, 1.25, 1, 0.75, 0.5, 0.25, 0.25][i]]);
    for (const [key, rate] of ladder) {
      await page.keyboard.press(key);
      assert.equal((await videoState(page)).rate, rate, `${key} to ${rate}`);
    }
    assert.equal(await page.textContent("#pv-speed"), "0.25\u00d7");
    assert.equal(await page.textContent("#pv-badge"), "0.25\u00d7 speed");
    assert.deepEqual(await page.$$eval("#pv-speed-menu .on", (els) => els.map((e) => e.textContent)), ["0.25\u00d7"]);

    for (const [key, label] of [["+", "130%"], ["=", "169%"], ["-", "130%"], ["0", "100%"]]) {
      await page.keyboard.press(key);
      assert.equal(await page.textContent("#pv-zoom-label"), label, key);
    }
    await page.keyboard.press("Space");
    await until(page, () => !document.getElementById("video").paused);
  } finally {
    await context.close();
  }
});

test("zoom buttons reach 800%, the pan stops at the stage's edge, and the click that ends a pan plays nothing", { skip }, async () => {
  const { page, context } = await openWithClip();
  try {
    await playFirst(page);
    await page.click("#pv-play");
    await until(page, () => document.getElementById("video").paused);
    for (let i = 0; i < 8; i++) await page.click("#pv-zoom-in");
    assert.equal(await page.textContent("#pv-zoom-label"), "800%");
    assert.equal(await page.textContent("#pv-badge"), "800%");
    assert.equal(await page.evaluate(() => document.getElementById("pv-stage").classList.contains("zoomed")), true);

    const box = await page.locator("#pv-stage").boundingBox();
    // Drags right and down, several times over: the pan must stop at the edge.
    for (let i = 0; i < 5; i++) {
      await page.mouse.move(Math.round(box.x + 20), Math.round(box.y + 20));
      await page.mouse.down();
      await page.mouse.move(Math.round(box.x + box.width - 20), Math.round(box.y + box.height - 120), { steps: 4 });
      await page.mouse.up();
    }
    const pan = await page.evaluate(() => {
      const stage = document.getElementById("pv-stage");
      return { x: pv.x, y: pv.y, w: stage.clientWidth, h: stage.clientHeight, t: document.getElementById("video").style.transform };
    });
    assert.equal(pan.x, (pan.w * 7) / 2);
    assert.equal(pan.y, (pan.h * 7) / 2);
    assert.equal(pan.t, `translate(${pan.x}px, ${pan.y}px) scale(8)`);
    assert.equal((await videoState(page)).paused, true, "the release after a pan must not play");

    // A plain click on the picture toggles playback and flashes. The flash
    // lasts a fraction of a second of page time: an observer notes it, so a
    // slow look at the page cannot miss it.
    await page.evaluate(() => {
      const flash = document.getElementById("pv-flash");
      window.__flashes = 0;
      new MutationObserver(() => { if (flash.classList.contains("show")) window.__flashes += 1; })
        .observe(flash, { attributes: true, attributeFilter: ["class"] });
    });
    await page.mouse.click(box.x + box.width / 2, box.y + 40);
    await until(page, () => !document.getElementById("video").paused);
    assert.equal(await page.evaluate(() => window.__flashes), 1);

    await page.click("#pv-zoom-label");
    assert.deepEqual(await page.evaluate(() => [pv.zoom, pv.x, pv.y]), [1, 0, 0]);
    for (let i = 0; i < 3; i++) await page.click("#pv-zoom-in");
    await page.click("#pv-zoom-out");
    await page.click("#pv-zoom-out");
    await page.click("#pv-zoom-out");
    assert.deepEqual(await page.evaluate(() => [Math.round(pv.zoom * 1000) / 1000, pv.x, pv.y, document.getElementById("pv-stage").classList.contains("zoomed")]),
      [1, 0, 0, false]);
  } finally {
    await context.close();
  }
});

test("the wheel zooms about the pointer: the point under it stays under it", { skip }, async () => {
  const { page, context } = await openWithClip();
  try {
    await playFirst(page);
    const box = await page.locator("#pv-stage").boundingBox();
    // Whole pixels: the browser reports wheel positions in whole pixels.
    const at = { x: Math.round(box.x + box.width * 0.3), y: Math.round(box.y + box.height * 0.25) };
    // The picture point under the pointer, in unscaled offsets from the stage centre.
    const pictureUnder = () =>
      page.evaluate(([px, py]) => {
        const r = document.getElementById("pv-stage").getBoundingClientRect();
        const cx = px - (r.left + r.width / 2);
        const cy = py - (r.top + r.height / 2);
        return { u: (cx - pv.x) / pv.zoom, v: (cy - pv.y) / pv.zoom, zoom: pv.zoom };
      }, [at.x, at.y]);
    const before = await pictureUnder();
    await page.mouse.move(at.x, at.y);
    await page.mouse.wheel(0, -100);
    await until(page, () => pv.zoom > 1.1);
    await page.mouse.wheel(0, -100);
    await until(page, () => pv.zoom > 1.3);
    const after = await pictureUnder();
    assert.ok(Math.abs(after.zoom - 1.18 * 1.18) < 1e-9);
    assert.ok(Math.abs(after.u - before.u) < 1e-6 && Math.abs(after.v - before.v) < 1e-6, JSON.stringify({ before, after }));
    assert.equal(await page.evaluate(() => document.scrollingElement.scrollTop), 0);
    await page.mouse.wheel(0, 100);
    await until(page, () => Math.abs(pv.zoom - 1.18) < 1e-9);
  } finally {
    await context.close();
  }
});

test("seek bar: click, scrub while playing resumes, hover time, and its own arrow keys once per press", { skip }, async () => {
  const { page, context } = await openWithClip();
  try {
    await playFirst(page);
    // The clip plays on in real time between the steps: looping, it cannot
    // end (and pause) under a slow step before the scrub that must find it
    // playing.
    await page.evaluate(() => { document.getElementById("video").loop = true; });
    await page.click("#pv-play");
    await until(page, () => document.getElementById("video").paused);
    const bar = await page.locator("#pv-scrub").boundingBox();
    const y = bar.y + bar.height / 2;
    await page.mouse.click(bar.x + bar.width / 2, y);
    let state = await videoState(page);
    assert.ok(Math.abs(state.time - state.duration / 2) < 0.05, `half way: ${state.time} of ${state.duration}`);
    assert.equal(state.paused, true, "scrubbing while paused stays paused");
    assert.equal(await page.getAttribute("#pv-scrub", "aria-valuenow"), "50");

    await page.mouse.move(bar.x + bar.width / 4, y);
    assert.equal(await page.isVisible("#pv-hover-time"), true);
    assert.equal(await page.textContent("#pv-hover-time"), "0:0" + Math.floor(state.duration / 4));
    await page.mouse.move(bar.x + bar.width / 2, bar.y - 200);
    assert.equal(await page.isVisible("#pv-hover-time"), false);

    await page.click("#pv-play");
    await until(page, () => !document.getElementById("video").paused);
    await page.mouse.move(bar.x + bar.width * 0.1, y);
    await page.mouse.down();
    assert.equal((await videoState(page)).paused, true, "a press pauses");
    await page.mouse.move(bar.x + bar.width * 0.25, y, { steps: 3 });
    state = await videoState(page);
    assert.ok(Math.abs(state.time - state.duration * 0.25) < 0.05);
    await page.mouse.up();
    await until(page, () => !document.getElementById("video").paused);

    await page.click("#pv-play");
    await page.evaluate(() => pvSeekTo(1));
    await page.focus("#pv-scrub");
    await page.keyboard.press("ArrowRight");
    assert.ok(Math.abs((await videoState(page)).time - 6) < 0.02, "Right moves 5 s, once");
    await page.keyboard.press("ArrowLeft");
    await page.keyboard.press("Shift+ArrowLeft");
    assert.equal((await videoState(page)).time, 0);
  } finally {
    await context.close();
  }
});

test("controls hide after 2,400 ms of playback without pointer moves", { skip }, async () => {
  const { page, context } = await openWithClip({ clock: { time: Date.now() } });
  try {
    await playFirst(page);
    // Page time is the fake clock's, but the clip plays in real time:
    // looping, it is still playing however slowly the steps below run.
    await page.evaluate(() => { document.getElementById("video").loop = true; });
    const box = await page.locator("#pv-stage").boundingBox();
    await page.mouse.move(box.x + 50, box.y + 50);
    await page.clock.runFor(2300);
    assert.equal(await page.evaluate(() => document.getElementById("pv-controls").classList.contains("idle")), false);
    await page.clock.runFor(200);
    assert.equal(await page.evaluate(() => document.getElementById("pv-controls").classList.contains("idle")), true);
    await page.mouse.move(box.x + 80, box.y + 80);
    assert.equal(await page.evaluate(() => document.getElementById("pv-controls").classList.contains("idle")), false);
    // Paused, the controls stay.
    await page.evaluate(() => document.getElementById("video").pause());
    await page.mouse.move(box.x + 90, box.y + 90);
    await page.clock.runFor(5000);
    assert.equal(await page.evaluate(() => document.getElementById("pv-controls").classList.contains("idle")), false);
  } finally {
    await context.close();
  }
});

test("closing by button, backdrop or Escape releases the source; a missing file shows the error and stays open", { skip }, async () => {
  const { page, context } = await openWithClip();
  try {
    const closers = [
      () => page.click("#player-close"),
      () => page.mouse.click(8, 50),
      () => page.keyboard.press("Escape"),
    ];
    for (const close of closers) {
      await playFirst(page);
      // each opening has its sound on, whatever the last clip was left at
      assert.deepEqual(await page.evaluate(() => [document.getElementById("video").muted,
        document.getElementById("pv-mute").classList.contains("muted")]), [false, false]);
      await page.keyboard.press("m");
      await page.keyboard.press("+");
      await close();
      const state = await page.evaluate(() => ({
        hidden: document.getElementById("overlay").classList.contains("hidden"),
        src: document.getElementById("video").getAttribute("src"),
        current: pv.clip,
        zoom: pv.zoom,
        menuHidden: document.getElementById("pv-speed-menu").classList.contains("hidden"),
      }));
      assert.deepEqual(state, { hidden: true, src: null, current: null, zoom: 1, menuHidden: true });
    }
    await page.evaluate(() => openPlayer({ ...clips[0], path: "/clips/gone.mp4", name: "gone" }));
    await until(page, () => Boolean(document.querySelector("#toasts .toast.bad")));
    assert.equal(await page.textContent("#toasts .toast.bad .toast-text"),
      "This clip could not be played. The file may be missing or still uploading.");
    assert.equal(await page.isVisible("#overlay"), true);
    assert.equal(await page.evaluate(() => document.getElementById("pv-spinner").classList.contains("hidden")), true);
  } finally {
    await context.close();
  }
});

test("cloud clips play from a signed address; a failure to sign closes the player", { skip }, async () => {
  const { page, context, bridge } = await openWithClip();
  try {
    const key = "0123456789/Remote-clip.mp4";
    // The signed address points at the served clip, as a bucket would serve it.
    await page.evaluate((file) => {
      window.__fakeBridge.define({ cloud_play_url: () => "/asset" + encodeURI(file) + "?X-Amz-Signature=abc" });
    }, clip.pagePath);
    await page.evaluate((k) => openPlayer({ name: "Remote clip", path: "", remoteKey: k, localPath: "", url: "https://b/" + k }), key);
    await until(page, () => document.getElementById("video").currentTime > 0.2);
    assert.deepEqual(await bridge.calls("cloud_play_url"), [{ key }]);
    assert.deepEqual(await page.evaluate(() => ({
      edit: document.getElementById("player-edit").classList.contains("hidden"),
      reveal: document.getElementById("player-reveal").classList.contains("hidden"),
      del: document.getElementById("player-delete").textContent,
      link: document.getElementById("player-link").textContent,
    })), { edit: true, reveal: true, del: "Delete from cloud", link: "Copy link" });
    await page.click("#player-close");

    // With a local copy: still the signed address, and Edit and Show in folder act on the copy.
    await page.evaluate(([k, p]) => openPlayer({ name: "Remote clip", path: p, remoteKey: k, localPath: p, url: "https://b/" + k }), [key, clip.pagePath]);
    await until(page, () => /X-Amz-Signature/.test(document.getElementById("video").src));
    assert.deepEqual(await page.evaluate(() => [
      document.getElementById("player-edit").classList.contains("hidden"),
      document.getElementById("player-reveal").classList.contains("hidden"),
      document.getElementById("player-delete").textContent,
    ]), [false, false, "Delete"]);
    await page.click("#player-reveal");
    assert.deepEqual(await bridge.calls("reveal_clip"), [{ path: clip.pagePath }]);
    await page.click("#player-close");

    // Before the duration is known, Forward keeps the time at 0.
    await bridge.delay("cloud_play_url", 60000);
    await page.evaluate((k) => { openPlayer({ name: "Slow", path: "", remoteKey: k, localPath: "" }); }, key);
    await page.click("#pv-fwd");
    await page.keyboard.press("l");
    assert.equal((await videoState(page)).time, 0);
    await page.click("#player-close");

    await bridge.delay("cloud_play_url", 0);
    await bridge.reject("cloud_play_url", "cloud storage is not configured");
    await page.evaluate((k) => openPlayer({ name: "Broken", path: "", remoteKey: k, localPath: "" }), key);
    await until(page, () => Boolean(document.querySelector("#toasts .toast.bad")));
    assert.equal(await page.textContent("#toasts .toast.bad .toast-text"), "cloud storage is not configured");
    assert.equal(await page.evaluate(() => [document.getElementById("overlay").classList.contains("hidden"), pv.clip].join()), "true,");
  } finally {
    await context.close();
  }
});
