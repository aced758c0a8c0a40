// Opening and leaving the editor, its keys, and the page errors it reports
// while it is shown.

function dropToast(element) {
  if (element && typeof element.remove === "function") element.remove();
}

// The video element's own duration: at once when it knows it, else at its
// metadata or after 4 s, whichever comes first (0 when it has none).
function videoDuration(video) {
  const known = () => (Number.isFinite(video.duration) ? video.duration : 0);
  if (video.readyState >= 1 && Number.isFinite(video.duration)) return Promise.resolve(video.duration);
  return new Promise((resolve) => {
    let timer = 0;
    const done = () => {
      clearTimeout(timer);
      video.removeEventListener("loadedmetadata", done);
      resolve(known());
    };
    timer = setTimeout(done, DURATION_WAIT_MS);
    video.addEventListener("loadedmetadata", done);
  });
}

function resetForClip(clip) {
  const meta = clip.meta || {};
  ed.clip = clip;
  ed.duration = Number(meta.duration_secs) > 0 ? Number(meta.duration_secs) : 0;
  ed.fps = Number(meta.fps) > 0 ? Number(meta.fps) : 60;
  ed.segments = [{ start: 0, end: ed.duration }];
  ed.tracks = [];
  ed.selIn = null;
  ed.selOut = null;
  ed.draggingSel = false;
  ed.zoom = 1;
  ed.scroll = 0;
  ed.undoStack = [];
  ed.redoStack = [];
  ed.playing = false;
  updateHistoryButtons();
  setPlayLabel();
  syncZoomDisplay();
}

async function openEditor(clip) {
  if (!clip) return;
  if (editorShown()) closeEditor();
  ed.session += 1;
  const session = ed.session;
  resetForClip(clip);
  $("ed-name").textContent = clip.name;
  setBadge(null);
  $("editor").classList.remove("hidden");

  const video = videoEl();
  video.src = convertFileSrc(clip.path);
  video.currentTime = 0;
  $("ed-lanes").replaceChildren();
  redrawAll();
  const loading = toast("Loading audio tracks…");

  let extracted;
  try {
    extracted = await invoke("prepare_edit", { path: clip.path });
  } catch (e) {
    dropToast(loading);
    if (session !== ed.session) return;
    toast(String(e), true);
    closeEditor();
    return;
  }
  if (session !== ed.session) {
    dropToast(loading);
    return;
  }
  if (!(ed.duration > 0)) {
    ed.duration = await videoDuration(video);
    if (session !== ed.session) {
      dropToast(loading);
      return;
    }
    ed.segments = [{ start: 0, end: ed.duration }];
  }

  const ctx = ensureAudioContext();
  const list = Array.isArray(extracted) ? extracted : [];
  const buffers = ctx ? await Promise.all(list.map((t) => decodeTrack(ctx, t))) : list.map(() => null);
  dropToast(loading);
  if (session !== ed.session) return;
  ed.tracks = list.map((t, i) => ({
    index: t.index,
    name: t.name,
    buffer: buffers[i],
    samples: buffers[i] ? buffers[i].getChannelData(0) : null,
    gain: 1,
    muted: false,
    solo: false,
    mutedSegments: [],
  }));
  buildLanes();
  const missing = ed.tracks.filter((t) => !t.buffer).length;
  if (missing) toast(undecodedNotice(missing), true);
  redrawAll();
  updateQualityBadge();
  startFrameLoop();
}

function closeEditor() {
  ed.session += 1;
  ed.playing = false;
  ed.draggingSel = false;
  stopAudio();
  const video = videoEl();
  video.pause();
  setPlayLabel();
  video.removeAttribute("src");
  video.load();
  cancelAnimationFrame(ed.raf);
  ed.raf = 0;
  cancelQualityBadge();
  $("ed-timeline").classList.remove("selecting");
  $("editor").classList.add("hidden");
  $("ed-export").classList.add("hidden");
}

async function requestCloseEditor() {
  if (ed.confirming) return;
  if (ed.undoStack.length) {
    ed.confirming = true;
    let discard = false;
    try {
      discard = await confirmEditorDiscard();
    } finally {
      ed.confirming = false;
    }
    if (!discard) return;
  }
  closeEditor();
}

function isFormField(target) {
  return !!target && ["INPUT", "TEXTAREA", "SELECT"].includes(target.tagName);
}

const EDITOR_KEYS = {
  " ": togglePlay,
  k: togglePlay,
  j: () => seek(currentTime() - 1),
  l: () => seek(currentTime() + 1),
  ",": () => stepFrame(-1),
  ".": () => stepFrame(1),
  i: markIn,
  o: markOut,
  x: cutSelection,
  "+": () => setZoom(ed.zoom * 1.4),
  "=": () => setZoom(ed.zoom * 1.4),
  "-": () => setZoom(ed.zoom / 1.4),
  0: zoomFit,
  escape: requestCloseEditor,
};

function onEditorKey(event) {
  if (!editorShown() || ed.confirming) return;
  if (exportSheetOpen()) {
    // The sheet is modal: only Escape counts, also from its name field.
    if (event.key === "Escape" && !ed.exporting) {
      event.preventDefault();
      closeExport();
    }
    return;
  }
  if (isFormField(event.target)) return;
  const key = event.key.toLowerCase();
  if (event.ctrlKey || event.metaKey) {
    if (key === "z") {
      event.preventDefault();
      if (event.shiftKey) redo();
      else undo();
    } else if (key === "y") {
      event.preventDefault();
      redo();
    }
    return;
  }
  if (event.altKey) return;
  const action = EDITOR_KEYS[key];
  if (!action) return;
  if (key === " " || key === "k") event.preventDefault();
  action();
}

function reportPageError(message, detail) {
  if (!editorShown()) return;
  console.error("editor error", detail);
  toast(`Editor error: ${message}`, true);
}

document.addEventListener("keydown", onEditorKey);
// Space on a focused button would also click it when the key comes up; the
// key already played or paused.
document.addEventListener("keyup", (event) => {
  if (editorShown() && event.key === " " && event.target && event.target.tagName === "BUTTON" && !exportSheetOpen()) {
    event.preventDefault();
  }
});
window.addEventListener("error", (event) => {
  reportPageError(event.error && event.error.message ? event.error.message : event.message, event.error);
});
window.addEventListener("unhandledrejection", (event) => {
  const reason = event.reason;
  reportPageError(reason && reason.message ? reason.message : String(reason), reason);
});
$("ed-back").addEventListener("click", requestCloseEditor);

// The editor's one global.
window.openEditor = openEditor;
