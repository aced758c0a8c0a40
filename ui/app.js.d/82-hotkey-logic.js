// Shortcut naming from keyboard events: pure rules (no DOM).
// Physical key codes come first, so a held modifier cannot turn the key into
// a dead key or a control character; the key value is the fallback for
// keyboards that report no usable code.
"use strict";

const HOTKEY_MODIFIER_CODES = new Set([
  "ControlLeft", "ControlRight", "ShiftLeft", "ShiftRight",
  "AltLeft", "AltRight", "MetaLeft", "MetaRight",
]);
const HOTKEY_NAMED_KEYS = new Set(["Space", "Insert", "Delete", "Home", "End", "PageUp", "PageDown"]);
const HOTKEY_MODIFIER_ORDER = ["Ctrl", "Shift", "Alt", "Win"];
const FUNCTION_KEY = /^F([1-9]|1[0-9]|2[0-4])$/;

// The key's name in a shortcut, or null when it cannot be one.
function keyNameFromEvent(e) {
  const code = e.code || "";
  if (HOTKEY_MODIFIER_CODES.has(code)) return null;
  let m = /^Key([A-Z])$/.exec(code);
  if (m) return m[1];
  m = /^(?:Digit|Numpad)([0-9])$/.exec(code);
  if (m) return m[1];
  if (FUNCTION_KEY.test(code)) return code;
  if (HOTKEY_NAMED_KEYS.has(code)) return code;

  const key = e.key === undefined || e.key === null ? "" : String(e.key);
  if (["", "Control", "Shift", "Alt", "Meta"].includes(key)) return null;
  if (FUNCTION_KEY.test(key)) return key;
  if (/^[A-Za-z0-9]$/.test(key)) return key.toUpperCase();
  if (HOTKEY_NAMED_KEYS.has(key)) return key;
  if (key === " ") return "Space";
  return null;
}

// The modifier a physical code belongs to, or null.
function modifierName(code) {
  const c = String(code || "");
  if (c.startsWith("Control")) return "Ctrl";
  if (c.startsWith("Shift")) return "Shift";
  if (c.startsWith("Alt")) return "Alt";
  if (c.startsWith("Meta") || c.startsWith("OS")) return "Win";
  return null;
}

// The shortcut text of a key event, modifiers in fixed order, or null.
// `held` is the set of modifier names held down (from their own events).
function hotkeyFromEvent(e, held) {
  const key = keyNameFromEvent(e);
  if (!key) return null;
  const has = (held && typeof held.has === "function") ? (m) => held.has(m) : () => false;
  const flags = { Ctrl: e.ctrlKey, Shift: e.shiftKey, Alt: e.altKey, Win: e.metaKey };
  const parts = HOTKEY_MODIFIER_ORDER.filter((m) => flags[m] || has(m));
  parts.push(key);
  return parts.join("+");
}

// The live display while only modifiers are down: press order, then "+…".
function heldModifiersText(held) {
  return [...held].join("+") + "+\u2026";
}
