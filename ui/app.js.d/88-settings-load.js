// Settings view: filling the form from a settings record, and reading the
// record back out of it.

async function loadSettings() {
  const ticket = ++settingsForm.loadTicket;
  const editsAtCall = settingsForm.edits;
  const config = await invoke("get_config");
  if (ticket !== settingsForm.loadTicket) return;
  // The record is still the base of what the form sends for the keys it
  // does not show; the fields keep what the user typed meanwhile.
  savedConfig = deepCopy(config);
  if (settingsForm.edits !== editsAtCall) return;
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
  if (hotkeyRecorder.recording) v.hotkey = hotkeyRecorder.before;
  v.resolution = $("s-resolution").value;
  v.audioApps = audioApps;
  v.gameApps = mergeGames(configuredGames, parseGames($("s-games").value));
  v.clipSound = settingsForm.clipSound;
  return v;
}

// The record to save or test, built from the unsaved form.
function formFromConfig() {
  return configFromFormValues(savedConfig, readFormValues());
}

function clearDirty() {
  settingsForm.dirty = false;
  resetHotkeyNote();
  const counter = $("settings-dirty");
  counter.textContent = "";
  counter.classList.remove("warn");
  $("save-row").classList.add("hidden");
}

// What earlier parts reach through its hook.
provideHook("loadSettings", (...args) => loadSettings(...args));
