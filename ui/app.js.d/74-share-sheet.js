// The share sheet: where the clip is going, what size, then drag it out.

const SHARE_GLYPHS = {
  discord: GLYPHS.discord,
  youtube:
    '<path fill="currentColor" fill-rule="evenodd" d="M3.2 7.2C3.5 5.9 4.5 5 5.8 4.9 7.9 4.7 10 4.6 12 4.6s4.1.1 6.2.3c1.3.1 2.3 1 2.6 2.3.3 1.6.4 3.2.4 4.8s-.1 3.2-.4 4.8c-.3 1.3-1.3 2.2-2.6 2.3-2.1.2-4.2.3-6.2.3s-4.1-.1-6.2-.3c-1.3-.1-2.3-1-2.6-2.3-.3-1.6-.4-3.2-.4-4.8s.1-3.2.4-4.8zM10 8.8v6.4l5.6-3.2z"/>',
  x: '<path fill="currentColor" d="M3.5 3.5h5.2l4.2 5.8 5-5.8h2.3l-6.3 7.3 7.6 9.7h-5.2l-4.6-6.2-5.4 6.2H4l6.8-7.8zm3.3 1.6 10.3 13.8h1.6L8.5 5.1z"/>',
  reddit:
    '<path fill="currentColor" fill-rule="evenodd" d="M12 7.6c2.2 0 4.2.6 5.6 1.6a2 2 0 1 1 2.3 3.1c.1.3.1.6.1.9 0 3.3-3.6 5.9-8 5.9s-8-2.6-8-5.9c0-.3 0-.6.1-.9a2 2 0 1 1 2.3-3.1c1.4-1 3.4-1.6 5.6-1.6zm.7-.3 1-4.5 3.2.7a1.4 1.4 0 1 1-.2 1l-2.4-.5-.8 3.4zM9 11.4a1.3 1.3 0 1 0 0 2.6 1.3 1.3 0 0 0 0-2.6zm6 0a1.3 1.3 0 1 0 0 2.6 1.3 1.3 0 0 0 0-2.6zm-5.7 4.1a.5.5 0 0 0-.6.8c.9.6 2 .9 3.3.9s2.4-.3 3.3-.9a.5.5 0 1 0-.6-.8c-.7.5-1.6.7-2.7.7s-2-.2-2.7-.7z"/>',
  file: '<path d="M6.5 3h7.5l4.5 4.5V21h-12zM14 3v4.5h4.5" fill="none" stroke="currentColor" stroke-width="1.7" stroke-linejoin="round"/>',
};

// The sheet's own state.
const shareSheet = {
  // The clip being shared, null while the sheet is closed.
  clip: null,
  // The chosen destination, null on the first step.
  target: null,
  // The chosen size in MB, null for "Original".
  targetMb: null,
  // The prepared copy's path once prepare_share answered the current request.
  prepared: null,
  // A preparation for the current request is running.
  preparing: false,
  // Each preparation takes the next number, and Back and Close move it on, so
  // a late answer of an abandoned preparation is ignored.
  token: 0,
  // Where a press on the drag zone began, until it becomes a drag.
  dragStart: null,
};
const SHARE_DRAGGING_MS = 600;

function shareGlyph(id) {
  return iconSvg(SHARE_GLYPHS[id] || SHARE_GLYPHS.file);
}

function sharePathOf(clip) {
  return (clip && (clip.path || clip.localPath)) || "";
}

function openShareSheet(clip) {
  if (!sharePathOf(clip)) {
    toast("This clip only exists in the cloud \u2014 use Copy link.", true);
    return;
  }
  shareSheet.clip = clip;
  shareSheet.target = null;
  shareSheet.prepared = null;
  shareSheet.targetMb = null;
  $("share-name").textContent = clip.name || "";
  const parts = [fmtSize(clip.size_bytes || 0)];
  if (clip.meta && clip.meta.duration_secs) parts.push(fmtDuration(clip.meta.duration_secs));
  $("share-meta").textContent = parts.filter(Boolean).join(" \u00b7 ");
  const thumb = $("share-thumb");
  if (clip.thumbnail) {
    thumb.src = convertFileSrc(clip.thumbnail);
    thumb.classList.remove("hidden");
  } else {
    thumb.removeAttribute("src");
    thumb.classList.add("hidden");
  }
  renderShareTargets();
  showShareStep("target");
  openDialog($("share-modal"), { focus: $("share-close"), onClose: shareSheetClosed });
}

function showShareStep(step) {
  $("share-step-target").classList.toggle("hidden", step !== "target");
  $("share-step-size").classList.toggle("hidden", step === "target");
  $("share-step-drop").classList.toggle("hidden", step !== "drop");
  $("share-back").classList.toggle("hidden", step === "target");
  $("share-title").textContent = shareSheet.target ? "Share to " + shareSheet.target.name : "Share clip";
}

// Puts the glyph in `box`, then the installed application's icon once it has loaded.
function appIconFor(target, box) {
  box.replaceChildren(shareGlyph(target.id));
  if (!target.exe) return;
  invoke("app_icon_for_exe", { exe: target.exe })
    .then((path) => {
      if (!path) return;
      const img = document.createElement("img");
      img.alt = "";
      img.addEventListener("load", () => box.replaceChildren(img), { once: true });
      img.src = convertFileSrc(path);
    })
    .catch(() => {});
}

function renderShareTargets() {
  const list = $("share-targets");
  list.replaceChildren();
  for (const target of SHARE_TARGETS) {
    const button = document.createElement("button");
    button.type = "button";
    button.className = "share-target";
    button.dataset.target = target.id;
    const icon = document.createElement("span");
    icon.className = "share-target-icon";
    appIconFor(target, icon);
    const name = document.createElement("span");
    name.className = "share-target-name";
    name.textContent = target.name;
    button.append(icon, name);
    button.addEventListener("click", () => pickShareTarget(target));
    list.append(button);
  }
}

function pickShareTarget(target) {
  shareSheet.target = target;
  shareSheet.targetMb = null;
  shareSheet.prepared = null;
  renderShareSizes();
  if (target.mode === "drag") {
    $("share-drop-note").textContent = "Drag this onto your " + target.name + " window to upload it";
    appIconFor(target, $("share-to-icon"));
  }
  showShareStep("size");
}

function renderShareSizes() {
  const list = $("share-sizes");
  list.replaceChildren();
  for (const chip of shareSizeChips(shareSheet.target, shareSheet.clip && shareSheet.clip.size_bytes)) {
    const button = document.createElement("button");
    button.type = "button";
    button.className = "chip-btn";
    button.append(chip.label);
    if (chip.fits) {
      const tag = document.createElement("span");
      tag.className = "fits";
      tag.textContent = "fits";
      button.append(" ", tag);
    }
    button.addEventListener("click", () => {
      shareSheet.targetMb = chip.mb;
      for (const other of list.children) other.classList.toggle("active", other === button);
      startShare();
    });
    list.append(button);
  }
  $("share-size-note").textContent = shareSheet.target.note || "Pick a size to prepare the clip.";
}

async function startShare() {
  const target = shareSheet.target;
  if (!target) return;
  if (target.mode === "drag") {
    showShareStep("drop");
    prepareShare();
    return;
  }
  const note = progressToast("Opening " + target.name + "\u2026");
  try {
    if (target.url.includes("{url}")) {
      await invoke("share_to_target", { path: sharePathOf(shareSheet.clip), template: target.url });
    } else {
      await invoke("open_url", { url: target.url });
    }
    note.remove();
    closeShareSheet();
  } catch (err) {
    note.remove();
    toast(err, true);
  }
}

async function prepareShare() {
  const path = sharePathOf(shareSheet.clip);
  if (!path) return;
  const token = ++shareSheet.token;
  shareSheet.prepared = null;
  shareSheet.preparing = true;
  const zone = $("share-drop");
  zone.classList.add("busy");
  zone.classList.remove("ready");
  $("share-drop-title").textContent = "Preparing your clip";
  $("share-drop-note").textContent = "Compressing on the GPU \u2014 a few seconds.";
  $("share-progress").classList.remove("hidden");
  $("share-progress-fill").style.width = "0%";
  $("share-progress-text").textContent = "Preparing your clip\u2026";
  const name = shareSheet.target ? shareSheet.target.name : "Discord";
  try {
    const prepared = await invoke("prepare_share", { path, targetMb: shareSheet.targetMb });
    if (token !== shareSheet.token) return;
    shareSheet.prepared = prepared;
    $("share-progress").classList.add("hidden");
    zone.classList.remove("busy");
    zone.classList.add("ready");
    $("share-drop-title").textContent = "Drag & drop";
    $("share-drop-note").textContent = "Drag this onto your " + name + " window to upload it";
  } catch (err) {
    if (token !== shareSheet.token) return;
    zone.classList.remove("busy");
    $("share-progress").classList.add("hidden");
    $("share-drop-title").textContent = "Could not prepare";
    $("share-drop-note").textContent = "Try Original, or a larger size.";
    toast(err, true);
  } finally {
    if (token === shareSheet.token) shareSheet.preparing = false;
  }
}

function showShareProgress(payload) {
  const view = shareProgressView(payload);
  $("share-progress-fill").style.width = view.percent + "%";
  $("share-progress-text").textContent = view.text;
}

function closeShareSheet() {
  closeDialog($("share-modal"));
}

// However the sheet closes, a running preparation's answer is ignored.
function shareSheetClosed() {
  shareSheet.token += 1;
  shareSheet.clip = null;
  shareSheet.target = null;
}

function shareDragOut(e) {
  if (!shareSheet.dragStart || e.buttons !== 1 || !shareDragReached(shareSheet.dragStart, e.clientX, e.clientY)) return;
  shareSheet.dragStart = null;
  if (shareSheet.preparing) {
    toast("Still preparing \u2014 one moment.");
    return;
  }
  const file = shareSheet.prepared || sharePathOf(shareSheet.clip);
  if (!file) return;
  const zone = $("share-drop");
  zone.classList.add("dragging");
  setTimeout(() => zone.classList.remove("dragging"), SHARE_DRAGGING_MS);
  invoke("start_file_drag", { paths: [file] }).catch((err) => toast(err, true));
}

function initShareSheet() {
  const zone = $("share-drop");
  zone.addEventListener("pointerdown", (e) => {
    if (e.button === 0) shareSheet.dragStart = { x: e.clientX, y: e.clientY };
  });
  zone.addEventListener("pointermove", shareDragOut);
  for (const name of ["pointerup", "pointercancel", "pointerleave"]) {
    zone.addEventListener(name, () => {
      shareSheet.dragStart = null;
    });
  }
  $("share-close").addEventListener("click", closeShareSheet);
  $("share-back").addEventListener("click", () => {
    shareSheet.token += 1;
    shareSheet.target = null;
    showShareStep("target");
  });
  $("share-folder").addEventListener("click", () => {
    const path = shareSheet.prepared || sharePathOf(shareSheet.clip);
    if (path) invoke("reveal_clip", { path }).catch(() => {});
  });
  $("share-copy").addEventListener("click", () => {
    if (shareSheet.clip) copyShareLink(shareSheet.clip);
    else toast("No clip selected", true);
  });
  $("share-more").addEventListener("click", () => {
    if (shareSheet.clip) openShareMenu(shareSheet.clip, $("share-more"));
  });
  listen("share-progress", (event) => showShareProgress(event && event.payload));
}
