// The six actions of the selection bar and the selection menu. Each runs
// over the selection as it stands when it starts, one command at a time
// (Copy links asks for every link at once), and goes on past failures.

// Stops a toast's own timer, as the pointer entering it does: it stays
// until removed.
function keepToast(note) {
  note?.dispatchEvent(new Event("pointerenter"));
}

function setToastText(note, text) {
  const holder = note?.querySelector(".toast-text");
  if (holder) holder.textContent = text;
}

// A toast that stays until the work it reports is done.
function progressToast(text) {
  const note = toast(text);
  keepToast(note);
  return note;
}

// Runs `step` over the clips one after the other under the progress toast
// "{verb} {done} of {n}…". A failure goes to `report` (clip, message), by
// default into the list of failures "{name}: {message}", and the run goes
// on. Answers {done, failures}.
async function runBulk(list, verb, step, report) {
  const n = list.length;
  let done = 0;
  const failures = [];
  const progress = progressToast(verb + " 0 of " + n + "\u2026");
  for (const clip of list) {
    try {
      await step(clip);
      done += 1;
      setToastText(progress, verb + " " + done + " of " + n + "\u2026");
    } catch (err) {
      if (report) report(clip, err);
      else failures.push(clip.name + ": " + err);
    }
  }
  progress.remove();
  return { done, failures };
}

async function bulkFavorite() {
  const list = selectedClips();
  const value = !list.every(isFavorite);
  for (const clip of list) {
    userMeta(clip).favorite = value;
    await persistMeta(clip);
  }
  const n = list.length;
  toast((value ? "Favorited " : "Unfavorited ") + n + " clip" + pluralS(n));
  render();
}

function bulkAddToAlbum() {
  const list = selectedClips();
  if (list.length > 0) hooks.openAlbumPanel(list, $("selbar-album"));
}

async function bulkUpload() {
  const targets = selectedClips().filter((clip) => !hasUploadedUrl(clip));
  if (targets.length === 0) {
    toast("Every selected clip is already uploaded.");
    return;
  }
  const { done, failures } = await runBulk(targets, "Uploading", async (clip) => {
    clip.uploaded_url = await invoke("upload_clip", { path: clip.path });
  });
  showBulkOutcome(bulkOutcome("Uploaded", done, failures));
  markCloudStale();
  await refresh();
}

async function bulkDownload() {
  const targets = selectedClips().filter((clip) => !clip.localPath);
  if (targets.length === 0) {
    toast("Every selected clip is already in your library.");
    return;
  }
  const { done } = await runBulk(targets, "Downloading", async (clip) => {
    await invoke("cloud_download", { key: cloudKeyFor(clip) });
  }, (clip, err) => toast(String(err), true));
  toast("Downloaded " + done + " clip" + pluralS(done));
  clearSelection(false);
  await refresh();
  reloadCloudList();
}

async function bulkCopyLinks() {
  const targets = selectedClips().filter((clip) => clip.uploaded_url || clip.url || clip.path);
  if (targets.length === 0) return;
  const links = await Promise.all(targets.map(async (clip) => {
    try {
      return await hooks.shareLinkFor(clip, clip.path || clip.localPath || "");
    } catch (_) {
      return clip.uploaded_url || clip.url || "";
    }
  }));
  const found = links.filter((link) => typeof link === "string" && link !== "");
  if (found.length === 0) return;
  copyOrShow(found.join("\n"), "Copied " + found.length + " link" + pluralS(found.length));
}

function showBulkOutcome(outcome) {
  const note = toast(outcome.text, outcome.bad);
  note?.classList.add("multiline");
}

// Trash entries leave for good, by their names in the trash.
async function bulkPurge(list) {
  const n = list.length;
  const yes = await confirmAction({
    title: "Permanently delete " + n + " clip" + pluralS(n) + "?",
    body: "This removes the files from disk for good. It cannot be undone.",
    confirmLabel: "Delete forever",
  });
  if (yes !== true) return;
  const { done, failures } = await runBulk(list, "Deleting", async (clip) => {
    const removed = await invoke("purge_trash", { name: clip.name });
    if (removed === 0) throw "no longer in the trash";
  });
  clearSelection(false);
  showBulkOutcome(bulkOutcome("Deleted", done, failures));
  await loadTrash();
  await refresh();
}

async function bulkDelete() {
  const list = selectedClips();
  if (list.length === 0) return;
  if (inTrashView()) return bulkPurge(list);
  const remote = currentView === "cloud";
  const answer = await confirmAction(bulkDeleteQuestion(list, remote));
  if (answer !== true && answer !== "alt") return;
  const everywhere = answer === "alt";
  const { done, failures } = await runBulk(list, "Deleting", async (clip) => {
    if (remote) {
      await invoke("cloud_delete", { key: cloudKeyFor(clip) });
      return;
    }
    // The bucket copy goes first, so a failure leaves the clip here.
    const key = everywhere && hasUploadedUrl(clip) ? cloudKeyFor(clip) : "";
    if (key) await invoke("cloud_delete", { key });
    await invoke("delete_clip", { path: clip.path });
  });
  clearSelection(false);
  showBulkOutcome(bulkOutcome("Deleted", done, failures));
  if (remote || everywhere) {
    markCloudStale();
    reloadCloudList();
  }
  await refresh();
}

// The selection's menu and the selection bar's buttons run the actions above.
function openSelectionMenu(point) {
  const n = selection.keys.size;
  const cloud = currentView === "cloud";
  const library = !cloud && !inTrashView();
  const items = [];
  if (library) {
    items.push({ label: "Favorite / unfavorite", run: bulkFavorite });
    items.push({ label: "Add " + n + " clips to album", run: bulkAddToAlbum });
    if (status?.cloud_enabled) items.push({ label: "Upload " + n + " clips", run: bulkUpload });
  }
  if (cloud) items.push({ label: "Download " + n + " clips", run: bulkDownload });
  items.push({ label: "Copy links", run: bulkCopyLinks });
  items.push(MENU_SEPARATOR);
  items.push({ label: "Delete " + n + " clips", run: bulkDelete, danger: true });
  items.push({ label: "Clear selection", run: () => clearSelection() });
  buildMenu(point, items);
}

$("selbar-all").addEventListener("click", () => selectAllVisible());
$("selbar-fav").addEventListener("click", () => bulkFavorite());
$("selbar-album").addEventListener("click", () => bulkAddToAlbum());
$("selbar-upload").addEventListener("click", () => bulkUpload());
$("selbar-download").addEventListener("click", () => bulkDownload());
$("selbar-links").addEventListener("click", () => bulkCopyLinks());
$("selbar-delete").addEventListener("click", () => bulkDelete());
$("selbar-clear").addEventListener("click", () => clearSelection());

// What earlier parts reach through its hook.
provideHook("openSelectionMenu", (...args) => openSelectionMenu(...args));
