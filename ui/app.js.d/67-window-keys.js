// Window-wide keys and pointer rules of the main page.

function clipMenuOpen() {
  return !$("clip-menu").classList.contains("hidden");
}

function typingIn(el) {
  return Boolean(el && el.closest && el.closest("input, textarea, select"));
}

function editorShowing() {
  const editor = $("editor");
  return Boolean(editor && !editor.classList.contains("hidden"));
}

// While the Settings view's shortcut recorder listens, the window's keys
// stand down.
function recordingShortcut() {
  if (hooks.hotkeyRecording()) return true;
  return document.querySelector(".recording") !== null;
}

// Escape closes one layer per press: the menu, the selection (with no
// dialog open), the search popover, then the topmost dialog.
function escapeOneLayer() {
  if (clipMenuOpen()) {
    closeClipMenu();
    return true;
  }
  if (selection.keys.size > 0 && !topDialog()) {
    clearSelection();
    return true;
  }
  if (searchPopoverOpen()) {
    setSearchPopover(false);
    return true;
  }
  const top = topDialog();
  if (top) {
    closeDialog(top.el);
    return true;
  }
  return false;
}

function gridColumns(grid) {
  const template = getComputedStyle(grid).gridTemplateColumns;
  return Math.max(1, template.split(/\s+/).filter((part) => part && part !== "none").length);
}

function moveCardFocus(card, key) {
  const grid = card.parentElement;
  const cards = [...grid.children].filter((el) => el.classList.contains("card"));
  const at = cards.indexOf(card);
  const columns = gridColumns(grid);
  const step = { ArrowRight: 1, ArrowLeft: -1, ArrowDown: columns, ArrowUp: -columns }[key];
  const to = Math.min(Math.max(at + step, 0), cards.length - 1);
  cards[to]?.focus();
}

document.addEventListener("keydown", (event) => {
  if (recordingShortcut()) return;
  if (event.key === "Escape") {
    if (escapeOneLayer()) event.preventDefault();
    return;
  }
  const focused = document.activeElement;
  const focusedCard = focused?.classList?.contains("card") ? focused : null;
  if (focusedCard && focusedCard.parentElement?.id === "grid" && event.key.startsWith("Arrow") && !event.ctrlKey && !event.metaKey && !event.altKey) {
    event.preventDefault();
    moveCardFocus(focusedCard, event.key);
    return;
  }
  if (typingIn(focused) || topDialog() || editorShowing()) return;
  const mod = event.ctrlKey || event.metaKey;
  const key = event.key.toLowerCase();
  if ((event.key === "/" && !mod) || (mod && key === "f")) {
    event.preventDefault();
    $("search").focus();
    $("search").select();
  } else if (mod && key === "a") {
    event.preventDefault();
    selectAllVisible();
  } else if (event.key === "Delete") {
    if (selection.keys.size > 0) {
      event.preventDefault();
      bulkDelete();
    } else if (focusedCard) {
      event.preventDefault();
      const cards = [...focusedCard.parentElement.children].filter((el) => el.classList.contains("card"));
      deleteClip(libraryState.lastRendered[cards.indexOf(focusedCard)]);
    }
  }
});

document.addEventListener("pointerdown", (event) => {
  const target = event.target instanceof Element ? event.target : null;
  if (clipMenuOpen() && !target?.closest("#clip-menu")) closeClipMenu();
  if (searchPopoverOpen() && !target?.closest(".search")) setSearchPopover(false);
  if (selection.keys.size > 0 && !target?.closest(".card, #selbar, #clip-menu, #album-panel, [role=dialog], [aria-modal=true], .modal")) {
    clearSelection();
  }
});
