// Writes that leave the page alone when the value is already there. The
// status poll runs every second while the window stands open: a write of the
// same text still replaces the text node and makes the engine lay out and
// repaint it, so each of these compares first and touches nothing on a match.
function setText(id, text) {
  const el = typeof id === "string" ? $(id) : id;
  if (el && el.textContent !== text) el.textContent = text;
}

// A property (title, an aria attribute's reflection) set only when it differs.
function setProp(el, name, value) {
  if (el && el[name] !== value) el[name] = value;
}

// An attribute set only when it differs.
function setAttr(el, name, value) {
  if (el && el.getAttribute(name) !== value) el.setAttribute(name, value);
}

// A class put on or taken off only when its state differs.
function setClass(el, name, on) {
  if (el && el.classList.contains(name) !== Boolean(on)) el.classList.toggle(name, Boolean(on));
}

// An inline style property set only when it differs.
function setStyle(el, name, value) {
  if (el && el.style[name] !== value) el.style[name] = value;
}
