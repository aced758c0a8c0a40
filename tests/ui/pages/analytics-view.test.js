"use strict";
// The Analytics view in Chromium for a fixture library with fixed times, in a
// pinned time zone (Chromium takes TZ from its environment) and a fake clock.
process.env.TZ = "America/New_York";
const test = require("node:test");
const assert = require("node:assert/strict");
const { openPage, saveScreenshot, usePagesHarness } = require("../support/browser");

const harness = usePagesHarness(test);
const { skip } = harness;

// 2026-11-10 15:00 in New York (EST, UTC-5); the clocks went back on 2026-11-01.
const NOW = Date.UTC(2026, 10, 10, 20, 0, 0);
const local = (day, hour, minute) => Date.UTC(2026, 10, day, hour + 5, minute, 0) / 1000;
const user = (over = {}) => ({ favorite: false, tags: [], notes: "", game: "", transcript: "", albums: [], ...over });
const clip = (name, size, modified, meta, over = {}) => ({
  path: `/clips/${name}.mp4`, name, size_bytes: size, modified, thumbnail: null, meta, uploaded_url: null, user: user(), ...over,
});
const meta = (secs, tracks, game = "") => ({ duration_secs: secs, tracks, game, foreground_title: "" });

const LIBRARY = [
  clip("Clutch", 5.0e9, local(10, 0, 30), meta(3600, ["Mix", "Desktop", "Mic"], "Rust"), { user: user({ favorite: true }), uploaded_url: "https://b/x/1.mp4" }),
  clip("Raid", 4.0e9, local(9, 23, 30), meta(3000, ["Mix", "Desktop", "Discord"], "Rust")),
  clip("Mine", 2.0e9, local(9, 12, 0), meta(930, ["Desktop"], ""), { user: user({ game: "Rust" }) }),
  clip("No meta", 1.5e9, local(5, 12, 0), null, { user: user({ favorite: true }) }),
  clip("Old", 1, local(27, 12, 0) - 31 * 86400, meta(0, ["Mic"], "Chess")),
];

async function openAnalytics(clips, limit) {
  const opened = await openPage(harness.browser, harness.server.url + "index.html", {
    clock: { time: NOW },
    fake: {
      setup: (fake, arg) => {
        fake.state.clips = arg.clips;
        fake.state.status = { ...fake.state.status, storage_limit_bytes: arg.limit };
      },
      arg: { clips, limit },
    },
  });
  await opened.page.waitForFunction((n) => status !== null && clips.length === n, clips.length);
  await opened.page.click('.rail [data-view="analytics"]');
  return opened;
}

const view = (page) =>
  page.evaluate(() => {
    const text = (id) => $(id).textContent;
    const rows = (id) => [...$(id).children].map((li) => (li.classList.contains("rank-empty") ? li.textContent
      : [li.querySelector(".rank-name").textContent, li.querySelector("b").textContent, li.querySelector(".rank-name").title].join("|")));
    return {
      count: text("analytics-count"), size: text("metric-size"), limit: text("metric-limit"), duration: text("metric-duration"),
      uploaded: text("metric-uploaded"), favorites: text("metric-favorites"),
      storage: rows("storage-rank"), sources: rows("source-rank"), games: rows("game-rank"),
      columns: [...$("clips-per-day").children].map((c) => [c.style.height, c.classList.contains("zero"), c.title]),
    };
  });

test("the figures, rank lists and fourteen day columns of a fixture library", { skip }, async () => {
  const { page, context, errors } = await openAnalytics(LIBRARY, 10e9);
  try {
    const v = await view(page);
    assert.deepEqual({ ...v, columns: undefined }, {
      count: "5 clips", size: "12.50 GB", limit: "125% of your 10.00 GB limit", duration: "125:30", uploaded: "1/5", favorites: "2",
      storage: ["Clutch|5.00 GB|Clutch", "Raid|4.00 GB|Raid", "Mine|2.00 GB|Mine", "No meta|1.50 GB|No meta", "Old|0 MB|Old"],
      sources: ["Desktop|3 clips|Desktop", "Mic|2 clips|Mic", "Discord|1 clips|Discord"],
      games: ["Rust|3 clips|Rust", "Unlabelled|1 clips|Unlabelled", "Chess|1 clips|Chess"],
      columns: undefined,
    });
    const zero = (d) => ["3%", true, `0 clips ${d}d ago`];
    assert.deepEqual(v.columns, [
      zero(13), zero(12), zero(11), zero(10), zero(9), zero(8), zero(7), zero(6),
      ["50%", false, "1 clip 5d ago"], zero(4), zero(3), zero(2),
      ["100%", false, "2 clips 1d ago"], ["50%", false, "1 clip today"],
    ]);
    assert.equal(await page.getAttribute("#clips-per-day", "role"), "img");
    assert.equal(await page.getAttribute("#clips-per-day", "aria-label"), "Clips saved per day over the last two weeks");
    for (const [w, h] of [[1280, 800], [820, 600]]) {
      await page.setViewportSize({ width: w, height: h });
      await saveScreenshot(page, `analytics-${w}x${h}`);
    }
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test("clips per day: day labels, visible empty days, and the views lining up with the header", { skip }, async () => {
  const { page, context } = await openAnalytics(LIBRARY, 10e9);
  try {
    // the page runs in New York time: Nov 10 is today
    assert.deepEqual(await page.$$eval("#clips-per-day-days .spark-day", (els) => els.map((e) => e.textContent)),
      ["28", "29", "30", "31", "1", "2", "3", "4", "5", "6", "7", "8", "9", "Today"]);
    const empty = await page.$eval("#clips-per-day .spark-col.zero", (el) => ({
      height: el.getBoundingClientRect().height, alpha: Number((getComputedStyle(el).backgroundColor.match(/[\d.]+\)$/) || ["1)"])[0].slice(0, -1)),
    }));
    assert.ok(empty.height >= 4 && empty.alpha >= 0.2, JSON.stringify(empty));
    for (const [w, h] of [[1280, 800], [820, 600]]) {
      await page.setViewportSize({ width: w, height: h });
      // the chart and its labels sit inside their panel, which the view scrolls to
      // at 1280x800 it fits unscrolled; narrower, the view scrolls to it
      if (w !== 1280) await page.$eval("#clips-per-day", (el) => el.closest(".panel-card").scrollIntoView({ block: "end" }));
      const fit = await page.evaluate(() => {
        const card = document.getElementById("clips-per-day").closest(".panel-card").getBoundingClientRect();
        const days = document.getElementById("clips-per-day-days").getBoundingClientRect();
        const bars = [...document.querySelectorAll("#clips-per-day .spark-col")].map((b) => b.getBoundingClientRect());
        return JSON.stringify([days.bottom <= card.bottom, bars.every((b) => b.bottom <= days.top && b.top >= card.top),
          card.bottom <= window.innerHeight, card.bottom, days.bottom, window.innerHeight]);
      });
      assert.ok(fit.startsWith("[true,true,true"), `chart inside its panel at ${w}x${h}: ${fit}`);
      // every view's content ends where the status header does
      const header = await page.$eval("#status-header", (el) => el.getBoundingClientRect().right);
      for (const [view, inner] of [["analytics", ".metric-row"], ["cloud", ".lib-head"], ["settings", ".settings-head"], ["library", ".lib-head"]]) {
        await page.click(`.rail [data-view="${view}"]`);
        const right = await page.$eval(`#view-${view} ${inner}`, (el) => el.getBoundingClientRect().right);
        assert.ok(Math.abs(right - header) <= 1, `${view} ends at ${right}, the header at ${header} (${w}x${h})`);
      }
      await page.click('.rail [data-view="analytics"]');
    }
  } finally {
    await context.close();
  }
});

test("an empty library: zeros, 'Nothing indexed yet' and fourteen minimum columns", { skip }, async () => {
  const { page, context } = await openAnalytics([], null);
  try {
    const v = await view(page);
    assert.deepEqual(v, {
      count: "0 clips", size: "0 MB", limit: "No storage limit set", duration: "0:00", uploaded: "0/0", favorites: "0",
      storage: ["Nothing indexed yet"], sources: ["Nothing indexed yet"], games: ["Nothing indexed yet"],
      columns: Array.from({ length: 14 }, (_, i) => ["3%", true, i === 13 ? "0 clips today" : `0 clips ${13 - i}d ago`]),
    });
  } finally {
    await context.close();
  }
});

test("names in the rank lists are text, never markup", { skip }, async () => {
  const evil = '<img src=x onerror="window.__hit=1">';
  const { page, context } = await openAnalytics([clip(evil, 1e6, NOW / 1000 - 10, meta(5, [evil], evil))], null);
  try {
    const v = await view(page);
    assert.deepEqual([v.storage, v.sources, v.games], [[`${evil}|1 MB|${evil}`], [`${evil}|1 clips|${evil}`], [`${evil}|1 clips|${evil}`]]);
    assert.equal(await page.locator("#view-analytics img").count(), 0);
    assert.equal(await page.evaluate(() => window.__hit), undefined);
  } finally {
    await context.close();
  }
});
