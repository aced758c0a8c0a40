// The pieces of a card's meta line: text spans and dot separators.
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
