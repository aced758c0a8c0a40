// Small text pieces: an element holding a text, and the pieces of a card's
// meta line (text spans and dot separators).
function textEl(tag, className, text) {
  const el = document.createElement(tag);
  if (className) el.className = className;
  if (text !== undefined) el.textContent = text;
  return el;
}

function sep() {
  const el = document.createElement("span");
  el.className = "sep";
  el.setAttribute("aria-hidden", "true");
  return el;
}

function metaText(text) {
  const el = document.createElement("span");
  el.textContent = text === undefined || text === null ? "" : String(text);
  return el;
}
