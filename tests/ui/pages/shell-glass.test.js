"use strict";
// The glass over moving content (toasts, the saved notice, the dialogs, the
// player's and the export sheet's backdrops) looks the same whether or not
// the engine composites: WebKitGTK without a GPU draws a backdrop filter only
// while it composites, so none of the pages' rules may rest on one. Their
// tints alone hide what lies below. Screenshots of the notices and a dialog
// over the Library at 1280x800 and 820x600.
const test = require("node:test");
const assert = require("node:assert/strict");
const { openPage, saveScreenshot, usePagesHarness } = require("../support/browser");

const harness = usePagesHarness(test);
const { skip } = harness;

// Every style rule of the page's sheets (nested @media and @supports blocks
// too) that sets a backdrop filter.
function filteredRules() {
  const found = [];
  const walk = (rules) => {
    for (const rule of rules) {
      if (rule.cssRules) walk(rule.cssRules);
      if (!rule.style) continue;
      for (const name of ["backdrop-filter", "-webkit-backdrop-filter"]) {
        const value = rule.style.getPropertyValue(name);
        if (value && value !== "none") found.push(`${rule.selectorText} { ${name}: ${value} }`);
      }
    }
  };
  for (const sheet of document.styleSheets) walk(sheet.cssRules);
  return found;
}

// The alpha of the background colour of each element named, shown or not.
function fillAlphas(selectors) {
  return selectors.map((selector) => {
    const parts = getComputedStyle(document.querySelector(selector)).backgroundColor.match(/[\d.]+/g).map(Number);
    return parts.length > 3 ? parts[3] : 1;
  });
}

test("no rule of the main page or the overlay rests on a backdrop filter", { skip }, async () => {
  for (const name of ["index.html", "overlay.html"]) {
    const { page, context } = await openPage(harness.browser, harness.server.url + name, { fake: name === "index.html" ? undefined : false });
    try {
      assert.deepEqual(await page.evaluate(filteredRules), [], name);
    } finally {
      await context.close();
    }
  }
});

test("the notices and dialogs hide what lies below with their tint, at both sizes", { skip }, async () => {
  for (const [width, height] of [[1280, 800], [820, 600]]) {
    const { page, context, errors } = await openPage(harness.browser, harness.server.url + "index.html", { width, height, reducedMotion: "reduce" });
    try {
      await page.waitForFunction(() => document.querySelectorAll("#grid .card").length === 2);
      await page.evaluate(() => {
        showSavedHud("Saved the last 60 seconds");
        toast("Copied the link");
        toast("Could not reach the bucket", true);
      });
      await saveScreenshot(page, `glass-notices-${width}x${height}`);
      // Glass over moving content lets at most a few per cent of it through,
      // and a backdrop dims what lies below so its text no longer reads.
      const fills = await page.evaluate(fillAlphas, ["#saved-hud", "#toasts .toast", "#confirm", "#overlay", "#ed-export"]);
      const enough = fills.map((alpha, i) => alpha >= (i < 2 ? 0.95 : 0.75));

      await page.evaluate(() => {
        document.querySelectorAll("#toasts .toast").forEach((t) => t.remove());
        hideSavedHud();
        confirmAction({ title: "Delete 2 clips?", body: "They go to Recently deleted for 30 days." });
      });
      await page.waitForFunction(() => !document.getElementById("confirm").classList.contains("hidden"));
      await saveScreenshot(page, `glass-dialog-${width}x${height}`);
      assert.deepEqual(enough, [true, true, true, true, true], `fills ${fills}`);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  }
});
