// All editor state, one page-wide object, and the view window every drawing
// reads.

const ed = {
  clip: null,
  duration: 0,
  fps: 60,
  segments: [],
  tracks: [],
  ctx: null,              // the audio context, kept for the page's lifetime
  sources: [],
  gains: [],
  playing: false,
  anchorMedia: 0,
  anchorCtx: 0,
  selIn: null,
  selOut: null,
  draggingSel: false,
  dragStart: 0,
  zoom: 1,
  scroll: 0,
  undoStack: [],
  redoStack: [],
  // The three export choices survive from one editing to the next.
  sizeMb: null,
  dest: "copy",
  audio: "mix",
  exporting: false,
  raf: 0,
  // Each opening and closing starts a new session: late answers of an
  // earlier one are dropped.
  session: 0,
  confirming: false,
};

function editorShown() {
  const layer = $("editor");
  return !!layer && !layer.classList.contains("hidden");
}

function exportSheetOpen() {
  return !$("ed-export").classList.contains("hidden");
}

function videoEl() {
  return $("ed-video");
}

function currentTime() {
  return videoEl().currentTime || 0;
}

// The lane control column's width, read from the stylesheet's token.
function laneWidth() {
  const value = parseFloat(getComputedStyle(document.documentElement).getPropertyValue("--lane-w"));
  return Number.isFinite(value) ? value : LANE_W_FALLBACK;
}

function timelineWidth() {
  return $("ed-timeline").clientWidth;
}

function trackWidth() {
  return Math.max(1, timelineWidth() - laneWidth());
}

function viewDur() {
  return viewDurOf(ed.duration, ed.zoom);
}

function viewStart() {
  return viewStartOf(ed.scroll, ed.duration, ed.zoom);
}

function viewState() {
  return { duration: ed.duration, zoom: ed.zoom, scroll: ed.scroll };
}

// The time under a pointer event on the time line.
function pointerTime(event) {
  const box = $("ed-timeline").getBoundingClientRect();
  return xToTime(event.clientX - box.left, laneWidth(), box.width, viewStart(), viewDur());
}
