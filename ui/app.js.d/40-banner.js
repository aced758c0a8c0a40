// The standing banner: the most important condition that lasts.

// The banner's own state: what its action button does while it shows.
const bannerShown = { action: null };

// Which banner state holds now, or null.
function bannerState() {
  if (status && !status.hotkey_ok) {
    return {
      id: `hotkey:${status.hotkey}`,
      kind: "bad",
      text: status.hotkey_error || `${status.hotkey} could not be registered.`,
      label: "Change shortcut",
      action: openHotkeyRecorder,
    };
  }
  if (pendingRestart.length) {
    const verb = pendingRestart.length >= 2 ? "take" : "takes";
    return {
      id: `restart:${pendingRestart.join(",")}`,
      kind: "warn",
      text: `Saved. ${pendingRestart.join(", ")} ${verb} effect after a restart.`,
      label: "Restart Brivet",
      action: () => invoke("restart_app").catch(() => {}),
    };
  }
  return null;
}

function updateBanner() {
  const banner = $("banner");
  const state = bannerState();
  if (!state || state.id === bannerDismissed) {
    setClass(banner, "hidden", true);
    bannerShown.action = null;
    return;
  }
  setAttr(banner, "data-kind", state.kind);
  setAttr(banner, "data-id", state.id);
  setText("banner-text", state.text);
  setText("banner-action", state.label);
  bannerShown.action = state.action;
  setClass(banner, "hidden", false);
}

// Shows Settings and, a moment later, starts the shortcut recorder.
function openHotkeyRecorder() {
  switchView("settings");
  setTimeout(() => {
    hooks.beginHotkeyRecording();
  }, 60);
}

$("banner-action").addEventListener("click", () => {
  if (bannerShown.action) bannerShown.action();
});
$("banner-dismiss").addEventListener("click", () => {
  bannerDismissed = $("banner").dataset.id || "";
  $("banner").classList.add("hidden");
});
