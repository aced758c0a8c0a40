"use strict";
// The share sheet in Chromium against the fake bridge: the three steps, size
// chips with "fits", preparation with progress and the token rule, the drag
// zone, and the link and address destinations.
const test = require("node:test");
const assert = require("node:assert/strict");
const { openPage, saveScreenshot, usePagesHarness } = require("../support/browser");
const { keepToastLog, loggedToasts, loggedToastKinds, waitForLoggedToast } = require("../support/toast_log");

const harness = usePagesHarness(test);
const { skip } = harness;

const CLIP = {
  path: "/clips/Ace clutch.mp4", name: "Ace clutch", size_bytes: 9e6, modified: Math.floor(Date.now() / 1000) - 60,
  thumbnail: null, meta: { duration_secs: 20, tracks: ["Mix", "Desktop"] }, uploaded_url: null,
  user: { favorite: false, tags: [], notes: "", game: "", transcript: "", albums: [] },
};

// prepare_share answers only when the test settles it: fake.state.pending
// holds {args, resolve, reject} per call.
async function openSheetPage(clip = CLIP) {
  const opened = await openPage(harness.browser, harness.server.url + "index.html", {
    fake: {
      setup: (fake, record) => {
        fake.state.clips = [record];
        fake.state.pending = [];
        fake.define({
          prepare_share: (args, f) => new Promise((resolve, reject) => f.state.pending.push({ args, resolve, reject })),
        });
      },
      arg: clip,
    },
    beforeLoad: (page) => page.addInitScript(keepToastLog),
  });
  await opened.page.waitForFunction(() => clips.length === 1);
  return opened;
}

const settle = (page, index, outcome) =>
  page.evaluate(([i, o]) => {
    const call = window.__fakeBridge.state.pending[i];
    if (o.path) call.resolve(o.path);
    else call.reject(o.error);
  }, [index, outcome]);

const sheet = (page) =>
  page.evaluate(() => ({
    title: $("share-title").textContent,
    steps: ["target", "size", "drop"].filter((s) => !$("share-step-" + s).classList.contains("hidden")),
    back: !$("share-back").classList.contains("hidden"),
    dropTitle: $("share-drop-title").textContent,
    dropNote: $("share-drop-note").textContent,
    zone: ["busy", "ready"].filter((c) => $("share-drop").classList.contains(c)),
    progress: $("share-progress").classList.contains("hidden") ? null : [$("share-progress-fill").style.width, $("share-progress-text").textContent],
  }));

// Presses on the drag zone and moves `distance` pixels with the button held.
async function dragZone(page, distance) {
  const box = await page.locator("#share-drop").boundingBox();
  const x = Math.round(box.x + box.width / 2);
  const y = Math.round(box.y + box.height / 2);
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + distance, y);
  await page.mouse.up();
}

// The toasts that `step` showed, as {text, bad}: each noted as it showed,
// since a toast may be gone again by the time a starved machine looks.
async function toastsOf(page, step) {
  const before = (await loggedToasts(page)).length;
  await step();
  return (await loggedToastKinds(page)).slice(before);
}

test("a Discord share: destination, size chips, preparation with progress, then the drag", { skip }, async () => {
  const { page, context, bridge, errors } = await openSheetPage();
  try {
    await page.evaluate(() => openShareSheet(clips[0]));
    await page.waitForSelector("#share-modal:not(.hidden)");
    assert.deepEqual(await page.evaluate(() => ({
      name: $("share-name").textContent, meta: $("share-meta").textContent, focus: document.activeElement.id,
      targets: [...document.querySelectorAll("#share-targets .share-target")].map((b) => b.textContent),
      thumbHidden: $("share-thumb").classList.contains("hidden"),
    })), { name: "Ace clutch", meta: "9 MB \u00b7 0:20", focus: "share-close", targets: ["Discord", "File", "YouTube", "X", "Reddit"], thumbHidden: true });
    assert.deepEqual(await sheet(page), { title: "Share clip", steps: ["target"], back: false, dropTitle: "", dropNote: "", zone: [], progress: null });
    assert.ok((await bridge.calls("app_icon_for_exe")).some((a) => a.exe === "Discord.exe"));
    for (const [w, h] of [[1280, 800], [820, 600]]) {
      await page.setViewportSize({ width: w, height: h });
      await saveScreenshot(page, `share-target-${w}x${h}`);
    }
    await page.setViewportSize({ width: 1280, height: 800 });

    await page.click('#share-targets [data-target="discord"]');
    assert.deepEqual(await page.$$eval("#share-sizes .chip-btn", (els) => els.map((e) => e.textContent)),
      ["Original", "10 MB fits", "50 MB fits", "500 MB fits"]);
    assert.equal(await page.textContent("#share-size-note"),
      "10 MB on a free server, 50 with Nitro Basic, 500 with Nitro. Original skips re-encoding entirely.");
    const atSize = await sheet(page);
    assert.deepEqual([atSize.title, atSize.steps, atSize.back], ["Share to Discord", ["size"], true]);
    await saveScreenshot(page, "share-size-1280x800");

    await page.click("#share-sizes >> text=10 MB");
    await bridge.waitForCalls("prepare_share");
    assert.deepEqual(await bridge.calls("prepare_share"), [{ path: CLIP.path, targetMb: 10 }]);
    assert.deepEqual(await page.$$eval("#share-sizes .chip-btn.active", (els) => els.map((e) => e.textContent)), ["10 MB fits"]);
    assert.deepEqual(await sheet(page), {
      title: "Share to Discord", steps: ["size", "drop"], back: true, dropTitle: "Preparing your clip",
      dropNote: "Compressing on the GPU \u2014 a few seconds.", zone: ["busy"], progress: ["0%", "Preparing your clip\u2026"],
    });
    const progress = [[42.6, "42.6%", "Preparing your clip \u2014 43%"], [99.4, "99.4%", "Almost there\u2026"], ["abc", "0%", "Preparing your clip \u2014 0%"], [37, "37%", "Preparing your clip \u2014 37%"]];
    for (const [payload, width, text] of progress) {
      assert.equal(await bridge.emit("share-progress", payload), 1);
      assert.deepEqual((await sheet(page)).progress, [width, text], String(payload));
    }
    await saveScreenshot(page, "share-preparing-1280x800");
    assert.deepEqual(await toastsOf(page, () => dragZone(page, 12)), [{ text: "Still preparing \u2014 one moment.", bad: false }]);
    assert.deepEqual(await bridge.calls("start_file_drag"), []);

    await settle(page, 0, { path: "/share/Ace clutch-10MB.mp4" });
    await page.waitForFunction(() => $("share-drop-title").textContent === "Drag & drop");
    assert.deepEqual(await sheet(page), {
      title: "Share to Discord", steps: ["size", "drop"], back: true, dropTitle: "Drag & drop",
      dropNote: "Drag this onto your Discord window to upload it", zone: ["ready"], progress: null,
    });
    for (const [w, h] of [[1280, 800], [820, 600]]) {
      await page.setViewportSize({ width: w, height: h });
      await saveScreenshot(page, `share-ready-${w}x${h}`);
    }
    await dragZone(page, 7);
    assert.deepEqual(await bridge.calls("start_file_drag"), [], "7 px is no drag yet");
    await dragZone(page, 8);
    assert.deepEqual(await bridge.calls("start_file_drag"), [{ paths: ["/share/Ace clutch-10MB.mp4"] }]);
    await page.click("#share-folder");
    assert.deepEqual(await bridge.calls("reveal_clip"), [{ path: "/share/Ace clutch-10MB.mp4" }]);
    await page.click("#share-close");
    assert.equal(await page.isVisible("#share-modal"), false);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test("only the newest preparation changes the zone; a failure offers the clip itself", { skip }, async () => {
  const { page, context, bridge } = await openSheetPage();
  try {
    await page.evaluate(() => openShareSheet(clips[0]));
    await page.click('#share-targets [data-target="file"]');
    await page.click("#share-sizes >> text=50 MB");
    await page.click("#share-sizes >> text=10 MB");
    await bridge.waitForCalls("prepare_share", 2);
    await settle(page, 1, { path: "/share/ten.mp4" });
    await page.waitForFunction(() => $("share-drop-title").textContent === "Drag & drop");
    assert.equal(await page.textContent("#share-drop-note"), "Drag this onto your File window to upload it");
    await settle(page, 0, { path: "/share/fifty.mp4" });
    await dragZone(page, 20);
    assert.deepEqual(await bridge.calls("start_file_drag"), [{ paths: ["/share/ten.mp4"] }]);

    // Closed while preparing; a new sheet never hands over the abandoned copy.
    await page.click("#share-sizes >> text=Original");
    await bridge.waitForCalls("prepare_share", 3);
    assert.equal((await bridge.calls("prepare_share"))[2].targetMb, null);
    await page.keyboard.press("Escape");
    assert.equal(await page.isVisible("#share-modal"), false);
    await page.evaluate(() => openShareSheet(clips[0]));
    await page.click('#share-targets [data-target="discord"]');
    await page.click("#share-sizes >> text=500 MB");
    await bridge.waitForCalls("prepare_share", 4);
    await settle(page, 2, { path: "/share/abandoned.mp4" });
    const failed = await toastsOf(page, async () => {
      await settle(page, 3, { error: "could not compress the clip to 500 MB" });
      await page.waitForFunction(() => $("share-drop-title").textContent === "Could not prepare");
    });
    assert.equal(await page.textContent("#share-drop-note"), "Try Original, or a larger size.");
    assert.deepEqual(failed, [{ text: "could not compress the clip to 500 MB", bad: true }]);
    assert.deepEqual(await page.evaluate(() => ["busy", "ready"].filter((c) => $("share-drop").classList.contains(c))), []);
    await dragZone(page, 20);
    assert.deepEqual((await bridge.calls("start_file_drag")).pop(), { paths: [CLIP.path] });

    // Back returns to the destinations and drops a running preparation's answer.
    await page.click("#share-sizes >> text=50 MB");
    await bridge.waitForCalls("prepare_share", 5);
    await page.click("#share-back");
    assert.deepEqual((await sheet(page)).steps, ["target"]);
    assert.equal(await page.textContent("#share-title"), "Share clip");
    await settle(page, 4, { path: "/share/after-back.mp4" });
    assert.equal(await page.evaluate(() => shareSheet.prepared), null);
  } finally {
    await context.close();
  }
});

test("link and address destinations; a cloud-only clip cannot open the sheet", { skip }, async () => {
  const { page, context, bridge } = await openSheetPage();
  try {
    const refused = await toastsOf(page, () => page.evaluate(() => openShareSheet({ name: "Remote", path: "", localPath: "", remoteKey: "k/Remote.mp4" })));
    assert.deepEqual(refused, [{ text: "This clip only exists in the cloud \u2014 use Copy link.", bad: true }]);
    assert.equal(await page.isVisible("#share-modal"), false);

    await page.evaluate(() => openShareSheet(clips[0]));
    await page.click('#share-targets [data-target="x"]');
    assert.deepEqual(await page.$$eval("#share-sizes .chip-btn", (els) => els.map((e) => e.textContent)), ["Original", "50 MB fits"]);
    await bridge.reject("share_to_target", "Set up S3 upload in Settings first \u2014 a share link needs somewhere to point.");
    const shownBefore = (await loggedToasts(page)).length;
    await page.click("#share-sizes >> text=50 MB");
    // The refusal shows as an error toast.
    await page.waitForFunction((n) => window.__toastLog.slice(n).some((t, i) => window.__toastBad[n + i] &&
      t.includes("Set up S3 upload in Settings first")), shownBefore);
    const call = (await bridge.calls("share_to_target"))[0];
    assert.equal(call.path, CLIP.path);
    assert.match(call.template, /^https:\/\/[^/]+\/intent\/post\?text=\{name\}&url=\{url\}$/);
    assert.deepEqual((await sheet(page)).steps, ["size"]);
    assert.equal(await page.isVisible("#share-modal"), true);
    assert.equal(await page.evaluate(() => [...document.querySelectorAll("#toasts .toast:not(.bad)")].some((t) => /^Opening/.test(t.textContent))), false);

    await page.evaluate(() => window.__fakeBridge.define({ share_to_target: null }));
    await page.click("#share-back");
    await page.click('#share-targets [data-target="reddit"]');
    await page.click("#share-sizes >> text=Original");
    await page.waitForFunction(() => $("share-modal").classList.contains("hidden"));
    assert.match((await bridge.calls("share_to_target"))[1].template, /^https:\/\/[^/]+\/submit\?url=\{url\}&title=\{name\}$/);

    await page.evaluate(() => openShareSheet(clips[0]));
    await page.click('#share-targets [data-target="youtube"]');
    assert.equal(await page.textContent("#share-size-note"), "Opens YouTube Studio; upload the file from your clips folder.");
    await page.click("#share-sizes >> text=Original");
    await page.waitForFunction(() => $("share-modal").classList.contains("hidden"));
    const opened = await bridge.calls("open_url");
    assert.equal(opened.length, 1);
    assert.match(opened[0].url, /^https:\/\/[^{}]+$/);
    assert.equal(await page.evaluate(() => [shareSheet.clip, shareSheet.target].join()), ",");
  } finally {
    await context.close();
  }
});

test("Copy link, More and a clip without a known size", { skip }, async () => {
  const { page, context, bridge } = await openSheetPage({ ...CLIP, size_bytes: 0, meta: null });
  try {
    await context.grantPermissions(["clipboard-read", "clipboard-write"]);
    await page.evaluate(() => openShareSheet(clips[0]));
    assert.equal(await page.textContent("#share-meta"), "0 MB");
    await page.click('#share-targets [data-target="discord"]');
    assert.deepEqual(await page.$$eval("#share-sizes .chip-btn", (els) => els.map((e) => e.textContent)),
      ["Original", "10 MB", "50 MB", "500 MB"]);
    await page.click("#share-copy");
    await waitForLoggedToast(page, "Link copied");
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), "https://bucket.test/clips/0123456789/Ace-clutch.mp4");
    assert.deepEqual(await bridge.calls("upload_clip"), [{ path: CLIP.path }]);
    await page.click("#share-more");
    await page.waitForSelector("#clip-menu:not(.hidden)");
    assert.deepEqual(await bridge.calls("share_options"), [{ path: CLIP.path }]);
  } finally {
    await context.close();
  }
});

test("a clip name is shown as text in the sheet", { skip }, async () => {
  const evil = '<img src=x onerror="window.__hit=1">';
  const { page, context } = await openSheetPage({ ...CLIP, name: evil });
  try {
    await page.evaluate(() => openShareSheet(clips[0]));
    assert.equal(await page.textContent("#share-name"), evil);
    assert.equal(await page.locator("#share-modal img[src=x]").count(), 0);
    assert.equal(await page.evaluate(() => window.__hit), undefined);
  } finally {
    await context.close();
  }
});
