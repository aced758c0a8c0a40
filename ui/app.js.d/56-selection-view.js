// Picking clips in a grid, and the selection bar. A change of selection
// repaints the marks on the cards already drawn; the grid is not rebuilt.

function isSelected(clip) {
  return selection.keys.has(selKey(clip));
}

function selectedClips() {
  return selectionFrom(libraryState.lastRendered);
}

function selectClip(clip, range) {
  applySelection(libraryState.lastRendered, clip, range);
  refreshSelectionUi();
}

function selectAllVisible() {
  for (const clip of libraryState.lastRendered) selection.keys.add(selKey(clip));
  refreshSelectionUi();
}

function clearSelection(repaint = true) {
  if (selection.keys.size === 0) return;
  selection.keys.clear();
  selection.anchor = null;
  if (repaint) refreshSelectionUi();
}

function gridOnScreen() {
  return currentView === "cloud" ? $("cloud-grid") : $("grid");
}

// Trash entries can only be restored or removed for good.
function inTrashView() {
  return currentView !== "cloud" && libraryState.activeAlbum === "trash";
}

function refreshSelectionUi() {
  const grid = gridOnScreen();
  if (grid) {
    const cards = [...grid.children].filter((el) => el.classList.contains("card"));
    cards.forEach((card, i) => {
      const clip = libraryState.lastRendered[i];
      const on = Boolean(clip) && isSelected(clip);
      card.classList.toggle("selected", on);
      card.setAttribute("aria-selected", String(on));
      card.querySelector(".pick")?.setAttribute("aria-checked", String(on));
    });
  }
  document.body.classList.toggle("selecting", selection.keys.size > 0);
  renderSelectionBar();
}

function renderSelectionBar() {
  const bar = $("selbar");
  const list = selectedClips();
  bar.classList.toggle("hidden", list.length === 0);
  if (list.length === 0) return;
  const summary = selectionSummary(list);
  $("selbar-count").textContent = summary.count;
  $("selbar-meta").textContent = summary.meta;
  $("selbar-fav").textContent = list.every(isFavorite) ? "Unfavorite" : "Favorite";
  const cloud = currentView === "cloud";
  const trash = inTrashView();
  $("selbar-fav").classList.toggle("hidden", cloud || trash);
  $("selbar-album").classList.toggle("hidden", cloud || trash);
  $("selbar-upload").classList.toggle("hidden", cloud || trash || !status?.cloud_enabled);
  $("selbar-download").classList.toggle("hidden", !cloud);
  $("selbar-links").classList.toggle("hidden", !list.some((c) => hasUploadedUrl(c) || c.url));
}

// What earlier parts reach through its hook.
provideHook("clearSelection", (...args) => clearSelection(...args));
