// The card's marks: the spinner that closes into a tick, the logo, the error glyph.
const SVG_NS = "http://www.w3.org/2000/svg";
const RING = '<g class="orbit"><circle class="ring" cx="12" cy="12" r="8.6" transform="rotate(-90 12 12)"/>' +
  '<circle class="arc" cx="12" cy="12" r="8.6" transform="rotate(-90 12 12)"/></g>' +
  '<path class="tick" d="M7.7 12.3L10.7 15.3L16.4 9.1" pathLength="1"/>';
const ERROR_GLYPH = '<circle cx="12" cy="12" r="8.4"/><path d="M12 7.6v5"/><circle class="dot" cx="12" cy="15.9" r="1.1"/>';
const RETIRE_FALLBACK_MS = 400;

function glyph(markup, className) {
  const svg = document.createElementNS(SVG_NS, "svg");
  svg.setAttribute("viewBox", "0 0 24 24");
  svg.setAttribute("aria-hidden", "true");
  svg.setAttribute("class", className);
  svg.innerHTML = markup;
  return svg;
}

function markSlot(kind) {
  const slot = document.createElement("div");
  slot.className = "mark-slot";
  slot.dataset.kind = kind;
  if (kind === "saving" || kind === "saved") {
    slot.append(glyph(RING, kind === "saved" ? "spinner done" : "spinner"));
  } else if (kind === "ready") {
    const logo = document.createElement("img");
    logo.src = "app-icon.png";
    logo.alt = "";
    slot.append(logo);
  } else {
    slot.append(glyph(ERROR_GLYPH, "error-glyph"));
  }
  return slot;
}

// A leaving slot goes when its animation ends, or after 400 ms at the latest
// (reduced motion switches the animation off, and no end event comes).
function retire(slot) {
  slot.classList.add("out");
  const remove = () => slot.remove();
  slot.addEventListener("animationend", (e) => {
    if (e.target === slot) remove();
  });
  setTimeout(remove, RETIRE_FALLBACK_MS);
}

function setMark(kind) {
  const cell = document.getElementById("mark");
  let slots = [...cell.querySelectorAll(":scope > .mark-slot")];
  if (slots.length > 1) {
    cell.replaceChildren();
    slots = [];
  }
  const current = slots.find((s) => !s.classList.contains("out")) || null;
  if (kind === "saved" && current && current.dataset.kind === "saving") {
    current.dataset.kind = "saved";
    const drawing = current.querySelector(".spinner");
    if (drawing) drawing.classList.add("done");
    return;
  }
  const next = markSlot(kind);
  if (current) retire(current);
  cell.append(next);
}
