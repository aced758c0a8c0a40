// Settings view: the form over the settings record, its readouts and its
// dirty state. The helpers of single panels, loading the form and saving it
// follow in the next files.
"use strict";

// The Settings view's own state, kept by its files (the form, its panels,
// loading and saving) and by no other part of the page.
const settingsForm = {
  // The form holds edits not yet saved.
  dirty: false,
  // Edits made so far: edits made while a load was under way win over its
  // answer.
  edits: 0,
  // Loads and saves overlap (start-up, every visit, a save): each load takes
  // a ticket, and only the newest ticket may fill the form.
  loadTicket: 0,
  // The id of the chosen clip sound.
  clipSound: "bloom",
};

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

function whisperConfigured() {
  return $("s-whisper-bin").value.trim() !== "" && $("s-whisper-model").value.trim() !== "";
}

// The transcription status line: a given text and state, or the state the
// form's values describe.
function updateTranscriptionStatus(text, kind) {
  const note = $("whisper-setup-note");
  const dot = $("whisper-dot");
  if (text) {
    note.textContent = text;
    dot.dataset.state = kind || "busy";
    return;
  }
  if (!$("s-whisper-enabled").checked) {
    note.textContent = "Off. Turn it on to search what people said in your clips.";
    dot.dataset.state = "off";
  } else if (whisperConfigured()) {
    note.textContent = "Ready. Brivet transcribes clips locally, on demand.";
    dot.dataset.state = "ok";
  } else {
    note.textContent = "Turning this on downloads a ~150 MB model once.";
    dot.dataset.state = "busy";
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
  settingsForm.dirty = true;
  settingsForm.edits += 1;
  const counter = $("settings-dirty");
  counter.textContent = "Unsaved changes";
  counter.classList.add("warn");
  $("save-row").classList.remove("hidden");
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
