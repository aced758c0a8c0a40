// Settings view: saving, reverting, the leave guard and the transcriber.
"use strict";

// Installs or repairs the local transcriber; answers whether it worked.
async function installWhisper() {
  const button = $("setup-whisper");
  button.disabled = true;
  button.textContent = "Setting up…";
  updateTranscriptionStatus("Downloading the base English model. This takes a minute.", "busy");
  try {
    const answer = (await invoke("install_whisper")) || {};
    $("s-whisper-enabled").checked = true;
    $("s-whisper-bin").value = answer.whisper_bin || "";
    $("s-whisper-model").value = answer.model_path || "";
    $("s-whisper-extra").value = "";
    updateReadouts();
    return true;
  } catch (err) {
    updateTranscriptionStatus("Setup failed. Open Advanced to see where Brivet looked.", "bad");
    toast(err, true);
    return false;
  } finally {
    button.disabled = false;
    button.textContent = "Repair local files";
  }
}

async function ensureWhisperReady() {
  if ($("s-whisper-enabled").checked && !whisperConfigured()) return installWhisper();
  updateTranscriptionStatus();
  return true;
}

async function saveSettings() {
  const button = $("settings-save");
  button.disabled = true;
  try {
    const config = formFromConfig();
    if (config.transcription.enabled && !whisperConfigured()) {
      if (!(await installWhisper())) return;
      config.transcription.whisper_bin = $("s-whisper-bin").value.trim();
      config.transcription.model_path = $("s-whisper-model").value.trim();
    }
    let answer;
    try {
      answer = (await invoke("save_config", { config })) || {};
    } catch (err) {
      toast(err, true);
      return;
    }
    // A load asked before this save answers with the older record.
    settingsForm.loadTicket += 1;
    savedConfig = deepCopy(config);
    bufferTarget = config.buffer_secs;
    clearDirty();
    const needs = Array.isArray(answer.needs_restart) ? answer.needs_restart : [];
    pendingRestart = needs;
    bannerDismissed = "";
    for (const warning of Array.isArray(answer.warnings) ? answer.warnings : []) toast(warning, true);
    toast(saveToastText(needs));
    cloudLoaded = false;
    await pollStatus();
    await refresh();
  } finally {
    button.disabled = false;
  }
}

function revertSettings() {
  if (!savedConfig) return;
  applyConfigToForm(deepCopy(savedConfig));
  clearDirty();
  toast("Reverted to the last saved settings");
}

// Leaving the view by the rail with unsaved edits asks first. The guard sits
// on the rail in the capture phase, ahead of the buttons' own handlers.
async function guardSettingsLeave(event) {
  const button = event.target.closest("[data-view]");
  if (!button || currentView !== "settings" || !settingsForm.dirty || button.dataset.view === "settings") return;
  event.stopPropagation();
  event.preventDefault();
  const ok = await confirmAction({
    title: "Leave settings?",
    body: "You have unsaved changes. Leaving now discards them.",
    confirmLabel: "Discard changes",
  });
  if (ok !== true) return;
  revertSettings();
  switchView(button.dataset.view);
}

// The endpoint box keeps the bare host; a bucket in its path fills an empty
// bucket box.
function tidyEndpoint() {
  const { trimmed, host, bucket } = splitEndpoint($("s-cloud-endpoint").value);
  if (!trimmed) return;
  if (host && host !== trimmed) $("s-cloud-endpoint").value = host;
  if (bucket && !$("s-cloud-bucket").value.trim()) {
    $("s-cloud-bucket").value = bucket;
    toast(`Bucket set to "${bucket}" from the endpoint URL`);
  }
  markDirty();
}

async function testCloud() {
  const button = $("cloud-test");
  const note = $("cloud-test-note");
  button.disabled = true;
  button.textContent = "Testing…";
  note.textContent = "Contacting the bucket…";
  note.className = "note";
  try {
    const message = await invoke("cloud_test", { config: formFromConfig() });
    note.textContent = String(message === null || message === undefined ? "" : message);
    note.className = "note ok";
  } catch (err) {
    note.textContent = String(err);
    note.className = "note bad";
  } finally {
    button.textContent = "Test connection";
    button.disabled = false;
  }
}

async function browseClipFolder() {
  const current = $("s-clip-dir").value || (status && status.clip_dir) || "";
  try {
    const chosen = await invoke("pick_folder", { current: String(current) });
    if (chosen === null || chosen === undefined) return;
    $("s-clip-dir").value = chosen;
    markDirty();
  } catch (err) {
    toast(err, true);
  }
}

$("settings-save").addEventListener("click", saveSettings);
$("settings-reset").addEventListener("click", revertSettings);
$("cloud-test").addEventListener("click", testCloud);
$("s-cloud-endpoint").addEventListener("blur", tidyEndpoint);
$("setup-whisper").addEventListener("click", installWhisper);
$("s-whisper-enabled").addEventListener("change", () => {
  updateReadouts();
  ensureWhisperReady();
});
$("s-clip-dir-browse").addEventListener("click", browseClipFolder);
$("s-clip-dir-default").addEventListener("click", () => {
  $("s-clip-dir").value = "";
  markDirty();
});
for (const link of document.querySelectorAll("#view-settings .linkish[data-url]")) {
  link.addEventListener("click", () => invoke("open_url", { url: link.dataset.url }).catch((err) => toast(err, true)));
}
document.querySelector(".rail").addEventListener("click", guardSettingsLeave, true);

// The header's game label feeds the next clip's name: follow it.
if ($("cap-game")) {
  new MutationObserver(updateNamePreview).observe($("cap-game"), { childList: true, characterData: true, subtree: true });
}
