// Settings view: the form over the settings record, its readouts and its
// dirty state. Saving, reverting and the helpers of single panels follow in
// the next files.
"use strict";

let savedConfig = null;
let dirty = false;
// Loads and saves overlap (start-up, every visit, a save): each load takes a
// ticket, and only the newest ticket may fill the form. Edits made while a
// load was under way also win over its answer.
let settingsTicket = 0;
let editsSinceLoad = 0;
let currentClipSound = "bloom";

// Every control whose input or change event marks the form dirty.
const dirtyInputs = [
  "s-buffer", "s-buffer-range", "s-fps", "s-qp", "s-qp-range", "s-hotkey", "s-clip-dir", "s-desktop-audio",
  "s-mic", "s-storage-limit", "s-retention-days", "s-retention-uploaded", "s-tray", "s-autostart",
  "s-cloud-enabled", "s-cloud-endpoint", "s-cloud-region", "s-cloud-bucket", "s-cloud-account", "s-cloud-key",
  "s-cloud-secret", "s-cloud-public", "s-cloud-pause", "s-whisper-enabled", "s-whisper-bin", "s-whisper-model",
  "s-whisper-extra", "s-game-hud", "s-games", "s-resolution", "s-name-template", "s-discord-webhook",
];

// Text controls by their key in the plain form values.
const SETTINGS_TEXT_FIELDS = {
  buffer: "s-buffer", hotkey: "s-hotkey", qp: "s-qp", fps: "s-fps", clipDir: "s-clip-dir",
  nameTemplate: "s-name-template", storageLimit: "s-storage-limit", retentionDays: "s-retention-days",
  cloudEndpoint: "s-cloud-endpoint", cloudRegion: "s-cloud-region", cloudBucket: "s-cloud-bucket",
  cloudAccount: "s-cloud-account", cloudKey: "s-cloud-key", cloudSecret: "s-cloud-secret",
  cloudPublic: "s-cloud-public", whisperBin: "s-whisper-bin", whisperModel: "s-whisper-model",
  whisperExtra: "s-whisper-extra", discordWebhook: "s-discord-webhook",
};
const SETTINGS_CHECKBOXES = {
  desktopAudio: "s-desktop-audio", mic: "s-mic", retentionUploaded: "s-retention-uploaded",
  cloudEnabled: "s-cloud-enabled", cloudPause: "s-cloud-pause", whisperEnabled: "s-whisper-enabled",
  gameHud: "s-game-hud", tray: "s-tray", autostart: "s-autostart",
};

async function loadSettings() {
  const ticket = ++settingsTicket;
  const editsAtCall = editsSinceLoad;
  const config = await invoke("get_config");
  if (ticket !== settingsTicket) return;
  // The record is still the base of what the form sends for the keys it
  // does not show; the fields keep what the user typed meanwhile.
  savedConfig = deepCopy(config);
  if (editsSinceLoad !== editsAtCall) return;
  applyConfigToForm(deepCopy(config));
  clearDirty();
}

// Chooses the resolution option for a stored size, adding "{h}p (custom)"
// when the size is not one of the offered ones.
function selectResolution(value, height) {
  const select = $("s-resolution");
  const known = [...select.options].some((o) => o.value === value);
  if (!known) {
    const option = document.createElement("option");
    option.value = value;
    option.textContent = `${height}p (custom)`;
    option.dataset.custom = "true";
    select.append(option);
  }
  select.value = value;
}

function applyConfigToForm(c) {
  c = c || {};
  bufferTarget = Number(c.buffer_secs) || bufferTarget;
  const v = formValuesFromConfig(c);
  for (const [key, id] of Object.entries(SETTINGS_TEXT_FIELDS)) $(id).value = v[key];
  for (const [key, id] of Object.entries(SETTINGS_CHECKBOXES)) $(id).checked = v[key];
  $("s-buffer-range").value = v.buffer;
  $("s-qp-range").value = v.qp;
  selectResolution(v.resolution, c.height);
  setClipSound(v.clipSound);
  audioApps = v.audioApps;
  renderAudioList();
  setConfiguredGames(v.gameApps);
  syncCustomSelects();
  updateReadouts();
}

// The control values as plain data, in the shape formValuesFromConfig gives.
function readFormValues() {
  const v = {};
  for (const [key, id] of Object.entries(SETTINGS_TEXT_FIELDS)) v[key] = $(id).value;
  for (const [key, id] of Object.entries(SETTINGS_CHECKBOXES)) v[key] = $(id).checked;
  // A recording in progress shows held modifiers, never a shortcut.
  if (recordingHotkey) v.hotkey = hotkeyBeforeRecording;
  v.resolution = $("s-resolution").value;
  v.audioApps = audioApps;
  v.gameApps = mergeGames(configuredGames, parseGames($("s-games").value));
  v.clipSound = currentClipSound;
  return v;
}

// The record to save or test, built from the unsaved form.
function formFromConfig() {
  return configFromFormValues(savedConfig, readFormValues());
}

// The game label the next clip would get: the header's, unless it is the desktop.
function headerGameForPreview() {
  const label = ($("cap-game") && $("cap-game").textContent || "").trim();
  return label === "Desktop" ? "" : label;
}

function setReadout(id, text) {
  const el = $(id);
  if (el) el.textContent = text;
}

function updateNamePreview() {
  setReadout("name-preview", `Next clip: ${previewClipName($("s-name-template").value, headerGameForPreview())}`);
}

// A box whose text the save will change is marked, and says what it saves.
function markClamped(id, kind) {
  const box = $(id);
  const clamped = boxIsClamped(box.value, kind);
  box.classList.toggle("clamped", clamped);
  if (clamped) {
    box.setAttribute("aria-invalid", "true");
    box.title = `Saves as ${savedNumber(box.value, kind)}`;
  } else {
    box.removeAttribute("aria-invalid");
    box.removeAttribute("title");
  }
}

function updateReadouts() {
  const fps = readoutFps($("s-fps").value);
  setReadout("buffer-readout", `${savedNumberReadout($("s-buffer").value, "buffer")}s`);
  setReadout("s-buffer-note", bufferRamNote($("s-buffer").value, $("s-fps").value));
  setReadout("fps-readout", `${fps}fps`);
  setReadout("quality-readout", `QP ${savedNumberReadout($("s-qp").value, "qp")}`);
  markClamped("s-buffer", "buffer");
  markClamped("s-fps", "fps");
  markClamped("s-qp", "qp");
  setReadout("cloud-readout", $("s-cloud-enabled").checked ? "On" : "Off");
  setReadout("whisper-readout", $("s-whisper-enabled").checked ? "On" : "Off");
  setReadout("games-readout", $("s-game-hud").checked ? "On" : "Off");
  setReadout("audio-readout", audioTrackText(audioApps.length, $("s-desktop-audio").checked, $("s-mic").checked));
  setReadout("storage-readout", storageReadoutText($("s-storage-limit").value, $("s-retention-days").value));
  updateNamePreview();
  updateTranscriptionStatus();
  for (const chip of document.querySelectorAll("#fps-presets [data-fps]")) {
    chip.classList.toggle("active", Number(chip.dataset.fps) === fps);
  }
}

function markDirty() {
  dirty = true;
  editsSinceLoad += 1;
  const counter = $("settings-dirty");
  counter.textContent = "Unsaved changes";
  counter.classList.add("warn");
  $("save-row").classList.remove("hidden");
}

function clearDirty() {
  dirty = false;
  resetHotkeyNote();
  const counter = $("settings-dirty");
  counter.textContent = "";
  counter.classList.remove("warn");
  $("save-row").classList.add("hidden");
}

// --- Wiring of the plain controls ---

for (const id of dirtyInputs) {
  $(id).addEventListener("input", markDirty);
  $(id).addEventListener("change", markDirty);
}

// A slider and its number box are two views of one value.
for (const [range, box] of [["s-buffer-range", "s-buffer"], ["s-qp-range", "s-qp"]]) {
  $(range).addEventListener("input", () => {
    $(box).value = $(range).value;
    updateReadouts();
  });
  $(box).addEventListener("input", () => {
    $(range).value = $(box).value;
    updateReadouts();
  });
}

for (const id of ["s-fps", "s-storage-limit", "s-retention-days", "s-name-template"]) {
  $(id).addEventListener("input", updateReadouts);
}
for (const id of ["s-desktop-audio", "s-mic", "s-cloud-enabled", "s-game-hud"]) {
  $(id).addEventListener("change", updateReadouts);
}

for (const chip of document.querySelectorAll("#fps-presets [data-fps]")) {
  chip.addEventListener("click", () => {
    $("s-fps").value = chip.dataset.fps;
    updateReadouts();
    markDirty();
  });
}

for (const chip of document.querySelectorAll("#name-presets [data-template]")) {
  chip.addEventListener("click", () => {
    $("s-name-template").value = chip.dataset.template;
    updateReadouts();
    markDirty();
  });
}
