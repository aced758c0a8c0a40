"use strict";
// Dragging clips out of the window: the 8 px threshold with only the
// primary button held, which paths go, and the click that follows a drag.
const test = require("node:test");
const assert = require("node:assert/strict");
const { libraryHarness, waitForToast } = require("./library-helpers");

const h = libraryHarness(test);
const opts = { skip: h.skip };

// Plays are counted instead of opening the player.
function stubPlayer(page) {
  return page.evaluate(() => {
    window.__played = [];
    window.openPlayer = (clip) => window.__played.push(clip.name);
  });
}

// Presses on a card's body, moves by (dx, dy) in one step, releases.
async function dragCard(page, index, dx, dy) {
  const box = await page.$eval(`#grid .card:nth-child(${index}) .card-body`, (el) => {
    el.scrollIntoView({ block: "center" });
    return el.getBoundingClientRect().toJSON();
  });
  const x = box.left + 30;
  const y = box.top + 20;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + dx, y + dy);
  await page.mouse.up();
}

test("7 px does nothing, 8 px hands the drag to the system", opts, async () => {
  const { page, context, bridge } = await h.open();
  try {
    await stubPlayer(page);
    const cases = [
      [7, 0, 0],
      [0, -7, 0],
      [5, 6, 0], // 7.8 px on the diagonal
      [8, 0, 1],
      [6, 6, 2], // 8.5 px
    ];
    for (const [dx, dy, drags] of cases) {
      await dragCard(page, 2, dx, dy);
      assert.equal((await bridge.calls("start_file_drag")).length, drags, `${dx},${dy}`);
      await page.waitForFunction(() => !document.querySelector("#grid .card.dragging"), null, { timeout: 5000 });
    }
    assert.deepEqual((await bridge.calls("start_file_drag"))[0], { paths: ["/clips/Desktop replay.mp4"] });
  } finally {
    await context.close();
  }
});

test("a drag with another button held, or from the card's controls, starts nothing", opts, async () => {
  const { page, context, bridge } = await h.open();
  try {
    await stubPlayer(page);
    const box = await page.$eval("#grid .card:nth-child(2) .card-body", (el) => el.getBoundingClientRect().toJSON());
    await page.mouse.move(box.left + 30, box.top + 20);
    await page.mouse.down({ button: "right" });
    await page.mouse.move(box.left + 60, box.top + 40);
    await page.mouse.up({ button: "right" });
    await page.keyboard.press("Escape");
    const pick = await page.$eval("#grid .card:nth-child(2) .more-btn", (el) => el.getBoundingClientRect().toJSON());
    await page.mouse.move(pick.left + 5, pick.top + 5);
    await page.mouse.down();
    await page.mouse.move(pick.left + 40, pick.top + 40);
    await page.mouse.up();
    assert.deepEqual(await bridge.calls("start_file_drag"), []);
  } finally {
    await context.close();
  }
});

test("a selected card drags the whole selection in grid order; an unselected one drags alone", opts, async () => {
  const { page, context, bridge } = await h.open();
  try {
    await page.click("#grid .card:nth-child(4) .pick");
    await page.click("#grid .card:nth-child(1) .pick");
    await dragCard(page, 4, 20, 0);
    assert.deepEqual((await bridge.waitForCalls("start_file_drag"))[0], { paths: ["/clips/Roblox clutch.mp4", "/clips/Another take.mp4"] });
    await page.waitForFunction(() => !document.querySelector("#grid .card.dragging"), null, { timeout: 5000 });
    await dragCard(page, 2, 20, 0);
    assert.deepEqual((await bridge.waitForCalls("start_file_drag", 2))[1], { paths: ["/clips/Desktop replay.mp4"] });
  } finally {
    await context.close();
  }
});

test("the click that ends a drag neither plays nor selects; a refused drag says why", opts, async () => {
  const setup = (fake) => fake.define({ start_file_drag: ({ paths }) => { throw `${paths[0]} no longer exists`; } });
  const { page, context } = await h.open({ setup });
  try {
    await stubPlayer(page);
    // The press, the move, the release and its click in one go: the click
    // lands well inside the 600 ms after the drag began.
    const during = await page.evaluate(() => {
      const body = document.querySelector("#grid .card:nth-child(3) .card-body");
      const r = body.getBoundingClientRect();
      const at = (type, dy, buttons) => body.dispatchEvent(new PointerEvent(type, {
        bubbles: true, cancelable: true, button: 0, buttons, clientX: r.left + 20, clientY: r.top + 10 + dy, pointerId: 1, isPrimary: true,
      }));
      at("pointerdown", 0, 1);
      at("pointermove", 12, 1);
      at("pointerup", 12, 0);
      body.click();
      return {
        dragging: body.closest(".card").classList.contains("dragging"),
        played: [...window.__played],
        selecting: document.body.classList.contains("selecting"),
      };
    });
    assert.deepEqual(during, { dragging: true, played: [], selecting: false });
    await waitForToast(page, "/clips/Valorant ace.mp4 no longer exists");
    await page.waitForFunction(() => !document.querySelector("#grid .card.dragging"), null, { timeout: 5000 });
    await page.click("#grid .card:nth-child(3) .card-body");
    assert.deepEqual(await page.evaluate(() => window.__played), ["Valorant ace"], "after 600 ms a click plays again");
  } finally {
    await context.close();
  }
});
