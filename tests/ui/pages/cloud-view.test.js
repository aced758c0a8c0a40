"use strict";
// The Cloud clips view in Chromium against the fake bridge: its states, the
// merge with local clips, delete and download, links and the share menu.
const test = require("node:test");
const assert = require("node:assert/strict");
const { openPage, saveScreenshot, usePagesHarness } = require("../support/browser");

const harness = usePagesHarness(test);
const { skip } = harness;

const NOW = Math.floor(Date.now() / 1000);
const ORIGIN = "https://bucket.test/clips/";
const user = () => ({ favorite: false, tags: [], notes: "", game: "", transcript: "", albums: [] });
const object = (key, size, age) => ({
  key, name: key.split("/")[1].replace(/\.mp4$/, ""), size_bytes: size, modified: NOW - age, url: ORIGIN + key,
});
const BUCKET = [
  object("1111111111/Boss-fight.mp4", 120e6, 100),
  object("2222222222/Ace-clutch--1.mp4", 40e6, 200),
  object("3333333333/Only-remote.mp4", 12e6, 300),
];
const LOCAL = [
  // Uploaded from here: its marker names the first object.
  { path: "/clips/Boss fight.mp4", name: "Boss fight", size_bytes: 120e6, modified: NOW - 100, thumbnail: "/library/thumb-a.jpg",
    meta: { duration_secs: 42, tracks: ["Mix", "Desktop"] }, uploaded_url: ORIGIN + "1111111111/Boss-fight.mp4", user: user() },
  // The same file, no marker: same name as uploaded, same size.
  { path: "/clips/Ace clutch #1.mp4", name: "Ace clutch #1", size_bytes: 40e6, modified: NOW - 200, thumbnail: null,
    meta: { duration_secs: 20, tracks: ["Mix", "Desktop"] }, uploaded_url: null, user: user() },
];

// A page with cloud storage on (or off), the bucket and the local clips above.
async function openCloud(options = {}) {
  const { enabled = true, bucket = BUCKET, local = LOCAL, width, height } = options;
  const opened = await openPage(harness.browser, harness.server.url + "index.html", {
    width,
    height,
    fake: {
      setup: (fake, arg) => {
        fake.state.status = { ...fake.state.status, cloud_enabled: arg.enabled };
        fake.state.bucket = arg.bucket;
        fake.state.clips = arg.local;
      },
      arg: { enabled, bucket, local },
    },
  });
  const { page } = opened;
  await page.waitForFunction((n) => status !== null && clips.length === n, local.length);
  await page.click('.rail [data-view="cloud"]');
  return opened;
}

test("without cloud storage the view says so and never lists the bucket", { skip }, async () => {
  for (const [width, height] of [[1280, 800], [820, 600]]) {
    const { page, context, bridge, errors } = await openCloud({ enabled: false, width, height });
    try {
      await page.waitForSelector("#cloud-empty:not(.hidden)");
      assert.deepEqual(await page.evaluate(() => ({
        title: $("cloud-empty-title").textContent, note: $("cloud-empty-note").textContent,
        action: !$("cloud-empty-action").classList.contains("hidden"), count: $("cloud-count").textContent,
        cards: $("cloud-grid").children.length,
      })), {
        title: "No cloud storage yet", note: "Add S3 or R2 credentials in Settings and uploaded clips show up here.",
        action: true, count: "", cards: 0,
      });
      assert.deepEqual(await bridge.calls("cloud_list"), []);
      await saveScreenshot(page, `cloud-not-configured-${width}x${height}`);
      await page.click("#cloud-empty-action");
      assert.equal(await page.evaluate(() => currentView), "settings");
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  }
});

test("a bucket error shows its text as text, and the next visit tries again", { skip }, async () => {
  const unreachable = "listing failed: request to 127.0.0.1 failed: Failed to connect to 127.0.0.1 port 44215 after 0 ms: "
    + "Couldn't connect to server";
  const cases = [
    // message, note, whole text behind Details (null: no Details)
    ['listing rejected (403). <b id="bold">Access</b> key, secret, or bucket permissions are wrong.',
      'listing rejected (403). <b id="bold">Access</b> key, secret, or bucket permissions are wrong.', null],
    [unreachable, "Could not reach the server. Check your connection and the address in Settings.", unreachable],
  ];
  const { page, context, bridge } = await openCloud({ bucket: [] });
  try {
    for (const [message, note, details] of cases) {
      await bridge.reject("cloud_list", message);
      await page.click("#cloud-refresh");
      await page.waitForFunction((n) => $("cloud-empty-title").textContent === "Could not read the bucket"
        && $("cloud-empty-note").textContent === n, note);
      assert.equal(await page.locator("#bold").count(), 0);
      assert.equal(await page.isVisible("#cloud-empty-action"), true);
      assert.equal(await page.textContent("#cloud-count"), "");
      assert.equal(await page.isVisible("#cloud-empty-details"), details !== null, message);
      if (details === null) continue;
      assert.equal(await page.isVisible("#cloud-empty-details .toast-details"), false);
      await page.click("#cloud-empty-details .toast-btn >> text=Details");
      assert.equal(await page.textContent("#cloud-empty-details .toast-details"), details);
      assert.equal(await page.isVisible("#cloud-empty-details .toast-details"), true);
    }
    for (const [w, h] of [[1280, 800], [820, 600]]) {
      await page.setViewportSize({ width: w, height: h });
      await saveScreenshot(page, `cloud-error-${w}x${h}`);
    }
    await page.evaluate(() => window.__fakeBridge.define({ cloud_list: [] }));
    await page.click('.rail [data-view="library"]');
    await page.click('.rail [data-view="cloud"]');
    await page.waitForFunction(() => $("cloud-empty-title").textContent === "Bucket is empty");
    assert.equal(await page.textContent("#cloud-empty-note"),
      "Clips upload in the background once capture saves them. Or press Upload on a clip.");
    assert.equal(await page.isVisible("#cloud-empty-action"), false);
  } finally {
    await context.close();
  }
});

test("the list is merged with local clips, filtered by the search box and kept until stale", { skip }, async () => {
  const { page, context, bridge, errors } = await openCloud();
  try {
    await page.waitForFunction(() => $("cloud-grid").children.length === 3);
    assert.equal(await page.textContent("#cloud-count"), "3 of 3");
    assert.equal(await page.textContent("#cloud-note"), "172 MB stored. Clips you also have on this PC are marked.");
    const merged = await page.evaluate(() => libraryState.lastRendered.map((c) => [c.name, c.remoteKey, c.localPath, c.path, c.uploaded_url]));
    assert.deepEqual(merged, [
      ["Boss fight", BUCKET[0].key, "/clips/Boss fight.mp4", "/clips/Boss fight.mp4", BUCKET[0].url],
      ["Ace clutch #1", BUCKET[1].key, "/clips/Ace clutch #1.mp4", "/clips/Ace clutch #1.mp4", BUCKET[1].url],
      ["Only-remote", BUCKET[2].key, "", "", BUCKET[2].url],
    ]);
    // a card of a local recording reads and looks like the library's card
    assert.deepEqual(await page.$$eval("#cloud-grid .card", (cards) => cards.map((card) => [
      card.querySelector(".card-name").textContent,
      card.querySelector("img.thumb-img") ? "picture" : card.querySelector(".missing-text").textContent,
    ])), [["Boss fight", "picture"], ["Ace clutch #1", "in the cloud"], ["Only-remote", "in the cloud"]]);
    assert.deepEqual(await page.$$eval("#cloud-grid .cloud.remote", (els) => els.map((e) => e.textContent)),
      ["in cloud", "in cloud", "cloud only"]);
    for (const [w, h] of [[1280, 800], [820, 600]]) {
      await page.setViewportSize({ width: w, height: h });
      await saveScreenshot(page, `cloud-list-${w}x${h}`);
    }
    await page.fill("#search", "  REMOTE ");
    await page.waitForFunction(() => $("cloud-count").textContent === "1 of 3");
    await page.fill("#search", "no such clip");
    await page.waitForFunction(() => $("cloud-count").textContent === "0 of 3");
    assert.equal(await page.evaluate(() => [$("cloud-grid").children.length, $("cloud-empty").classList.contains("hidden")].join()), "0,true");
    await page.fill("#search", "");
    // A second visit while the list is current does not list again; Refresh does.
    await page.click('.rail [data-view="library"]');
    await page.click('.rail [data-view="cloud"]');
    assert.equal((await bridge.calls("cloud_list")).length, 1);
    await page.click("#cloud-refresh");
    await bridge.waitForCalls("cloud_list", 2);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test("deleting removes the card at once; downloading reloads both lists", { skip }, async () => {
  const { page, context, bridge } = await openCloud();
  try {
    await page.waitForFunction(() => $("cloud-grid").children.length === 3);
    // A cloud-only object: the dialog says it is the only copy.
    await page.evaluate(() => { deleteFromCloud(libraryState.lastRendered[2]); });
    await page.waitForSelector("#confirm:not(.hidden)");
    assert.deepEqual(await page.evaluate(() => [$("confirm-title").textContent, $("confirm-body").textContent, $("confirm-yes").textContent]), [
      "Delete \u201cOnly-remote\u201d from the cloud?",
      "The share link stops working, and this is the only copy. This cannot be undone.",
      "Delete from cloud",
    ]);
    await page.click("#confirm-no");
    assert.deepEqual(await bridge.calls("cloud_delete"), []);
    // One with a local copy.
    await page.evaluate(() => { deleteFromCloud(libraryState.lastRendered[0]); });
    await page.waitForSelector("#confirm:not(.hidden)");
    assert.equal(await page.textContent("#confirm-body"), "The share link stops working. Your local copy is untouched.");
    await page.click("#confirm-yes");
    await page.waitForFunction(() => $("cloud-grid").children.length === 2);
    assert.deepEqual(await bridge.calls("cloud_delete"), [{ key: BUCKET[0].key }]);
    assert.equal(await page.textContent("#cloud-count"), "2 of 2");
    assert.equal(await page.textContent("#cloud-note"), "52 MB stored. Clips you also have on this PC are marked.");
    assert.equal((await bridge.calls("cloud_list")).length, 1, "no reload after a delete");
    await page.waitForFunction(() => [...document.querySelectorAll("#toasts .toast-text")].some((t) => t.textContent === "Deleted from the bucket"));

    await page.evaluate(() => { downloadFromCloud(libraryState.lastRendered[1]); });
    await page.waitForFunction(() => [...document.querySelectorAll("#toasts .toast-text")].some((t) => t.textContent === "Only-remote is now in your library"));
    await bridge.waitForCalls("cloud_list", 2);
    await page.waitForFunction(() => libraryState.lastRendered.length === 2 && libraryState.lastRendered[1].localPath === "/clips/Only-remote.mp4");
    assert.deepEqual(await bridge.calls("cloud_download"), [{ key: BUCKET[2].key }]);
    assert.equal((await bridge.calls("list_clips")).length, 2);
    assert.deepEqual(await page.$$eval("#cloud-grid .cloud.remote", (els) => els.map((e) => e.textContent)), ["in cloud", "in cloud"]);
    assert.equal(await page.evaluate(() => [...document.querySelectorAll("#toasts .toast-text")].some((t) => /^Downloading/.test(t.textContent))), false);
  } finally {
    await context.close();
  }
});

test("links: the share page when the service answers, else the bucket address, else an upload", { skip }, async () => {
  const { page, context, bridge } = await openCloud();
  try {
    await context.grantPermissions(["clipboard-read", "clipboard-write"]);
    await page.waitForFunction(() => $("cloud-grid").children.length === 3);
    const copied = () => page.evaluate(() => navigator.clipboard.readText());
    // Cloud-only: no path, the service refuses, the object's address is copied.
    await page.evaluate(() => copyShareLink(libraryState.lastRendered[2]));
    assert.equal(await copied(), BUCKET[2].url);
    assert.deepEqual((await bridge.calls("share_link")).pop(), { path: "" });
    // The service answers: its page is copied and kept on the clip.
    await page.evaluate(() => window.__fakeBridge.define({ share_link: "https://share.test/c/abc" }));
    assert.equal(await page.evaluate(() => shareLinkFor(clips[0], clips[0].path).then((l) => [l, clips[0].share_url].join())),
      "https://share.test/c/abc,https://share.test/c/abc");
    // A local clip without an upload: uploaded on demand, the list marked stale.
    await page.evaluate(() => window.__fakeBridge.reject("share_link", "share registry returned 500"));
    const link = await page.evaluate(() => shareLinkFor(clips[1], clips[1].path).then((l) => [l, clips[1].uploaded_url, cloudLoaded]));
    assert.deepEqual(link, [ORIGIN + "0123456789/Ace-clutch--1.mp4", ORIGIN + "0123456789/Ace-clutch--1.mp4", false]);
    assert.deepEqual((await bridge.calls("upload_clip")).pop(), { path: "/clips/Ace clutch #1.mp4" });
    // A failed upload: its message, no link.
    await page.evaluate(() => window.__fakeBridge.reject("upload_clip", "cloud upload is not configured"));
    await page.evaluate(() => { clips[1].uploaded_url = null; return copyShareLink(clips[1]); });
    await page.waitForFunction(() => [...document.querySelectorAll("#toasts .toast.bad .toast-text")].map((t) => t.textContent).join("|") ===
      "cloud upload is not configured|Could not make a link for this clip");
    // Open in browser: a freshly signed address for a cloud card.
    await page.evaluate(() => openInBrowser(libraryState.lastRendered[2]));
    assert.deepEqual((await bridge.calls("open_url")).pop(), { url: BUCKET[2].url + "?X-Amz-Signature=fake" });
  } finally {
    await context.close();
  }
});

test("the share menu follows share_options and runs its actions", { skip }, async () => {
  const { page, context, bridge } = await openCloud();
  try {
    const menu = () => page.$$eval("#clip-menu > *", (els) => els.map((e) =>
      (e.classList.contains("menu-sep") ? "—" : (e.disabled ? "(off) " : "") + e.textContent)));
    await page.evaluate(() => { window.__fakeBridge.state.shareOptions = { uploaded: false, cloud_enabled: false, discord_ready: true,
      discord_direct: false, size_bytes: 12e6, targets: [{ name: "Mastodon", url: "https://m.test/share?text={name}&u={url}" }] }; });
    await page.evaluate(() => openShareMenu(clips[1], $("cloud-refresh")));
    await page.waitForSelector("#clip-menu:not(.hidden)");
    assert.deepEqual(await menu(), ["Send to Discord (12 MB \u2014 posts a link)", "(off) Upload and copy link", "—",
      "(off) Share to Mastodon", "—", "Show in folder"]);
    assert.deepEqual(await bridge.calls("share_options"), [{ path: "/clips/Ace clutch #1.mp4" }]);
    await page.click("#clip-menu >> text=Send to Discord (12 MB \u2014 posts a link)");
    await page.waitForFunction(() => [...document.querySelectorAll("#toasts .toast-text")].some((t) => t.textContent === "Posted to Discord"));
    assert.deepEqual(await bridge.calls("share_discord"), [{ path: "/clips/Ace clutch #1.mp4", message: "" }]);
    await bridge.waitForCalls("list_clips", 2);

    await page.evaluate(() => { window.__fakeBridge.state.shareOptions = { uploaded: true, cloud_enabled: false, discord_ready: true,
      discord_direct: true, size_bytes: 9e6, targets: [{ name: "Mastodon", url: "https://m.test/share?u={url}" }] }; });
    await page.evaluate(() => openShareMenu(clips[0], $("cloud-refresh")));
    await page.waitForSelector("#clip-menu:not(.hidden)");
    assert.deepEqual(await menu(), ["Send to Discord (uploads the file)", "Copy link", "Open link in browser", "—",
      "Share to Mastodon", "—", "Show in folder"]);
    await page.click("#clip-menu >> text=Share to Mastodon");
    await bridge.waitForCalls("share_to_target");
    assert.deepEqual(await bridge.calls("share_to_target"), [{ path: "/clips/Boss fight.mp4", template: "https://m.test/share?u={url}" }]);

    // A cloud-only clip is already a link.
    await page.evaluate(() => openShareMenu(libraryState.lastRendered[2], $("cloud-refresh")));
    assert.deepEqual(await menu(), ["Copy link", "Open in browser"]);
    // A rejected share_options: its message and no menu.
    await page.keyboard.press("Escape");
    await bridge.reject("share_options", "could not read settings");
    await page.evaluate(() => openShareMenu(clips[0], $("cloud-refresh")));
    await page.waitForFunction(() => [...document.querySelectorAll("#toasts .toast.bad .toast-text")].some((t) => t.textContent === "could not read settings"));
    assert.equal(await page.isVisible("#clip-menu"), false);
  } finally {
    await context.close();
  }
});

test("object names from the bucket are shown as text, never as markup", { skip }, async () => {
  const evil = '<img src=x onerror="window.__hit=1">';
  const bucket = [{ key: "4444444444/x.mp4", name: evil, size_bytes: 1e6, modified: NOW, url: ORIGIN + "4444444444/x.mp4" }];
  const { page, context } = await openCloud({ bucket, local: [] });
  try {
    await page.waitForFunction(() => $("cloud-grid").children.length === 1);
    assert.equal(await page.locator("#cloud-grid img[src=x]").count(), 0);
    assert.ok((await page.textContent("#cloud-grid")).includes(evil));
    await page.evaluate(() => { deleteFromCloud(libraryState.lastRendered[0]); });
    await page.waitForSelector("#confirm:not(.hidden)");
    assert.equal(await page.textContent("#confirm-title"), `Delete \u201c${evil}\u201d from the cloud?`);
    assert.equal(await page.evaluate(() => window.__hit), undefined);
  } finally {
    await context.close();
  }
});
