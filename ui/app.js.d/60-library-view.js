// The Library view: the grid of cards, its head, the album strip and the
// empty states. Every change of state other than the selection redraws the
// whole grid from the state.

function visibleClips() {
  return pickVisibleClips(clips, libraryState.trashClips, libraryState.activeAlbum, libraryState.filter, libraryState.sortMode, matchesSearch);
}

function render() {
  const shown = visibleClips();
  const filtering = libraryState.filter.trim() !== "" || libraryState.activeAlbum !== "";
  $("clip-count").textContent = clipCountText(shown.length, clips.length);
  $("empty-none").classList.toggle("hidden", !(clips.length === 0 && !filtering));
  const filteredEmpty = shown.length === 0 && filtering;
  $("empty-filtered").classList.toggle("hidden", !filteredEmpty);
  if (filteredEmpty) $("empty-filtered-note").textContent = filteredEmptyNote(libraryState.activeAlbum, albums, libraryState.filter);
  renderAlbums();
  hooks.renderSearchSuggestions();
  $("empty-trash").classList.toggle("hidden", !(libraryState.activeAlbum === "trash" && libraryState.trashClips.length > 0));

  const grid = $("grid");
  grid.replaceChildren(...shown.map(clipCard));
  libraryState.lastRendered = shown;
  pruneSelection(shown);
  refreshSelectionUi();
}

function albumChip(album) {
  const chip = textEl("button", "album-chip user-album");
  chip.type = "button";
  chip.dataset.album = album.id;
  chip.append(textEl("span", "album-chip-name", album.name), textEl("span", "chip-count", String(albumClipCount(clips, album.id))));
  chip.addEventListener("click", () => setAlbum(album.id));
  chip.addEventListener("contextmenu", (event) => {
    event.preventDefault();
    event.stopPropagation();
    hooks.openAlbumMenu({ x: event.clientX, y: event.clientY }, album);
  });
  chip.addEventListener("keydown", (event) => {
    if (event.key === "F2") {
      event.preventDefault();
      hooks.openAlbumMenu(chip, album);
    } else if (event.key === "Delete") {
      event.preventDefault();
      event.stopPropagation();
      hooks.deleteAlbum(album);
    }
  });
  return chip;
}

function renderAlbums() {
  const strip = $("album-strip");
  for (const chip of strip.querySelectorAll(".user-album")) chip.remove();
  const newChip = $("new-album");
  for (const album of albums || []) strip.insertBefore(albumChip(album), newChip);
  for (const chip of strip.querySelectorAll(".album-chip")) {
    if (chip === newChip) continue;
    const on = chip.dataset.album === libraryState.activeAlbum;
    chip.classList.toggle("active", on);
    chip.setAttribute("aria-pressed", String(on));
  }
}

function setAlbum(id) {
  libraryState.activeAlbum = libraryState.activeAlbum === id ? "" : id;
  render();
}

async function persistMeta(clip) {
  if (isRemote(clip)) return;
  try {
    await invoke("save_user_meta", { path: clip.path, meta: userMeta(clip) });
  } catch (err) {
    toast(String(err), true);
  }
}

async function toggleFavorite(clip) {
  const user = userMeta(clip);
  user.favorite = !user.favorite;
  render();
  await persistMeta(clip);
}

$("sort-by").addEventListener("change", (event) => {
  libraryState.sortMode = event.target.value;
  render();
});

$("album-strip").addEventListener("click", (event) => {
  const chip = event.target.closest(".album-chip");
  if (!chip || chip.classList.contains("user-album")) return;
  if (chip.id === "new-album") hooks.openAlbumPanel(null, chip);
  else if (chip.id === "trash-chip") hooks.loadTrash().then(() => setAlbum("trash"));
  else if (chip.dataset.album === "" && libraryState.activeAlbum === "") return;
  else setAlbum(chip.dataset.album);
});

// What earlier parts reach through their hooks.
provideHook("showReloadedClips", () => {
  clips.forEach((clip) => userMeta(clip));
  render();
});
provideHook("toggleFavorite", (...args) => toggleFavorite(...args));
