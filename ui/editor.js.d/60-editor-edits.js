// Edits and their history: cut, silence one track over a range, reset, the
// marks, undo and redo.

function updateHistoryButtons() {
  $("ed-undo").disabled = ed.undoStack.length === 0;
  $("ed-redo").disabled = ed.redoStack.length === 0;
}

function currentSnapshot() {
  return historySnapshot(ed.segments, ed.tracks);
}

// Called before every change of the kept segments or of silenced ranges.
function pushHistory() {
  pushUndo(ed.undoStack, ed.redoStack, currentSnapshot());
  updateHistoryButtons();
}

function restoreSnapshot(text) {
  const snap = readSnapshot(text, ed.tracks.length);
  ed.segments = snap.segments;
  ed.tracks.forEach((track, i) => {
    track.mutedSegments = snap.muted[i];
  });
  ed.selIn = null;
  ed.selOut = null;
  redrawAll();
  updateQualityBadge();
  if (ed.playing) startAudio(currentTime());
}

function undo() {
  if (!ed.undoStack.length) return;
  ed.redoStack.push(currentSnapshot());
  restoreSnapshot(ed.undoStack.pop());
  updateHistoryButtons();
}

function redo() {
  if (!ed.redoStack.length) return;
  ed.undoStack.push(currentSnapshot());
  restoreSnapshot(ed.redoStack.pop());
  updateHistoryButtons();
}

function clearSelection() {
  ed.selIn = null;
  ed.selOut = null;
  drawSelection();
}

function cutSelection() {
  if (!hasSelection(ed.selIn, ed.selOut)) {
    toast("Drag across the timeline first, or press I and O to set a range.", true);
    return;
  }
  pushHistory();
  ed.segments = cutRange(ed.segments, ed.selIn, ed.selOut);
  clearSelection();
  drawCutMasks();
  updateQualityBadge();
  if (!ed.segments.length) toast("Everything is cut — nothing left to export. Ctrl+Z to undo.", true);
}

function cutAudioSelection(track) {
  if (!hasSelection(ed.selIn, ed.selOut)) {
    toast("Select a range on the timeline first.", true);
    return;
  }
  pushHistory();
  track.mutedSegments = mergeSegments([...track.mutedSegments, { start: ed.selIn, end: ed.selOut }]);
  drawCutMasks();
  updateQualityBadge();
  if (ed.playing) startAudio(currentTime());
  toast(`${track.name} silenced for that range`);
}

function resetEdits() {
  if (!ed.undoStack.length && ed.segments.length === 1) return;
  pushHistory();
  ed.segments = [{ start: 0, end: ed.duration }];
  for (const track of ed.tracks) track.mutedSegments = [];
  clearSelection();
  drawCutMasks();
  updateQualityBadge();
}

function markIn() {
  const marks = markStart(ed.selIn, ed.selOut, currentTime());
  ed.selIn = marks.selIn;
  ed.selOut = marks.selOut;
  drawSelection();
}

function markOut() {
  const marks = markEnd(ed.selIn, ed.selOut, currentTime());
  ed.selIn = marks.selIn;
  ed.selOut = marks.selOut;
  drawSelection();
}

$("ed-undo").addEventListener("click", undo);
$("ed-redo").addEventListener("click", redo);
$("ed-mark-in").addEventListener("click", markIn);
$("ed-mark-out").addEventListener("click", markOut);
$("ed-cut").addEventListener("click", cutSelection);
$("ed-reset").addEventListener("click", resetEdits);
