"use strict";
// The editor opened the way a user opens it: the library card's menu, Edit.
const test = require("node:test");
const assert = require("node:assert/strict");
const { openPage, usePagesHarness } = require("../support/browser");
const { waitForLanes } = require("./editor-support");

const harness = usePagesHarness(test);
const { skip } = harness;

test("Edit in a clip card's menu opens the editor on that clip", { skip }, async () => {
  const { page, bridge, errors, context } = await openPage(harness.browser, harness.server.url + "index.html", {
    fake: { setup: (fake) => { fake.state.clips = [fake.state.editorClip]; } },
  });
  try {
    await page.click('[aria-label="Actions for round"]');
    await page.click('[role="menuitem"]:has-text("Edit")');
    await waitForLanes(page);
    assert.equal(await page.textContent("#ed-name"), "round");
    assert.deepEqual(await bridge.calls("prepare_edit"), [{ path: "/editor/clips/round.mp4" }]);
    assert.deepEqual(await page.$$eval("#ed-lanes .ed-lane", (n) => n.map((l) => l.dataset.src)), ["Desktop", "Mic"]);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
