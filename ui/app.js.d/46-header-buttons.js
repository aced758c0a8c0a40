// The header's buttons, the saved notice and the two save events.
// The saved notice's own state: the timer that hides it.
const savedHud = { timer: null };
const SAVED_HUD_MS = 2600;

function showSavedHud(text = "Saved the last clip") {
  $("saved-hud-text").textContent = text;
  $("saved-hud").classList.remove("hidden");
  if (savedHud.timer !== null) clearTimeout(savedHud.timer);
  savedHud.timer = setTimeout(hideSavedHud, SAVED_HUD_MS);
}

function hideSavedHud() {
  if (savedHud.timer !== null) clearTimeout(savedHud.timer);
  savedHud.timer = null;
  $("saved-hud").classList.add("hidden");
}

// The notice's text for a saved clip, from the list as loaded now.
function clipTitleForHud(path = "") {
  const clip = clips.find((c) => c.path === path) || clips[0];
  const duration = clip && clip.meta ? Number(clip.meta.duration_secs) : 0;
  const seconds = duration > 0 ? duration : Number(bufferTarget) > 0 ? Number(bufferTarget) : 60;
  return savedHudText(seconds);
}

$("clip-now").addEventListener("click", async () => {
  const button = $("clip-now");
  button.disabled = true;
  try {
    const path = await invoke("save_clip");
    showSavedHud(clipTitleForHud(path));
    refresh();
  } catch (err) {
    toast(err, true);
  } finally {
    button.disabled = false;
  }
});

$("saved-hud-close").addEventListener("click", hideSavedHud);
$("open-folder").addEventListener("click", () => invoke("open_clip_dir").catch(() => {}));

$("pause-capture").addEventListener("click", async () => {
  const paused = status ? !status.paused : true;
  try {
    await invoke("set_paused", { paused });
    toast(paused ? "Capture paused — nothing is being buffered" : "Capture resumed");
    pollStatus();
  } catch (err) {
    toast(err, true);
  }
});

$("hotkey-chip").addEventListener("click", openHotkeyRecorder);
$("storage-link").addEventListener("click", () => window.switchView("analytics"));

listen("clip-saved", (e) => {
  showSavedHud(clipTitleForHud(e && typeof e.payload === "string" ? e.payload : ""));
  refresh();
});
listen("clip-error", (e) => toast(e ? e.payload : "", true));
// A hotkey save is announced before its length, tracks and thumbnail are
// written; this comes once they are, and fills the new card in.
listen("clip-indexed", () => refresh());

// Hooks for the editor.
function confirmEditorDiscard() {
  return confirmAction({
    title: "Discard your edits?",
    body: "The cuts you made here have not been exported. Leaving now loses them.",
    confirmLabel: "Discard edits",
  });
}

function clipDirLabel() {
  return status && status.clip_dir ? status.clip_dir : "your clips folder";
}
