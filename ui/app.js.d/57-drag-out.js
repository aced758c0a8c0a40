// Dragging clips out of the window: once a press on a card has moved 8 px
// with only the primary button held, the system takes over the drag with
// the real files.

const DRAG_THRESHOLD_PX = 8;
const DRAG_CLICK_GUARD_MS = 600;

function dragPaths(clip) {
  const list = selection.keys.size > 0 && isSelected(clip) ? selectedClips() : [clip];
  return list.map(localFileOf).filter((p) => p !== "");
}

function wireDragOut(card, clip) {
  if (isCloudOnly(clip)) return;
  card.dataset.draggable = "true";
  let start = null;
  card.addEventListener("pointerdown", (event) => {
    start = null;
    if (event.button !== 0) return;
    if (event.target.closest(".pick, .fav-btn, .more-btn, .cloud")) return;
    start = { x: event.clientX, y: event.clientY };
  });
  card.addEventListener("pointermove", (event) => {
    if (!start || event.buttons !== 1) return;
    if (Math.hypot(event.clientX - start.x, event.clientY - start.y) < DRAG_THRESHOLD_PX) return;
    start = null;
    const paths = dragPaths(clip);
    if (paths.length === 0) return;
    card.classList.add("dragging");
    setTimeout(() => card.classList.remove("dragging"), DRAG_CLICK_GUARD_MS);
    invoke("start_file_drag", { paths }).catch((err) => toast(String(err), true));
  });
  for (const end of ["pointerup", "pointercancel", "pointerleave"]) {
    card.addEventListener(end, () => { start = null; });
  }
}
