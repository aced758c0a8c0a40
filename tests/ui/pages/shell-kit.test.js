"use strict";
// The shell's shared kit in Chromium: toasts and their timers, clipboard
// copies, the dialog stack, the confirmation and the text prompt, the
// custom drop-down list and the page's own tooltip.
const test = require("node:test");
const assert = require("node:assert/strict");
const { openPage, saveScreenshot, usePagesHarness } = require("../support/browser");

const harness = usePagesHarness(test);
const { skip } = harness;
const CLOCK = { time: new Date("2026-08-23T12:00:00Z") };

const open = (options = {}) => openPage(harness.browser, harness.server.url + "index.html", { clock: CLOCK, ...options });
const toastCount = (page) => page.locator("#toasts .toast").count();

test("toasts live 3.8 s, errors 8 s; hovering keeps one until it is closed", { skip }, async () => {
  const { page, context } = await open();
  try {
    const cases = [[false, 3800], [true, 8000]];
    for (const [bad, ms] of cases) {
      await page.evaluate((b) => toast("Hello", b), bad);
      await page.clock.runFor(ms - 1);
      assert.equal(await toastCount(page), 1, `${bad ? "error" : "plain"} toast still there at ${ms - 1} ms`);
      await page.clock.runFor(1);
      assert.equal(await toastCount(page), 0, `${bad ? "error" : "plain"} toast gone at ${ms} ms`);
    }
    await page.evaluate(() => toast("Stay"));
    await page.hover("#toasts .toast");
    await page.clock.runFor(60000);
    assert.equal(await toastCount(page), 1);
    await page.click("#toasts .toast .toast-close");
    assert.equal(await toastCount(page), 0);
  } finally {
    await context.close();
  }
});

test("a toast shows the friendly short text; errors keep the whole text behind Details", { skip }, async () => {
  const { page, context } = await open({ beforeLoad: (p) => p.context().grantPermissions(["clipboard-read", "clipboard-write"]) });
  try {
    const long = "E".repeat(200);
    const cases = [
      ["", false, "Something went wrong", false],
      ["   ", true, "Something went wrong", false],
      [long, false, "E".repeat(177) + "…", false],
      [long, true, "E".repeat(177) + "…", true],
      ["ffmpeg exited with 1", true, "Clip export failed. Check capture status and try again.", true],
      ["upload: 403 Forbidden", true, "upload: 403 Forbidden", false],
    ];
    for (const [text, bad, shown, details] of cases) {
      const el = await page.evaluateHandle(([t, b]) => toast(t, b), [text, bad]);
      assert.equal(await el.$eval(".toast-text", (n) => n.textContent), shown);
      assert.equal(await el.evaluate((n) => n.classList.contains("bad")), bad);
      assert.equal(await el.$$eval(".toast-btn", (b) => b.length), details ? 2 : 0, `buttons for ${text.slice(0, 20)}`);
      await el.evaluate((n) => n.remove());
    }
    const el = await page.evaluateHandle((t) => toast(t, true), long);
    const [detailsButton, copyButton] = await el.$$(".toast-btn");
    assert.equal(await el.$eval(".toast-details", (n) => n.classList.contains("hidden")), true);
    await detailsButton.click();
    assert.equal(await detailsButton.textContent(), "Hide");
    assert.equal(await el.$eval(".toast-details", (n) => !n.classList.contains("hidden") && n.textContent), long);
    await page.clock.runFor(20000);
    assert.equal(await toastCount(page), 1, "Details stops the timer");
    await copyButton.click();
    await page.waitForFunction((b) => b.textContent === "Copied", copyButton);
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), long);
    await detailsButton.click();
    assert.equal(await detailsButton.textContent(), "Details");
  } finally {
    await context.close();
  }
});

test("copyText never throws; copyOrShow falls back to a toast with the text and a Copy button", { skip }, async () => {
  const refuse = (p) => p.addInitScript(() => {
    Object.defineProperty(navigator, "clipboard", { value: { writeText: () => Promise.reject(new Error("not focused")) } });
    document.execCommand = () => {
      throw new Error("no copy");
    };
  });
  const { page, context } = await open({ beforeLoad: refuse });
  try {
    assert.deepEqual(await page.evaluate(async () => [await copyText(""), await copyText(null), await copyText("x")]),
      [false, false, false]);
    const evil = "<b>https://example.test/a?b=1</b>";
    assert.equal(await page.evaluate((t) => copyOrShow(t), evil), false);
    const toastEl = page.locator("#toasts .toast.bad");
    assert.equal(await toastEl.locator(".toast-text").textContent(), "Could not reach the clipboard — click Copy below.");
    assert.equal(await toastEl.locator("pre").textContent(), evil);
    assert.equal(await toastEl.locator("b").count(), 0);
    const order = await toastEl.evaluate((n) => [...n.children].map((c) => c.className.split(" ")[0] || c.tagName));
    assert.deepEqual(order.slice(-3), ["toast-btn", "toast-details", "toast-close"]);
  } finally {
    await context.close();
  }
});

test("copyOrShow toasts its message when the copy works", { skip }, async () => {
  const { page, context } = await open({ beforeLoad: (p) => p.context().grantPermissions(["clipboard-read", "clipboard-write"]) });
  try {
    assert.equal(await page.evaluate(() => copyOrShow("link text", "Link copied")), true);
    assert.equal(await page.textContent("#toasts .toast .toast-text"), "Link copied");
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), "link text");
  } finally {
    await context.close();
  }
});

test("confirmAction answers true, false or alt, and false when closed any other way", { skip }, async () => {
  const { page, context } = await open();
  try {
    const cases = [
      ["#confirm-yes", true],
      ["#confirm-no", false],
      ["#confirm-alt", "alt"],
      [null, false],
    ];
    for (const [button, want] of cases) {
      await page.evaluate(() => {
        window.__answer = confirmAction({ title: "Delete clip?", body: "<i>x</i>", confirmLabel: "Delete from PC", altLabel: "Delete everywhere" });
      });
      assert.equal(await page.isVisible("#confirm"), true);
      assert.equal(await page.evaluate(() => document.activeElement.id), "confirm-no");
      assert.equal(await page.textContent("#confirm-body"), "<i>x</i>");
      assert.equal(await page.textContent("#confirm-yes"), "Delete from PC");
      assert.equal(await page.isVisible("#confirm-alt"), true);
      assert.equal(await page.evaluate(() => document.getElementById("confirm-yes").classList.contains("danger-solid")), true);
      if (button) await page.click(button);
      else await page.evaluate(() => closeDialog(document.getElementById("confirm")));
      assert.equal(await page.evaluate(() => window.__answer), want);
      assert.equal(await page.isVisible("#confirm"), false);
      assert.equal(await page.evaluate(() => openDialogs.length), 0);
    }
    await page.evaluate(() => { window.__answer = confirmAction({ title: "Sure?", body: "b", danger: false }); });
    assert.equal(await page.isVisible("#confirm-alt"), false);
    assert.equal(await page.textContent("#confirm-yes"), "Delete");
    assert.equal(await page.evaluate(() => document.getElementById("confirm-yes").classList.contains("danger-solid")), false);
    await page.click("#confirm-no");
  } finally {
    await context.close();
  }
});

test("promptText answers the text or null, and shows only Cancel and Save", { skip }, async () => {
  const { page, context } = await open();
  try {
    const cases = [
      [async () => page.click("#confirm-yes"), "Old name"],
      [async () => { await page.fill(".modal-input", ""); await page.click("#confirm-yes"); }, ""],
      [async () => { await page.fill(".modal-input", "  New  "); await page.press(".modal-input", "Enter"); }, "  New  "],
      [async () => page.click("#confirm-no"), null],
      [async () => page.evaluate(() => closeDialog(document.getElementById("confirm"))), null],
    ];
    for (const [act, want] of cases) {
      // A confirmation with a second button first: the prompt must not inherit it.
      await page.evaluate(() => { confirmAction({ title: "t", body: "b", altLabel: "Other" }); });
      await page.click("#confirm-no");
      await page.evaluate(() => { window.__answer = promptText("Rename clip", "Old name", "Clip name"); });
      assert.equal(await page.evaluate(() => document.activeElement.className), "modal-input");
      assert.deepEqual(await page.evaluate(() => [document.activeElement.selectionStart, document.activeElement.selectionEnd]), [0, 8]);
      assert.equal(await page.getAttribute(".modal-input", "placeholder"), "Clip name");
      assert.equal(await page.evaluate(() => document.querySelector(".modal-input").spellcheck), false);
      assert.deepEqual(await page.$$eval("#confirm .modal-actions button", (list) => list.filter((b) => b.getClientRects().length).map((b) => b.textContent)),
        ["Cancel", "Save"]);
      assert.equal(await page.evaluate(() => document.getElementById("confirm-yes").classList.contains("danger-solid")), false);
      await act();
      assert.equal(await page.evaluate(() => window.__answer), want);
      assert.equal(await page.locator(".modal-input").count(), 0);
    }
  } finally {
    await context.close();
  }
});

test("Tab cycles inside the topmost dialog and closing gives the focus back", { skip }, async () => {
  const { page, context } = await open();
  try {
    await page.focus("#about-btn");
    await page.click("#about-btn");
    assert.equal(await page.evaluate(() => document.activeElement.id), "about-close");
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement.id), "about-folder", "Tab on the last goes to the first");
    await page.keyboard.press("Shift+Tab");
    assert.equal(await page.evaluate(() => document.activeElement.id), "about-close", "Shift+Tab on the first goes to the last");
    await page.evaluate(() => document.getElementById("clip-now").focus());
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement.id), "about-folder", "focus outside comes back in");
    // A second dialog on top takes the cycle.
    await page.evaluate(() => { window.__answer = confirmAction({ title: "t", body: "b" }); });
    assert.equal(await page.evaluate(() => topDialog().el.id), "confirm");
    await page.keyboard.press("Shift+Tab");
    assert.equal(await page.evaluate(() => document.activeElement.id), "confirm-yes");
    await page.click("#confirm-no");
    assert.deepEqual(await page.evaluate(() => [topDialog().el.id, document.activeElement.id]), ["about", "about-folder"]);
    await page.click("#about-close");
    assert.deepEqual(await page.evaluate(() => [topDialog(), document.activeElement.id]), [null, "about-btn"]);
  } finally {
    await context.close();
  }
});

test("the custom drop-down list is worked by mouse and keys and keeps the select's value", { skip }, async () => {
  const { page, context } = await open();
  try {
    await page.evaluate(() => {
      const select = document.createElement("select");
      select.id = "test-select";
      select.setAttribute("aria-label", "Quality");
      for (const [v, t] of [["a", "Apple"], ["b", "Banana"], ["c", "Cherry"], ["d", "Blueberry"], ["e", "<b>Elder</b>"]]) {
        const o = document.createElement("option");
        o.value = v;
        o.textContent = t;
        select.append(o);
      }
      select.value = "b";
      // A host of its own: other views' lists are enhanced on the same page.
      const host = document.createElement("div");
      host.id = "kit-select-host";
      host.append(select);
      document.getElementById("view-library").append(host);
      window.__changes = [];
      select.addEventListener("change", () => window.__changes.push(select.value));
      select.addEventListener("input", () => window.__changes.push("input"));
      enhanceSelect(select);
      enhanceSelect(select);
    });
    assert.equal(await page.locator("#kit-select-host .xsel").count(), 1, "enhanced once");
    const button = page.locator("#kit-select-host .xsel-btn");
    assert.equal(await button.textContent(), "Banana");
    assert.equal(await button.getAttribute("aria-label"), "Quality");
    assert.equal(await page.evaluate(() => document.getElementById("test-select").classList.contains("xsel-native")), true);

    await button.click();
    assert.equal(await page.isVisible("#kit-select-host .xsel-list"), true);
    assert.equal(await page.textContent("#kit-select-host .xsel-opt.active"), "Banana");
    assert.equal(await page.textContent("#kit-select-host .xsel-opt.selected"), "Banana");
    const keys = [
      ["ArrowDown", "Cherry"], ["ArrowDown", "Blueberry"], ["ArrowDown", "<b>Elder</b>"], ["ArrowDown", "Apple"],
      ["ArrowUp", "<b>Elder</b>"], ["Home", "Apple"], ["End", "<b>Elder</b>"], ["b", "Banana"], ["b", "Blueberry"],
      ["b", "Banana"], ["c", "Cherry"],
    ];
    for (const [key, active] of keys) {
      await page.keyboard.press(key);
      assert.equal(await page.textContent("#kit-select-host .xsel-opt.active"), active, `after ${key}`);
    }
    await page.keyboard.press("Enter");
    assert.equal(await page.isVisible("#kit-select-host .xsel-list"), false);
    assert.equal(await page.$eval("#test-select", (s) => s.value), "c");
    assert.equal(await button.textContent(), "Cherry");
    assert.deepEqual(await page.evaluate(() => window.__changes), ["input", "c"]);
    assert.equal(await page.evaluate(() => document.activeElement.className), "xsel-btn");

    await page.keyboard.press("Space");
    assert.equal(await page.isVisible("#kit-select-host .xsel-list"), true);
    await page.keyboard.press("Escape");
    assert.equal(await page.isVisible("#kit-select-host .xsel-list"), false);

    await button.click();
    await page.locator("#kit-select-host .xsel-opt", { hasText: "Apple" }).click();
    assert.equal(await page.$eval("#test-select", (s) => s.value), "a");
    await button.click();
    await page.mouse.click(600, 500);
    assert.equal(await page.isVisible("#kit-select-host .xsel-list"), false, "a press outside closes it");

    await page.evaluate(() => { document.getElementById("test-select").value = "d"; syncCustomSelects(); });
    assert.equal(await button.textContent(), "Blueberry");
    assert.equal(await page.locator("#view-library b").count(), 0);
  } finally {
    await context.close();
  }
});

// The Clip button sits at the window's right edge, where the engine's own
// tooltip was cut off: its tooltip is the page's, placed inside the window.
// One page goes from the wide window to the narrow one, as a user resizes:
// the tooltip shown before must not narrow the next one.
test("the Clip button's tooltip opens after a rest and lies inside the window", { skip }, async () => {
  const { page, context, errors } = await open({ width: 1280, height: 800 });
  try {
    assert.equal(await page.getAttribute("#clip-now", "title"), null, "no engine tooltip as well");
    for (const [width, height] of [[1280, 800], [820, 600]]) {
      const size = `${width}x${height}`;
      await page.setViewportSize({ width, height });
      await page.hover("#clip-now");
      await page.clock.runFor(499);
      assert.equal(await page.isVisible("#tip"), false, `${size}: not yet at 499 ms`);
      await page.clock.runFor(1);
      assert.equal(await page.textContent("#tip"), "Save the replay buffer as a clip");
      const [tip, button] = await page.evaluate(() => ["tip", "clip-now"].map((id) => {
        const r = document.getElementById(id).getBoundingClientRect();
        return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, height: r.height };
      }));
      assert.ok(tip.left >= 0 && tip.top >= 0 && tip.right <= width && tip.bottom <= height,
        `${size}: ${JSON.stringify(tip)} inside ${width} x ${height}`);
      assert.ok(tip.height > 0 && tip.height < 2 * 24, `${size}: the tooltip is one line (${tip.height} px high)`);
      assert.ok(tip.top >= button.bottom, `${size}: the tooltip opens under the button, not over it`);
      await saveScreenshot(page, `tooltip-clip-${size}`);
      await page.mouse.move(10, height - 10);
      assert.equal(await page.isVisible("#tip"), false, `${size}: gone when the pointer leaves`);
    }
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
