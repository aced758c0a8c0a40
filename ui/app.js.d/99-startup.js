// Start-up, after every handler is wired.
window.$ = $;
window.invoke = invoke;
window.convertFileSrc = convertFileSrc;
window.toast = toast;
window.refresh = refresh;
window.sourceIconSvg = sourceIconSvg;
window.sourceIconNode = sourceIconNode;
window.confirmEditorDiscard = confirmEditorDiscard;
window.clipDirLabel = clipDirLabel;

renderSoundList();
initLibrary();
document.querySelectorAll("select").forEach((s) => enhanceSelect(s));
initPlayerControls();
Promise.resolve().then(loadSettings).catch(() => {});
initCloud();
initShareSheet();

pollStatus()
  .then(() => refresh())
  .then(async () => {
    firstPaint.settle();
    if (!clips.length) return;
    const autoedit = await invoke("debug_autoedit").catch(() => false);
    // openEditor comes from editor.js, a script of its own.
    if (autoedit === true && typeof openEditor === "function") openEditor(clips[0]);
  });
setInterval(pollStatus, 1000);
