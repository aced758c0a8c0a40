// Settings view: records the save shortcut from the keyboard.
"use strict";

// Modifier names held down, in the order they were pressed.
const heldMods = new Set();
// The field's text before recording, put back when the recording is cancelled.
let hotkeyBeforeRecording = "";

const HOTKEY_NOTE_IDLE = "Supports F keys, letters, numbers, Space, Insert, Delete, Home, End, PageUp, PageDown.";

// Once the form is saved, reverted or reloaded, a recorded shortcut has
// nothing left to apply.
function resetHotkeyNote() {
  if (!recordingHotkey) $("s-hotkey-note").textContent = HOTKEY_NOTE_IDLE;
}

function beginHotkeyRecording() {
  if (!recordingHotkey) hotkeyBeforeRecording = $("s-hotkey").value;
  recordingHotkey = true;
  $("s-hotkey-record").textContent = "Press keys";
  $("s-hotkey-note").textContent = "Press the shortcut you want. Escape cancels.";
  $("hotkey-recorder").classList.add("recording");
  $("s-hotkey").focus();
}

function endHotkeyRecording(cancelled) {
  recordingHotkey = false;
  if (cancelled) $("s-hotkey").value = hotkeyBeforeRecording;
  $("s-hotkey-record").textContent = "Record";
  $("s-hotkey-note").textContent = cancelled ? "Recording cancelled." : "Shortcut recorded. Save to apply it.";
  $("hotkey-recorder").classList.remove("recording");
}

function onHotkeyKeyDown(e) {
  const mod = modifierName(e.code);
  if (mod) heldMods.add(mod);
  if (!recordingHotkey) return;
  // Left running when the view was left: stop, and let the key through.
  if (currentView !== "settings") {
    heldMods.clear();
    endHotkeyRecording(true);
    return;
  }
  e.preventDefault();
  e.stopPropagation();
  if (e.code === "Escape") {
    heldMods.clear();
    endHotkeyRecording(true);
    return;
  }
  if (mod) {
    $("s-hotkey").value = heldModifiersText(heldMods);
    return;
  }
  const shortcut = hotkeyFromEvent(e, heldMods);
  if (!shortcut) return;
  $("s-hotkey").value = shortcut;
  heldMods.clear();
  markDirty();
  endHotkeyRecording(false);
}

function onHotkeyKeyUp(e) {
  const mod = modifierName(e.code);
  if (mod) heldMods.delete(mod);
}

// Capture phase on the window: the recorder sees every key before the
// page's own key handlers do, and swallows it while recording.
window.addEventListener("keydown", onHotkeyKeyDown, true);
window.addEventListener("keyup", onHotkeyKeyUp, true);
window.addEventListener("blur", () => heldMods.clear());
$("s-hotkey-record").addEventListener("click", beginHotkeyRecording);
