// The timeline under the pointer: selection drags over the ruler and the
// lanes, the wheel's zoom and scroll, and the scrollbar. A drag seeks as it
// goes, so these come after the transport.

function beginSelectionDrag(event) {
  if (event.button !== 0 || !(ed.duration > 0)) return;
  event.preventDefault();
  const t = pointerTime(event);
  ed.draggingSel = true;
  ed.dragStart = t;
  ed.selIn = t;
  ed.selOut = null;
  seek(t);
  drawSelection();
  $("ed-timeline").classList.add("selecting");
}

function moveSelectionDrag(event) {
  const t = pointerTime(event);
  ed.selIn = Math.min(ed.dragStart, t);
  ed.selOut = Math.max(ed.dragStart, t);
  seek(t);
  drawSelection();
}

function endSelectionDrag(event) {
  if (!ed.draggingSel) return;
  moveSelectionDrag(event);
  ed.draggingSel = false;
  $("ed-timeline").classList.remove("selecting");
  if (!(ed.selOut - ed.selIn >= MIN_SELECTION_SECS)) {
    ed.selIn = null;
    ed.selOut = null;
    seek(ed.dragStart);
  }
  drawSelection();
}

function onTimelineWheel(event) {
  if (!(ed.duration > 0)) return;
  // Over the lane controls a plain wheel scrolls a tall lane stack.
  if (!event.ctrlKey && event.target.closest(".ed-lane-ctl")) return;
  event.preventDefault();
  if (event.ctrlKey) {
    setZoom(event.deltaY < 0 ? ed.zoom * 1.2 : ed.zoom / 1.2, pointerTime(event));
  } else if (ed.zoom > ZOOM_FIT_LIMIT) {
    setScroll(ed.scroll + (event.deltaY / 400) * viewDur());
  }
}

// The scrollbar's own state: its thumb follows the pointer while held.
const scrollbar = { dragging: false };

function scrollbarCentre(event) {
  const box = $("ed-scrollbar").getBoundingClientRect();
  const fraction = clampNumber((event.clientX - box.left) / Math.max(1, box.width), 0, 1);
  setScroll(fraction * ed.duration - viewDur() / 2);
}

$("ed-ruler").addEventListener("pointerdown", beginSelectionDrag);
$("ed-ruler").addEventListener("click", (event) => {
  if (ed.draggingSel || !(ed.duration > 0)) return;
  seek(pointerTime(event));
});
$("ed-lanes").addEventListener("pointerdown", (event) => {
  if (event.target.closest(".ed-wave")) beginSelectionDrag(event);
});
$("ed-timeline").addEventListener("wheel", onTimelineWheel, { passive: false });
$("ed-scrollbar").addEventListener("pointerdown", (event) => {
  if (ed.zoom <= ZOOM_FIT_LIMIT || event.button !== 0) return;
  event.preventDefault();
  scrollbar.dragging = true;
  scrollbarCentre(event);
});
document.addEventListener("pointermove", (event) => {
  if (ed.draggingSel) moveSelectionDrag(event);
  else if (scrollbar.dragging) scrollbarCentre(event);
});
document.addEventListener("pointerup", (event) => {
  if (ed.draggingSel) endSelectionDrag(event);
  scrollbar.dragging = false;
});
document.addEventListener("pointercancel", (event) => {
  if (ed.draggingSel) endSelectionDrag(event);
  scrollbar.dragging = false;
});
