"use strict";
// Debian's Chromium driven by playwright-core: headless, a fresh profile per
// launch, no GPU, media may play without a gesture. The headless shell (the
// same engine without the browser's own windows, tabs and services) is
// preferred: it starts faster and spends about half the processor time on
// the same pages; the full browser serves where the shell is missing.
const fs = require("node:fs");
const path = require("node:path");
const { chromium } = require("playwright-core");
const { FakeBridge } = require("./fake_bridge");
const { SCREENSHOT_DIR } = require("./paths");

const HEADLESS_SHELL = "/usr/lib/chromium/chromium-headless-shell";
const CHROMIUM = process.env.BRIVET_CHROMIUM || (fs.existsSync(HEADLESS_SHELL) ? HEADLESS_SHELL : "/usr/bin/chromium");

// Why browser tests cannot run here, or null when they can.
function browserSkipReason() {
  return fs.existsSync(CHROMIUM) ? null : `needs Chromium at ${CHROMIUM} or ${HEADLESS_SHELL} (scripts/setup installs them)`;
}

function launchBrowser() {
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--autoplay-policy=no-user-gesture-required"],
  });
}

// Opens `url` in a new context of `browser`.
//   fake: false for no bridge (demo mode), or {setup(fake, arg), arg} for the
//         scripted fake bridge (the default: the shared tables alone);
//   clock: {time} installs Playwright's fake clock before the page loads and
//          pauses it there: page timers run only through page.clock.runFor(),
//          fastForward() or resume() ({time, running: true} lets it run);
//   width/height: the viewport (default 1280 x 800);
//   reducedMotion: "reduce" to ask for reduced motion;
//   beforeLoad(page): runs before navigation (extra init scripts).
// Answers {context, page, bridge, errors}; `errors` collects uncaught page
// errors and console errors, so a test can check that the scripts ran clean.
async function openPage(browser, url, options = {}) {
  const { fake = {}, clock, width = 1280, height = 800, reducedMotion, beforeLoad } = options;
  // The headless shell reports a screen exactly the viewport's size, which
  // the pages read as a maximised window; a desktop's screen is larger.
  const screen = { width: width + 640, height: height + 280 };
  const context = await browser.newContext({ viewport: { width, height }, screen, reducedMotion: reducedMotion || "no-preference" });
  const page = await context.newPage();
  refuseAsyncWaits(page);
  const errors = [];
  page.on("pageerror", (err) => errors.push(`pageerror: ${err.message}`));
  page.on("console", (msg) => {
    if (msg.type() === "error") errors.push(`console: ${msg.text()}`);
  });
  let bridge = null;
  if (fake !== false) {
    bridge = new FakeBridge(page);
    await bridge.install(fake);
  }
  if (clock) {
    const start = new Date(clock.time === undefined ? Date.now() : clock.time);
    await page.clock.install({ time: start });
    if (!clock.running) await page.clock.pauseAt(new Date(start.getTime() + 1000));
  }
  if (beforeLoad) await beforeLoad(page);
  await page.goto(url, { waitUntil: "load" });
  return { context, page, bridge, errors };
}

// Playwright checks a wait's condition once per poll and takes what it
// answers as is: the promise of an async condition counts as true at once,
// so such a wait never waits. Refuse those where they are written.
function refuseAsyncWaits(page) {
  const waitForFunction = page.waitForFunction.bind(page);
  page.waitForFunction = (condition, ...rest) => {
    if (typeof condition === "function" && condition.constructor.name === "AsyncFunction") {
      return Promise.reject(new Error(`a wait's condition must answer at once, not through a promise: ${condition}`));
    }
    return waitForFunction(condition, ...rest);
  };
}

// Saves a screenshot as <build>/screenshots/<name>.png; answers the path.
async function saveScreenshot(page, name) {
  fs.mkdirSync(SCREENSHOT_DIR, { recursive: true });
  const file = path.join(SCREENSHOT_DIR, `${name}.png`);
  await page.screenshot({ path: file });
  return file;
}

module.exports = { launchBrowser, openPage, saveScreenshot, browserSkipReason, CHROMIUM };

// The usual set-up of a pages test file: one static server and one browser
// shared by its tests, started in before() and ended in after(). Answers
// {skip, server, browser} (server and browser are filled in before()); pass
// `skip` to each test.
function usePagesHarness(test) {
  const harness = { skip: browserSkipReason() || false, server: null, browser: null };
  const { startStaticServer } = require("./static_server");
  test.before(async () => {
    if (harness.skip) return;
    harness.server = await startStaticServer();
    harness.browser = await launchBrowser();
  });
  test.after(async () => {
    if (harness.browser) await harness.browser.close();
    if (harness.server) await harness.server.close();
  });
  return harness;
}

module.exports.usePagesHarness = usePagesHarness;
