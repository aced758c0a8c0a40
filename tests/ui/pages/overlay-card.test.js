"use strict";
// The overlay card's sequence on a fake clock: measuring, resizing, the mark
// swaps, the timers, and reduced motion.
const test = require("node:test");
const assert = require("node:assert/strict");
const { openPage, saveScreenshot, usePagesHarness } = require("../support/browser");

const harness = usePagesHarness(test);
const { skip } = harness;

async function openOverlay(options = {}) {
  const opened = await openPage(harness.browser, harness.server.url + "overlay.html", {
    width: 420, height: 120, clock: { time: new Date("2026-08-23T12:00:00Z") }, ...options,
  });
  await opened.bridge.waitForCalls("overlay_ready");
  return opened;
}

// The mark cell's slots as [kind, out, done].
function slots(page) {
  return page.$$eval("#mark > .mark-slot", (list) => list.map((s) => [s.dataset.kind, s.classList.contains("out"),
    Boolean(s.querySelector(".spinner.done"))]));
}

const shown = (page) => page.evaluate(() => document.getElementById("hud").classList.contains("show"));

test("the page is ready only after both listeners are registered", { skip }, async () => {
  const { page, errors, context } = await openOverlay();
  try {
    assert.deepEqual(await page.evaluate(() => window.__fakeBridge.state.readyListeners), [[1, 1]]);
    assert.equal(await page.title(), "Brivet overlay");
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test("a notice with no kind or time shows the finished circle for 2600 ms, then hides the window", { skip }, async () => {
  const { page, bridge, context } = await openOverlay();
  try {
    await bridge.emit("overlay-show", { text: "Saved the last 30s" });
    await page.clock.runFor(40);
    await page.clock.runFor(40);
    assert.equal(await shown(page), true);
    assert.deepEqual(await slots(page), [["saved", false, true]]);
    const resizes = await bridge.calls("overlay_resize");
    assert.equal(resizes.length, 1);
    const box = await page.$eval("#hud", (el) => [Math.ceil(el.getBoundingClientRect().width), Math.ceil(el.getBoundingClientRect().height)]);
    assert.deepEqual(resizes[0], { width: box[0], height: box[1] });
    assert.ok(Number.isInteger(resizes[0].width) && Number.isInteger(resizes[0].height));

    await page.clock.runFor(2600 - 80 - 1);
    assert.equal(await shown(page), true, "still shown 1 ms before 2600 ms");
    await page.clock.runFor(1);
    assert.equal(await shown(page), false, "fading at 2600 ms");
    assert.equal((await bridge.calls("overlay_hide")).length, 0);
    await page.clock.runFor(199);
    assert.equal((await bridge.calls("overlay_hide")).length, 0, "not hidden before 200 ms");
    await page.clock.runFor(1);
    assert.equal((await bridge.calls("overlay_hide")).length, 1);
    assert.deepEqual(await slots(page), []);
  } finally {
    await context.close();
  }
});

test("saved over saving finishes the same drawing; a fresh saved draws at once", { skip }, async () => {
  const { page, bridge, context } = await openOverlay();
  try {
    await bridge.emit("overlay-show", { kind: "saving", text: "Saving clip", ms: 20000 });
    await page.clock.runFor(100);
    assert.deepEqual(await slots(page), [["saving", false, false]]);
    await page.evaluate(() => { window.__savingSlot = document.querySelector("#mark > .mark-slot"); });
    await bridge.emit("overlay-show", { kind: "saved", text: "Saved", ms: 2600 });
    await page.clock.runFor(100);
    assert.deepEqual(await slots(page), [["saved", false, true]]);
    assert.equal(await page.evaluate(() => document.querySelector("#mark > .mark-slot") === window.__savingSlot), true);
    await page.clock.runFor(2600);
    assert.equal(await shown(page), false, "the last notice's own time decides");
  } finally {
    await context.close();
  }
});

test("quick notices never leave more than two marks; the leaving one goes by 400 ms", { skip }, async () => {
  const { page, bridge, context } = await openOverlay();
  try {
    const seen = [];
    for (const kind of ["saving", "error", "ready", "saving"]) {
      await bridge.emit("overlay-show", { kind, text: kind, ms: 5000 });
      for (let i = 0; i < 3; i++) {
        await page.clock.runFor(17);
        seen.push((await slots(page)).length);
      }
    }
    assert.ok(Math.max(...seen) <= 2, `slots seen: ${seen}`);
    await page.clock.runFor(400);
    assert.deepEqual(await slots(page), [["saving", false, false]]);
  } finally {
    await context.close();
  }
});

test("the footer shows the game with its icon, the name alone when the icon fails", { skip }, async () => {
  const { page, bridge, context } = await openOverlay({ clock: undefined });
  try {
    const cases = [
      [{ game: "", icon: "/icons/x.png" }, null],
      [{ game: "Minecraft", icon: "" }, { text: "Minecraft", images: 0 }],
      [{ game: "Minecraft", icon: "/no/such/icon.png" }, { text: "Minecraft", images: 0 }],
      [{ game: "Overlay game", icon: "/overlay/icon.png" }, { text: "Overlay game", images: 1 }],
    ];
    for (const [payload, want] of cases) {
      await bridge.emit("overlay-show", { kind: "ready", text: "Ready", hint: "to clip", hotkey: "F9", ...payload });
      if (want === null) {
        assert.equal(await page.isVisible("#foot"), false);
        continue;
      }
      await page.waitForFunction(([n]) => {
        const imgs = [...document.querySelectorAll("#foot img")];
        return imgs.length === n && imgs.every((i) => i.complete && i.naturalWidth > 0);
      }, [want.images], { timeout: 20000 });
      assert.equal(await page.textContent("#foot"), want.text);
    }
    assert.equal(await page.textContent("#sub .key"), "F9");
    assert.equal(await page.textContent("#sub"), "F9to clip");
  } finally {
    await context.close();
  }
});

test("a wide card is measured at full width; an unchanged size is not sent again", { skip }, async () => {
  const { page, bridge, context } = await openOverlay({ width: 200, height: 60 });
  try {
    const long = "Saved the last 2m of a very long game name that does not fit";
    await bridge.emit("overlay-show", { kind: "saved", text: long });
    await page.clock.runFor(100);
    const [first] = await bridge.calls("overlay_resize");
    assert.ok(first.width > 200, `measured ${first.width}`);
    assert.equal(first.width, await page.$eval("#hud", (el) => Math.ceil(Math.max(el.getBoundingClientRect().width, el.scrollWidth))));
    await bridge.emit("overlay-show", { kind: "saved", text: long });
    await page.clock.runFor(100);
    assert.equal((await bridge.calls("overlay_resize")).length, 1);
    await page.clock.runFor(3000);
    await bridge.emit("overlay-show", { kind: "saved", text: long });
    await page.clock.runFor(100);
    assert.equal((await bridge.calls("overlay_resize")).length, 1, "the size outlives the dismissal");
  } finally {
    await context.close();
  }
});

test("a failing resize still lets the card begin", { skip }, async () => {
  const { page, bridge, context } = await openOverlay({ fake: { setup: (fake) => fake.reject("overlay_resize", "no window") } });
  try {
    await bridge.emit("overlay-show", { kind: "error", text: "Could not save" });
    await page.clock.runFor(100);
    assert.equal(await shown(page), true);
    assert.deepEqual(await slots(page), [["error", false, false]]);
  } finally {
    await context.close();
  }
});

test("a notice during the fade-out cancels the pending hide", { skip }, async () => {
  const { page, bridge, context } = await openOverlay();
  try {
    await bridge.emit("overlay-show", { kind: "saved", text: "First", ms: 1000 });
    await page.clock.runFor(1000);
    assert.equal(await shown(page), false);
    await page.clock.runFor(100);
    await bridge.emit("overlay-show", { kind: "saved", text: "Second", ms: 1000 });
    await page.clock.runFor(300);
    assert.equal((await bridge.calls("overlay_hide")).length, 0);
    assert.equal(await shown(page), true);
    assert.equal(await page.textContent("#title"), "Second");
    await page.clock.runFor(1000);
    assert.equal((await bridge.calls("overlay_hide")).length, 1);
  } finally {
    await context.close();
  }
});

test("overlay-hide dismisses the card", { skip }, async () => {
  const { page, bridge, context } = await openOverlay();
  try {
    await bridge.emit("overlay-show", { kind: "saving", text: "Saving", ms: 20000 });
    await page.clock.runFor(100);
    await bridge.emit("overlay-hide", null);
    await page.clock.runFor(200);
    assert.equal(await shown(page), false);
    assert.equal((await bridge.calls("overlay_hide")).length, 1);
  } finally {
    await context.close();
  }
});

test("reduced motion drops the card's travel but keeps the spinner and the tick", { skip }, async () => {
  const { page, bridge, context } = await openOverlay({ reducedMotion: "reduce" });
  try {
    await bridge.emit("overlay-show", { kind: "saving", text: "Saving", ms: 20000 });
    await page.clock.runFor(100);
    const saving = await page.evaluate(() => {
      const cs = (sel) => getComputedStyle(document.querySelector(sel));
      return {
        card: cs("#hud").transitionDuration,
        slot: cs(".mark-slot").animationName,
        orbit: [cs(".spinner .orbit").animationDuration, cs(".spinner .orbit").animationIterationCount],
        arc: [cs(".spinner .arc").animationDuration, cs(".spinner .arc").animationIterationCount],
      };
    });
    assert.ok(saving.card.split(",").every((d) => parseFloat(d) < 0.01), saving.card);
    assert.equal(saving.slot, "none");
    assert.deepEqual(saving.orbit, ["1.05s", "infinite"]);
    assert.deepEqual(saving.arc, ["1.5s", "infinite"]);
    await bridge.emit("overlay-show", { kind: "saved", text: "Saved", ms: 2600 });
    await page.clock.runFor(100);
    const done = await page.evaluate(() => {
      const cs = (sel) => getComputedStyle(document.querySelector(sel));
      return { tick: cs(".spinner .tick").animationDuration, arc: cs(".spinner .arc").animationDuration,
        pop: cs(".spinner").animationDuration };
    });
    assert.deepEqual(done, { tick: "0.3s", arc: "0.44s", pop: "0.42s" });
    await page.clock.runFor(2600);
    assert.equal(await shown(page), false);
    await page.clock.runFor(500);
    assert.deepEqual(await slots(page), []);
  } finally {
    await context.close();
  }
});

test("notice texts show as characters; the card's look at rest", { skip }, async () => {
  const evil = "<img src=x onerror=alert(1)>";
  const { page, bridge, context } = await openOverlay({ clock: undefined, width: 420, height: 120 });
  try {
    await bridge.emit("overlay-show", { kind: "saved", text: evil, hint: evil, hotkey: evil, game: evil, ms: 60000 });
    await page.waitForFunction(() => document.getElementById("hud").classList.contains("show"));
    assert.equal(await page.textContent("#title"), evil);
    assert.equal(await page.textContent("#sub .key"), evil);
    assert.equal(await page.textContent("#foot"), evil);
    assert.equal(await page.locator("img").count(), 0);
    await bridge.emit("overlay-show", { kind: "saved", text: "Saved the last 2m", hint: "to clip again", hotkey: "F9", game: "Minecraft", ms: 60000 });
    await page.waitForTimeout(1500); // let the closing circle and tick finish before the picture
    await saveScreenshot(page, "overlay-saved-420x120");
  } finally {
    await context.close();
  }
});
