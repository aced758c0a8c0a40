// Drawing the time line: ruler, waveforms, cut masks, playhead, selection and
// the zoom display; zoom and scroll.

function drawRuler() {
  const ruler = $("ed-ruler");
  ruler.replaceChildren();
  if (!(ed.duration > 0)) return;
  for (const tick of rulerTicks(viewStart(), viewDur(), ruler.clientWidth || trackWidth())) {
    const mark = document.createElement("div");
    mark.className = "ed-tick";
    mark.style.left = `${tick.percent}%`;
    const label = document.createElement("span");
    label.textContent = tick.label;
    mark.append(label);
    ruler.append(mark);
  }
}

function drawWave(track) {
  const canvas = track.canvas;
  if (!canvas) return;
  const ratio = window.devicePixelRatio || 1;
  const width = Math.max(1, Math.floor(canvas.clientWidth * ratio));
  const height = Math.max(1, Math.floor(canvas.clientHeight * ratio));
  canvas.width = width;
  canvas.height = height;
  const g = canvas.getContext("2d");
  g.setTransform(ratio, 0, 0, ratio, 0, 0);
  const w = width / ratio;
  const h = height / ratio;
  g.clearRect(0, 0, w, h);
  if (!track.buffer || !(ed.duration > 0)) {
    g.fillStyle = "#242a35";
    g.fillRect(0, Math.floor(h / 2), w, 1);
    return;
  }
  const tint = getComputedStyle(track.lane).getPropertyValue("--src").trim();
  g.fillStyle = tint || "#4a4a58";
  const columns = Math.max(1, Math.floor(w));
  for (const bar of waveBars(track.samples, track.buffer.sampleRate, viewStart(), viewDur(), columns, h)) {
    g.fillRect(bar.x, bar.y, 1, bar.h);
  }
}

function drawAllWaves() {
  for (const track of ed.tracks) drawWave(track);
}

function placeMask(column, className, range) {
  const span = maskSpan(range.start, range.end, viewStart(), viewDur());
  if (!span) return;
  const mask = document.createElement("div");
  mask.className = className;
  mask.style.left = `${span.left}%`;
  mask.style.width = `${span.width}%`;
  column.append(mask);
}

function drawCutMasks() {
  for (const track of ed.tracks) {
    if (track.column) for (const old of track.column.querySelectorAll(".cutmask, .audiomask")) old.remove();
  }
  if (!(ed.duration > 0)) return;
  const gaps = cutGaps(ed.segments, ed.duration);
  for (const track of ed.tracks) {
    if (!track.column) continue;
    for (const gap of gaps) placeMask(track.column, "cutmask", gap);
    for (const range of track.mutedSegments) placeMask(track.column, "audiomask", range);
  }
}

function placePlayhead() {
  const head = $("ed-playhead");
  if (!(ed.duration > 0)) {
    head.classList.add("hidden");
    return;
  }
  const laneW = laneWidth();
  const trackW = trackWidth();
  const x = timeToX(currentTime(), laneW, trackW, viewStart(), viewDur());
  const outside = x < laneW - 1 || x > laneW + trackW + 1;
  head.classList.toggle("hidden", outside);
  if (!outside) head.style.left = `${x}px`;
}

function drawSelection() {
  const sel = $("ed-sel");
  if (!hasSelection(ed.selIn, ed.selOut) || !(ed.duration > 0)) {
    sel.classList.add("hidden");
    return;
  }
  const laneW = laneWidth();
  const trackW = trackWidth();
  const edge = (t) => clampNumber(timeToX(t, laneW, trackW, viewStart(), viewDur()), laneW, laneW + trackW);
  const left = edge(ed.selIn);
  const right = edge(ed.selOut);
  if (right - left < 0.5) {
    sel.classList.add("hidden");
    return;
  }
  sel.style.left = `${left}px`;
  sel.style.width = `${right - left}px`;
  sel.classList.remove("hidden");
}

function syncZoomDisplay() {
  $("ed-zoom").value = String(ed.zoom);
  $("ed-zoom-readout").textContent = zoomReadout(ed.duration, ed.zoom);
  const thumb = $("ed-scrollthumb");
  thumb.style.width = `${100 / ed.zoom}%`;
  thumb.style.left = `${ed.duration > 0 ? (viewStart() / ed.duration) * 100 : 0}%`;
  $("ed-scrollbar").classList.toggle("idle", ed.zoom <= ZOOM_FIT_LIMIT);
}

// The parts that depend on the view window.
function redrawView() {
  syncZoomDisplay();
  drawRuler();
  drawAllWaves();
  drawCutMasks();
  drawSelection();
  placePlayhead();
}

function writeTimeText() {
  $("ed-time").textContent = `${fmtTLong(currentTime())} / ${fmtTLong(ed.duration)}`;
}

function redrawAll() {
  redrawView();
  writeTimeText();
}

function setZoom(z, anchor) {
  const focus = anchor == null ? currentTime() : anchor;
  const next = zoomAbout(viewState(), z, focus);
  ed.zoom = next.zoom;
  ed.scroll = next.scroll;
  redrawView();
}

function setScroll(scroll) {
  ed.scroll = clampScroll(scroll, ed.duration, ed.zoom);
  redrawView();
}

function zoomFit() {
  ed.scroll = 0;
  ed.zoom = 1;
  redrawView();
}

function zoomToSelection() {
  if (!hasSelection(ed.selIn, ed.selOut)) {
    toast("Select a range first.", true);
    return;
  }
  const next = zoomToRange(ed.duration, ed.selIn, ed.selOut);
  ed.zoom = next.zoom;
  ed.scroll = next.scroll;
  redrawView();
}

function followPlayhead() {
  const scroll = followScroll(viewState(), currentTime());
  if (scroll == null) return;
  ed.scroll = scroll;
  syncZoomDisplay();
  drawRuler();
  drawAllWaves();
  drawCutMasks();
  drawSelection();
}

window.addEventListener("resize", () => {
  if (!editorShown()) return;
  ed.scroll = clampScroll(ed.scroll, ed.duration, ed.zoom);
  redrawAll();
});
$("ed-zoom").addEventListener("input", () => setZoom(Number($("ed-zoom").value)));
$("ed-zoom-fit").addEventListener("click", zoomFit);
$("ed-zoom-sel").addEventListener("click", zoomToSelection);
