"use strict";
// Naming shortcuts from key events: codes first, the key value as fallback,
// modifiers in fixed order whether flagged or held.
const test = require("node:test");
const assert = require("node:assert/strict");
const { loadPure } = require("../support/load_pure.js");

const ctx = loadPure(["app.js.d/82-hotkey-logic.js"]);
const ev = (code, key, flags = {}) => ({ code, key, ctrlKey: false, shiftKey: false, altKey: false, metaKey: false, ...flags });

test("keyNameFromEvent: physical codes, then the key value", () => {
  const cases = [
    [ev("ControlLeft", "Control"), null],
    [ev("ShiftRight", "Shift"), null],
    [ev("AltLeft", "Alt"), null],
    [ev("MetaRight", "Meta"), null],
    [ev("KeyC", "\u00e7"), "C"],          // Alt+C arriving as another character
    [ev("KeyQ", "a"), "Q"],                // the physical key wins over the layout
    [ev("Digit4", "$"), "4"],
    [ev("Numpad7", "Home"), "7"],
    [ev("F9", "F9"), "F9"],
    [ev("F24", "F24"), "F24"],
    [ev("Space", " "), "Space"],
    [ev("PageDown", "PageDown"), "PageDown"],
    [ev("Insert", "Insert"), "Insert"],
    [ev("Tab", "Tab"), null],
    [ev("Enter", "Enter"), null],
    [ev("Comma", ","), null],
    [ev("Escape", "Escape"), null],
    [ev("NumpadAdd", "+"), null],
    // no usable code: the key value decides
    ["", "F12", "F12"],
    ["", "x", "X"],
    ["", "7", "7"],
    ["", " ", "Space"],
    ["", "End", "End"],
    ["", "Control", null],
    ["", "Dead", null],
    ["", "F25", null],
    ["", "\u00e9", null],
    ["", "", null],
  ].map((c) => (c.length === 3 ? [ev(c[0], c[1]), c[2]] : c));
  for (const [event, expected] of cases) {
    assert.equal(ctx.keyNameFromEvent(event), expected, `${event.code}/${JSON.stringify(event.key)}`);
  }
});

test("modifierName by code prefix", () => {
  const cases = [["ControlRight", "Ctrl"], ["ShiftLeft", "Shift"], ["AltRight", "Alt"], ["MetaLeft", "Win"],
    ["OSLeft", "Win"], ["KeyA", null], ["", null]];
  for (const [code, expected] of cases) assert.equal(ctx.modifierName(code), expected, code);
});

test("hotkeyFromEvent: fixed order, flags or held modifiers", () => {
  const cases = [
    [ev("F9", "F9", { ctrlKey: true, shiftKey: true }), [], "Ctrl+Shift+F9"],
    [ev("F9", "F9"), ["Shift", "Ctrl"], "Ctrl+Shift+F9"],
    [ev("KeyC", "c", { altKey: true }), [], "Alt+C"],
    [ev("Numpad7", "7"), ["Alt"], "Alt+7"],
    [ev("F9", "F9"), [], "F9"],
    [ev("KeyS", "s", { metaKey: true, altKey: true, shiftKey: true, ctrlKey: true }), [], "Ctrl+Shift+Alt+Win+S"],
    [ev("Tab", "Tab", { ctrlKey: true }), ["Ctrl"], null],
  ];
  for (const [event, held, expected] of cases) {
    assert.equal(ctx.hotkeyFromEvent(event, new Set(held)), expected, `${event.code} held ${held}`);
  }
});

test("the live display keeps press order and never reads as a shortcut", () => {
  assert.equal(ctx.heldModifiersText(new Set(["Shift", "Ctrl"])), "Shift+Ctrl+\u2026");
  assert.equal(ctx.heldModifiersText(new Set(["Alt"])), "Alt+\u2026");
});
