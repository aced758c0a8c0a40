// Start-up, after every handler is wired. Steps a view owns run only when its
// file is loaded.
window.$ = $;
window.invoke = invoke;
window.convertFileSrc = convertFileSrc;
window.toast = toast;
window.refresh = refresh;
window.sourceIconSvg = sourceIconSvg;
window.sourceIconNode = sourceIconNode;
window.confirmEditorDiscard = confirmEditorDiscard;
window.clipDirLabel = clipDirLabel;

if (typeof renderSoundList === "function") renderSoundList();
if (typeof initLibrary === "function") initLibrary();
if (typeof enhanceSelect === "function") document.querySelectorAll("select").forEach((s) => enhanceSelect(s));
if (typeof initPlayerControls === "function") initPlayerControls();
if (typeof loadSettings === "function") Promise.resolve().then(loadSettings).catch(() => {});
for (const init of ["initSettings", "initCloud", "initAnalytics", "initShareSheet", "initSearch"]) {
  if (typeof window[init] === "function") window[init]();
}

pollStatus()
  .then(() => refresh())
  .then(async () => {
    markFirstPaint();
    if (!clips.length) return;
    const autoedit = await invoke("debug_autoedit").catch(() => false);
    if (autoedit === true && typeof openEditor === "function") openEditor(clips[0]);
  });
setInterval(pollStatus, 1000);
