// Picking clips in a grid, and the selection bar. A change of selection
// repaints the marks on the cards already drawn; the grid is not rebuilt.

function isSelected(clip) {
  return selected.has(selKey(clip));
}

function selectedClips() {
  return selectionFrom(lastRendered);
}

function selectClip(clip, range) {
  applySelection(lastRendered, clip, range);
  refreshSelectionUi();
}

function selectAllVisible() {
  for (const clip of lastRendered) selected.add(selKey(clip));
  refreshSelectionUi();
}

function clearSelection(repaint = true) {
  if (selected.size === 0) return;
  selected.clear();
  selectAnchor = null;
  if (repaint) refreshSelectionUi();
}

function gridOnScreen() {
  return currentView === "cloud" ? $("cloud-grid") : $("grid");
}

// Trash entries can only be restored or removed for good.
function inTrashView() {
  return currentView !== "cloud" && activeAlbum === "trash";
}

function refreshSelectionUi() {
  const grid = gridOnScreen();
  if (grid) {
    const cards = [...grid.children].filter((el) => el.classList.contains("card"));
    cards.forEach((card, i) => {
      const clip = lastRendered[i];
      const on = Boolean(clip) && isSelected(clip);
      card.classList.toggle("selected", on);
      card.setAttribute("aria-selected", String(on));
      card.querySelector(".pick")?.setAttribute("aria-checked", String(on));
    });
  }
  document.body.classList.toggle("selecting", selected.size > 0);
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

function openSelectionMenu(point) {
  const n = selected.size;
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
