"use strict";
// The connection test of the Settings view against the real program and
// the SigV4-checking S3 peer: the unsaved values are tested, a wrong secret
// gets the store's refusal, and a saved secret comes back only as the mask.
const test = require("node:test");
const assert = require("node:assert/strict");
const { saveScreenshot } = require("../support/browser");
const { readToml, saveForm, useSettingsSession } = require("./settings-real-helpers");

const session = useSettingsSession(test, { store: true });

test("the connection test reaches the S3 peer with the unsaved values; a wrong secret is refused", { skip: session.skip }, async () => {
  const { page, context } = await session.openSettings();
  try {
    const host = `127.0.0.1:${session.storePort}`;
    await page.fill("#s-cloud-endpoint", `https://${host}`);
    await page.fill("#s-cloud-bucket", "clips");
    await page.fill("#s-cloud-key", "S3RVER");
    await page.fill("#s-cloud-secret", "wrong-secret");
    await page.click("#cloud-test");
    await page.waitForFunction(() => document.getElementById("cloud-test-note").classList.contains("bad"), null, { timeout: 30000 });
    assert.equal(await page.textContent("#cloud-test-note"),
      "connection rejected (403). Access key, secret, or bucket permissions are wrong.");

    await page.fill("#s-cloud-secret", "S3RVER");
    await page.click("#cloud-test");
    await page.waitForFunction(() => document.getElementById("cloud-test-note").classList.contains("ok"), null, { timeout: 30000 });
    assert.equal(await page.textContent("#cloud-test-note"), `Connected to clips on ${host}`);
    await page.evaluate(() => document.getElementById("set-cloud-title").scrollIntoView());
    await saveScreenshot(page, "settings-real-cloud-1280x800");

    // saved, the secret comes back only as the mask, and the mask still tests
    await saveForm(page);
    await page.click('.rail [data-view="settings"]');
    await page.waitForFunction(() => document.getElementById("s-cloud-secret").value === "\u2022".repeat(8));
    await page.click("#cloud-test");
    await page.waitForFunction(() => document.getElementById("cloud-test").textContent === "Test connection"
      && document.getElementById("cloud-test-note").textContent.startsWith("Connected"), null, { timeout: 30000 });
    assert.equal(await page.textContent("#cloud-test-note"), `Connected to clips on ${host}`);
    assert.match(readToml(session.settingsFile()).cloud.secret_access_key, /^"dpapi:[0-9a-f]+"$/);
  } finally {
    await context.close();
  }
});
