// Recently deleted (the trash), deleting a clip with its Undo, and the
// view's start-up work.

// Whatever touched the bucket makes the Cloud clips view read it again.
function markCloudStale() {
  cloudLoaded = false;
}

function reloadCloudList() {
  hooks.loadCloud(true);
}

async function loadTrash() {
  try {
    const entries = await invoke("list_trash", {});
    libraryState.trashClips = (Array.isArray(entries) ? entries : []).map((entry) => {
      const clip = { ...entry, trashed: true };
      userMeta(clip);
      return clip;
    });
  } catch (_) {
    libraryState.trashClips = [];
  }
}

// Restores a trash entry by the name it has in the trash.
async function restoreClip(clip) {
  try {
    await invoke("restore_clip", { name: clip.name });
    toast("Restored \u201c" + clip.name + "\u201d");
    await loadTrash();
    await refresh();
  } catch (err) {
    toast(String(err), true);
  }
}

async function purgeClip(clip) {
  const yes = await confirmAction({
    title: "Permanently delete \u201c" + clip.name + "\u201d?",
    body: "This removes the file from disk for good. It cannot be undone.",
    confirmLabel: "Delete forever",
  });
  if (yes !== true) return;
  try {
    await invoke("purge_trash", { name: clip.name });
  } catch (err) {
    toast(String(err), true);
  }
  await loadTrash();
  render();
}

async function emptyTrash() {
  if (libraryState.trashClips.length === 0) return;
  const n = libraryState.trashClips.length;
  const yes = await confirmAction({
    title: "Empty recently deleted?",
    body: n + " clip" + pluralS(n) + " will be removed from disk for good.",
    confirmLabel: "Empty",
  });
  if (yes !== true) return;
  try {
    await invoke("purge_trash", { name: null });
  } catch (err) {
    toast(String(err), true);
  }
  await loadTrash();
  render();
}

// Adds a button to a toast's tool row, before its close button.
function addToastButton(toastEl, label, action) {
  const button = textEl("button", "toast-action", label);
  button.type = "button";
  button.addEventListener("click", action);
  const close = [...toastEl.querySelectorAll("button")].find((b) => b.title === "Dismiss");
  if (close) close.before(button);
  else toastEl.append(button);
  return button;
}

async function deleteClip(clip) {
  if (!clip) return;
  if (isCloudOnly(clip)) return hooks.deleteFromCloud(clip);
  // A trash entry has nowhere further to go: deleting it is for good.
  if (clip.trashed) return purgeClip(clip);
  const question = deleteClipQuestion(clip);
  const answer = await confirmAction(question);
  if (answer !== true && answer !== "alt") return;
  try {
    if (answer === "alt") {
      const key = cloudKeyFor(clip);
      if (key) {
        await invoke("cloud_delete", { key });
        markCloudStale();
      }
    }
    const trashName = await invoke("delete_clip", { path: clip.path });
    // Undo brings back this very entry, even when the trash held another
    // of the same name and this one took a numbered name.
    const entry = typeof trashName === "string" && trashName ? trashName : clip.name;
    const note = toast("Deleted \u201c" + clip.name + "\u201d");
    addToastButton(note, "Undo", () => {
      note.remove();
      restoreClip({ name: entry });
    });
  } catch (err) {
    toast(String(err), true);
    return;
  }
  await loadTrash();
  refresh();
}

function initLibrary() {
  $("empty-trash").addEventListener("click", emptyTrash);
  loadTrash();
}

// What earlier parts reach through its hook.
provideHook("loadTrash", (...args) => loadTrash(...args));
