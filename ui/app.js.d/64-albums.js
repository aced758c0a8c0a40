// Albums: making, renaming and deleting them, filing clips into them, and
// the album panel. The list is written whole after each change; each clip
// keeps its own memberships.

// The album panel's own state: the clips it files into albums while it is
// open, empty for none.
const albumPanel = { clips: [] };

async function saveAlbums() {
  try {
    await invoke("save_albums", { albums });
  } catch (err) {
    toast(String(err), true);
  }
}

function albumPanelOpen() {
  return !$("album-panel").classList.contains("hidden");
}

async function createAlbum(name) {
  const trimmed = String(name ?? "").trim();
  if (!trimmed) return null;
  const album = { id: newAlbumId(Date.now()), name: trimmed };
  albums.push(album);
  await saveAlbums();
  render();
  return album;
}

async function renameAlbum(album) {
  const name = await promptText("Rename album", album.name, "Album name");
  if (name === null) return;
  const trimmed = name.trim();
  if (!trimmed || trimmed === album.name) return;
  album.name = trimmed;
  await saveAlbums();
  render();
  if (albumPanelOpen()) renderAlbumOptions();
}

async function deleteAlbum(album) {
  const count = albumClipCount(clips, album.id);
  const yes = await confirmAction({
    title: "Delete \u201c" + album.name + "\u201d?",
    body: count > 0
      ? "The album is removed. The " + count + " clip" + pluralS(count) + " in it stay on disk."
      : "The album is removed. No clips are deleted.",
    confirmLabel: "Delete album",
  });
  if (yes !== true) return;
  albums = albums.filter((a) => a !== album);
  if (libraryState.activeAlbum === album.id) libraryState.activeAlbum = "";
  // Memberships go before the list, so no clip names an album being written away.
  for (const clip of clips) {
    const user = userMeta(clip);
    if (!user.albums.includes(album.id)) continue;
    user.albums = user.albums.filter((id) => id !== album.id);
    await persistMeta(clip);
  }
  await saveAlbums();
  render();
  if (albumPanelOpen()) renderAlbumOptions();
}

async function addClipToAlbum(clip, album, quiet) {
  const user = userMeta(clip);
  if (!user.albums.includes(album.id)) user.albums.push(album.id);
  await persistMeta(clip);
  if (!quiet) {
    toast("Added to " + album.name);
    render();
  }
}

async function removeClipFromAlbum(clip, album, quiet) {
  const user = userMeta(clip);
  user.albums = user.albums.filter((id) => id !== album.id);
  await persistMeta(clip);
  if (!quiet) {
    toast("Removed from " + album.name);
    render();
  }
}

function positionFloatingPanel(panel, anchor) {
  const box = anchorBox(anchor);
  if (!box) return;
  panel.style.left = "0px";
  panel.style.top = "0px";
  panel.style.maxHeight = "";
  const wasHidden = panel.classList.contains("hidden");
  panel.classList.remove("hidden");
  // A panel taller than the room under the title bar scrolls inside it.
  const bar = titleBarBottom();
  const room = floatingRoom(window.innerHeight, bar, 12);
  if (panel.offsetHeight > room) panel.style.maxHeight = room + "px";
  const place = panelPlacement(box, panel.offsetWidth, panel.offsetHeight, window.innerWidth, window.innerHeight, bar);
  if (wasHidden) panel.classList.add("hidden");
  panel.style.left = place.left + "px";
  panel.style.top = place.top + "px";
}

function openAlbumPanel(targets, anchor) {
  const panel = $("album-panel");
  if (albumPanelOpen()) closeDialog(panel);
  albumPanel.clips = targets ? (Array.isArray(targets) ? [...targets] : [targets]) : [];
  const n = albumPanel.clips.length;
  $("album-panel-title").textContent = n > 0 ? "Add to album" : "Albums";
  $("album-panel-note").textContent = n > 0
    ? "Pick an existing set or make a new one" + (n > 1 ? " for these " + n + " clips" : "") + "."
    : "Pick one to filter, or create a new set.";
  renderAlbumOptions();
  positionFloatingPanel(panel, anchor);
  $("album-name").value = "";
  openDialog(panel, { focus: $("album-name"), onClose: () => { albumPanel.clips = []; } });
}

function albumOptionRow(album) {
  const targets = albumPanel.clips;
  const allIn = targets.length > 0 && targets.every((clip) => userMeta(clip).albums.includes(album.id));
  const row = textEl("div", "album-option");
  const main = textEl("button", "album-option-main" + (allIn ? " on" : ""));
  main.type = "button";
  const count = albumClipCount(clips, album.id);
  main.append(textEl("span", "album-option-name", album.name),
    textEl("span", "album-option-state", allIn ? "Added" : count + " clip" + pluralS(count)));
  main.addEventListener("click", () => chooseAlbumOption(album));
  const rename = albumIconButton("album-rename", "Rename " + album.name, "pencil", () => renameAlbum(album));
  const remove = albumIconButton("danger album-delete", "Delete " + album.name, "bin", () => deleteAlbum(album));
  row.append(main, rename, remove);
  return row;
}

function albumIconButton(className, label, glyph, action) {
  const button = textEl("button", "icon-btn " + className);
  button.type = "button";
  button.title = label;
  button.setAttribute("aria-label", label);
  button.append(libraryGlyph(glyph));
  button.addEventListener("click", action);
  return button;
}

function renderAlbumOptions() {
  const list = $("album-options");
  if (!albums || albums.length === 0) list.replaceChildren(textEl("p", "album-none", "No albums yet"));
  else list.replaceChildren(...albums.map(albumOptionRow));
}

async function chooseAlbumOption(album) {
  const targets = albumPanel.clips;
  if (targets.length === 0) {
    setAlbum(album.id);
    closeDialog($("album-panel"));
    return;
  }
  const allIn = targets.every((clip) => userMeta(clip).albums.includes(album.id));
  for (const clip of targets) {
    if (allIn) await removeClipFromAlbum(clip, album, true);
    else await addClipToAlbum(clip, album, true);
  }
  const n = targets.length;
  toast((allIn ? "Removed " : "Added ") + n + " clip" + pluralS(n) + (allIn ? " from " : " to ") + album.name);
  render();
  renderAlbumOptions();
}

async function createAlbumFromPanel() {
  const targets = albumPanel.clips;
  const album = await createAlbum($("album-name").value);
  if (!album) return;
  if (targets.length === 0) {
    closeDialog($("album-panel"));
    return;
  }
  for (const clip of targets) await addClipToAlbum(clip, album, true);
  const n = targets.length;
  toast("Added " + n + " clip" + pluralS(n) + " to " + album.name);
  render();
  $("album-name").value = "";
  renderAlbumOptions();
}

$("album-close").addEventListener("click", () => closeDialog($("album-panel")));
$("album-create").addEventListener("click", () => createAlbumFromPanel());
$("album-name").addEventListener("keydown", (event) => {
  if (event.key !== "Enter") return;
  event.preventDefault();
  createAlbumFromPanel();
});

// What earlier parts reach through their hooks.
provideHook("openAlbumPanel", (...args) => openAlbumPanel(...args));
provideHook("deleteAlbum", (...args) => deleteAlbum(...args));
