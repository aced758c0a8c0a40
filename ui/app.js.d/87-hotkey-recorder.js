// Settings view: records the save shortcut from the keyboard.
"use strict";

// The recorder's own state. Other parts only read it: while it records,
// keys go to it and not to the page, and the form saves the shortcut it had
// before.
const hotkeyRecorder = {
  // Listening for a shortcut.
  recording: false,
  // The field's text before recording, put back when the recording is cancelled.
  before: "",
  // Modifier names held down, in the order they were pressed.
  held: new Set(),
};

const HOTKEY_NOTE_IDLE = "Supports F keys, letters, numbers, Space, Insert, Delete, Home, End, PageUp, PageDown.";

// Once the form is saved, reverted or reloaded, a recorded shortcut has
// nothing left to apply.
function resetHotkeyNote() {
  if (!hotkeyRecorder.recording) $("s-hotkey-note").textContent = HOTKEY_NOTE_IDLE;
}

function beginHotkeyRecording() {
  if (!hotkeyRecorder.recording) hotkeyRecorder.before = $("s-hotkey").value;
  hotkeyRecorder.recording = true;
  $("s-hotkey-record").textContent = "Press keys";
  $("s-hotkey-note").textContent = "Press the shortcut you want. Escape cancels.";
  $("hotkey-recorder").classList.add("recording");
  $("s-hotkey").focus();
}

function endHotkeyRecording(cancelled) {
  hotkeyRecorder.recording = false;
  if (cancelled) $("s-hotkey").value = hotkeyRecorder.before;
  $("s-hotkey-record").textContent = "Record";
  $("s-hotkey-note").textContent = cancelled ? "Recording cancelled." : "Shortcut recorded. Save to apply it.";
  $("hotkey-recorder").classList.remove("recording");
}

function onHotkeyKeyDown(e) {
  const mod = modifierName(e.code);
  if (mod) hotkeyRecorder.held.add(mod);
  if (!hotkeyRecorder.recording) return;
  // Left running when the view was left: stop, and let the key through.
  if (currentView !== "settings") {
    hotkeyRecorder.held.clear();
    endHotkeyRecording(true);
    return;
  }
  e.preventDefault();
  e.stopPropagation();
  if (e.code === "Escape") {
    hotkeyRecorder.held.clear();
    endHotkeyRecording(true);
    return;
  }
  if (mod) {
    $("s-hotkey").value = heldModifiersText(hotkeyRecorder.held);
    return;
  }
  const shortcut = hotkeyFromEvent(e, hotkeyRecorder.held);
  if (!shortcut) return;
  $("s-hotkey").value = shortcut;
  hotkeyRecorder.held.clear();
  markDirty();
  endHotkeyRecording(false);
}

function onHotkeyKeyUp(e) {
  const mod = modifierName(e.code);
  if (mod) hotkeyRecorder.held.delete(mod);
}

// Capture phase on the window: the recorder sees every key before the
// page's own key handlers do, and swallows it while recording.
window.addEventListener("keydown", onHotkeyKeyDown, true);
window.addEventListener("keyup", onHotkeyKeyUp, true);
window.addEventListener("blur", () => hotkeyRecorder.held.clear());
$("s-hotkey-record").addEventListener("click", beginHotkeyRecording);

// What earlier parts reach through their hooks.
provideHook("beginHotkeyRecording", (...args) => beginHotkeyRecording(...args));
provideHook("hotkeyRecording", () => hotkeyRecorder.recording);
