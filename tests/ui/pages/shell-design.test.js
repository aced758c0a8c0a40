"use strict";
// The frame's design rules that carry meaning: source tints, stacking,
// the narrow window, reduced motion and the focus ring.
const test = require("node:test");
const assert = require("node:assert/strict");
const { openPage, usePagesHarness } = require("../support/browser");

const harness = usePagesHarness(test);
const { skip } = harness;
const open = (options = {}) => openPage(harness.browser, harness.server.url + "index.html", options);

test("a source takes its tint by name; a later rule wins and an unknown name is the desktop's", { skip }, async () => {
  const { page, context } = await open();
  try {
    const cases = [
      ["Discord", "#9da3ff"], ["roblox", "#d56b70"], ["SPOTIFY", "#8ea29a"], ["Desktop", "#8c9093"],
      ["Mic", "#c7cbca"], ["Game audio", "#a9adad"], ["Teamspeak", "#8c9093"], ["", "#8c9093"],
      ["Discord mic", "#c7cbca"], ["roblox game", "#a9adad"],
    ];
    const got = await page.evaluate((names) => names.map((name) => {
      const node = sourceIconNode(name);
      document.body.append(node);
      const tint = getComputedStyle(node).getPropertyValue("--src").trim();
      const glyph = node.querySelector("svg").innerHTML.length > 0;
      node.remove();
      return [tint, glyph];
    }), cases.map(([n]) => n));
    cases.forEach(([name, tint], i) => assert.deepEqual(got[i], [tint, true], name));
    const glyphs = await page.evaluate(() => ["Discord", "Roblox", "Spotify", "My Mic", "Desktop", "Game"].map(sourceGlyphName));
    assert.deepEqual(glyphs, ["discord", "roblox", "spotify", "mic", "desktop", "play"]);
  } finally {
    await context.close();
  }
});

test("the frame's layers stack in the fixed order", { skip }, async () => {
  const { page, context } = await open();
  try {
    const z = await page.evaluate(() => {
      const select = document.createElement("select");
      select.append(new Option("a"), new Option("b"));
      document.getElementById("view-library").append(select);
      enhanceSelect(select);
      const of = (el) => Number(getComputedStyle(el).zIndex);
      return {
        views: of(document.getElementById("views")),
        header: of(document.getElementById("status-header")),
        suggestions: of(document.getElementById("search-popover")),
        chrome: of(document.getElementById("chrome")),
        selectList: of(document.querySelector(".xsel-list")),
        notice: of(document.getElementById("saved-hud")),
        toasts: of(document.getElementById("toasts")),
        modals: of(document.getElementById("confirm")),
      };
    });
    assert.deepEqual(z, { views: 1, header: 30, suggestions: 90, chrome: 100, selectList: 150, notice: 180, toasts: 200, modals: 240 });
  } finally {
    await context.close();
  }
});

test("at 820 x 600 every header control stays in reach and the search keeps 120 px", { skip }, async () => {
  const { page, context } = await open({ width: 820, height: 600 });
  try {
    await page.waitForFunction(() => document.getElementById("buf-secs").textContent !== "—");
    assert.equal(await page.isVisible(".buf-block"), false, "the buffer meter is hidden");
    assert.equal(await page.isVisible("#hotkey-label"), false, "the chip keeps its key only");
    const boxes = await page.evaluate(() => ["cap-dot", "cap-game", "hotkey-chip", "search", "open-folder", "pause-capture", "clip-now"]
      .map((id) => {
        const r = document.getElementById(id).getBoundingClientRect();
        return { id, left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width };
      }));
    const header = await page.$eval("#status-header", (el) => el.getBoundingClientRect().toJSON());
    for (const b of boxes) {
      assert.ok(b.width > 0 && b.left >= header.left && b.right <= header.right, `${b.id} inside the header: ${JSON.stringify(b)}`);
    }
    for (let i = 1; i < boxes.length; i++) {
      if (boxes[i - 1].id === "cap-dot") continue;
      assert.ok(boxes[i].left >= boxes[i - 1].right - 0.5, `${boxes[i].id} does not overlap ${boxes[i - 1].id}`);
    }
    assert.ok(boxes.find((b) => b.id === "search").width >= 120);
    assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector(".stage")).paddingTop), "16px");
  } finally {
    await context.close();
  }
});

test("a long storage figure is cut with an ellipsis on one line", { skip }, async () => {
  const { page, context } = await open({ fake: { setup: (fake) => { fake.state.status.storage_bytes = 123456789012345678; } } });
  try {
    await page.waitForFunction(() => document.getElementById("storage-num").textContent.endsWith("GB"));
    const look = await page.$eval("#storage-num", (el) => ({
      overflow: getComputedStyle(el).textOverflow, wrap: getComputedStyle(el).whiteSpace,
      cut: el.scrollWidth > el.clientWidth, lines: Math.round(el.getBoundingClientRect().height / parseFloat(getComputedStyle(el).lineHeight)),
    }));
    assert.deepEqual(look, { overflow: "ellipsis", wrap: "nowrap", cut: true, lines: 1 });
  } finally {
    await context.close();
  }
});

test("the rail's storage figures read whole for everyday sizes and limits", { skip }, async () => {
  const cases = [
    // used bytes, limit bytes
    [12.34e9, 20e9],
    [999.6e6, 100e9],
    [123.45e9, 500e9],
    [5e9, 999.6e6],
  ];
  for (const [width, height] of [[1280, 800], [820, 600]]) {
    const { page, context } = await open({ width, height, clock: { time: new Date("2026-08-23T12:00:00Z") } });
    try {
      for (const [used, limit] of cases) {
        await page.evaluate(([u, l]) => {
          window.__fakeBridge.state.status = { ...window.__fakeBridge.state.status, storage_bytes: u, storage_limit_bytes: l };
        }, [used, limit]);
        await page.clock.runFor(1000);
        await page.waitForFunction((l) => document.getElementById("storage-cap").textContent === "of " + fmtSize(l), limit);
        const cut = await page.evaluate(() => ["storage-num", "storage-cap"]
          .filter((id) => { const el = document.getElementById(id); return el.scrollWidth > el.clientWidth; }));
        assert.deepEqual(cut, [], `${width}x${height}: ${used} of ${limit}`);
      }
    } finally {
      await context.close();
    }
  }
});

test("reduced motion cuts animations and transitions; the focus ring is a 2 px accent outline", { skip }, async () => {
  const { page, context } = await open({ reducedMotion: "reduce" });
  try {
    // Read in the task that shows it: on a loaded machine a later read may
    // find the toast already gone.
    const motion = await page.evaluate(() => {
      toast("Hello");
      const cs = getComputedStyle(document.querySelector("#toasts .toast:last-child"));
      return [cs.animationDuration, cs.animationIterationCount];
    });
    assert.ok(parseFloat(motion[0]) < 0.001, `toast animation ${motion[0]}`);
    assert.equal(motion[1], "1");
    const meter = await page.$eval("#buf-meter", (el) => parseFloat(getComputedStyle(el).transitionDuration));
    assert.ok(meter < 0.001);
    await page.focus("#clip-now");
    await page.keyboard.press("Tab");
    await page.keyboard.press("Shift+Tab");
    const ring = await page.$eval("#clip-now", (el) => {
      const cs = getComputedStyle(el);
      return [el.matches(":focus-visible"), cs.outlineStyle, cs.outlineWidth, cs.outlineOffset, cs.outlineColor];
    });
    assert.deepEqual(ring, [true, "solid", "2px", "2px", "rgb(242, 243, 241)"]);
  } finally {
    await context.close();
  }
});
