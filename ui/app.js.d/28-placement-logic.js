// Where floating pieces open: the shared menu, the two panels and the
// tooltip. Pure arithmetic over boxes; the callers measure and move the
// elements.

// An anchor's box: an element's bounding box, or a pointer position {x, y}
// taken as a box of no size.
function anchorBox(anchor) {
  if (!anchor) return null;
  if (typeof anchor.getBoundingClientRect === "function") {
    const r = anchor.getBoundingClientRect();
    return { left: r.left, top: r.top, bottom: r.bottom };
  }
  if (typeof anchor.x === "number" && typeof anchor.y === "number") return { left: anchor.x, top: anchor.y, bottom: anchor.y };
  return null;
}

// The menu opens 4 px under its anchor and stays 10 px inside the window,
// below the title bar (whose bottom is `barBottom`); when both limits cannot
// hold, the 10 px margin at the top or left wins.
function menuPlacement(box, width, height, winWidth, winHeight, barBottom = 0) {
  const left = Math.max(Math.min(box.left, winWidth - width - 10), 10);
  const top = Math.max(Math.min(box.bottom + 4, winHeight - height - 10), barBottom + 10);
  return { left, top };
}

// A panel opens 8 px under its anchor, or above it when there is no room
// below, and stays 12 px inside the window and under the title bar; at the
// left the right-hand limit wins when the two clash.
function panelPlacement(box, width, height, winWidth, winHeight, barBottom = 0) {
  const left = Math.min(Math.max(box.left, 12), winWidth - width - 12);
  const below = box.bottom + 8;
  const above = box.top - height - 8;
  const top = below + height < winHeight - 12 ? below : Math.max(barBottom + 12, above);
  return { left, top };
}

// The height a floating piece may take between the title bar and the
// window's foot, with `margin` kept free at both ends.
function floatingRoom(winHeight, barBottom, margin) {
  return Math.max(0, winHeight - barBottom - 2 * margin);
}

// A tooltip opens 6 px under its anchor, centred on it, or above it when
// there is no room below, and stays 8 px inside the window; where the window
// is too small for that, the top and left margins win.
function tooltipPlacement(box, width, height, winWidth, winHeight) {
  const centred = box.left + (box.right - box.left) / 2 - width / 2;
  const left = Math.max(Math.min(centred, winWidth - width - 8), 8);
  const below = box.bottom + 6;
  const above = box.top - height - 6;
  const top = below + height <= winHeight - 8 ? below : Math.max(Math.min(above, winHeight - height - 8), 8);
  return { left, top };
}
