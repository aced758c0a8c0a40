// The selection of clips in a grid: keys (selKey), not records, so it
// survives reloads for every clip still shown. Pure logic.

// The selection's state, changed only by the functions here and of the
// selection view: the selection keys of the picked clips, and the position
// in the grid (libraryState.lastRendered) of the card toggled last, the
// anchor of a range, or null.
const selection = { keys: new Set(), anchor: null };

// Toggles one clip, or with `range` adds every clip between the anchor and
// it (both included; nothing is removed, the anchor stays). Answers false
// when the clip is not in the list handed in.
function applySelection(list, clip, range) {
  const key = selKey(clip);
  const index = list.findIndex((c) => selKey(c) === key);
  if (range && selection.anchor !== null && index >= 0) {
    const from = Math.min(selection.anchor, index);
    const to = Math.max(selection.anchor, index);
    for (let i = from; i <= to && i < list.length; i += 1) selection.keys.add(selKey(list[i]));
    return true;
  }
  if (selection.keys.has(key)) selection.keys.delete(key);
  else selection.keys.add(key);
  selection.anchor = index >= 0 ? index : null;
  return index >= 0;
}

function selectionFrom(list) {
  return list.filter((clip) => selection.keys.has(selKey(clip)));
}

// Drops every key that belongs to no clip of the list.
function pruneSelection(list) {
  const shown = new Set(list.map(selKey));
  for (const key of [...selection.keys]) if (!shown.has(key)) selection.keys.delete(key);
}

// The bar's figures: "{n} selected" and the total size and length.
function selectionSummary(list) {
  const bytes = list.reduce((sum, c) => sum + (c.size_bytes || 0), 0);
  const secs = list.reduce((sum, c) => sum + (c.meta?.duration_secs || 0), 0);
  const meta = [fmtSize(bytes)];
  if (secs > 0) meta.push(fmtDuration(secs));
  return { count: list.length + " selected", meta: meta.join(" \u00b7 ") };
}
