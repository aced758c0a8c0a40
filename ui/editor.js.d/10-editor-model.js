// The editor's pure model: kept segments and silenced ranges, history
// snapshots, the fader scale, the mix headroom, the export request, the time
// line's maths and its texts. Nothing here touches the page.

const MAX_HISTORY = 60;
const GAIN_MIN_DB = -60;
const GAIN_MAX_DB = 18;
const FADER_OFF_DB = GAIN_MIN_DB - 1;   // the bottom detent: silence outright
const FADER_STEP_DB = 0.5;
const DECODE_TIMEOUT_MS = 15000;
const DURATION_WAIT_MS = 4000;
const EDIT_SAMPLE_RATE = 48000;
const ZOOM_MIN = 1;
const ZOOM_MAX = 40;
const ZOOM_FIT_LIMIT = 1.001;
const MIN_PIECE_SECS = 0.02;            // kept pieces and ranges must be longer
const MIN_SELECTION_SECS = 0.05;        // a shorter drag only seeks
const SEGMENT_EDGE_SLACK = 0.001;
const DRIFT_LIMIT_SECS = 0.08;
const FOLLOW_EDGE = 0.08;               // follow the playhead outside 8 % .. 92 %
const LANE_W_FALLBACK = 236;
const RULER_TICK_PX = 90;
const RULER_STEPS = [0.02, 0.05, 0.1, 0.25, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300];
const RULER_STEP_MAX = 600;
const WAVE_SCAN_SAMPLES = 512;
const WAVE_FILL = 0.92;
const PEAK_STRIDE = 64;
const MIX_CEILING = 0.99;
// Float noise must not turn a 0.02 s piece into "longer than 0.02 s".
const TIME_EPSILON = 1e-9;

function clampNumber(value, lo, hi) {
  return Math.min(Math.max(value, lo), hi);
}

function plural(n, word) {
  return `${n} ${word}${n === 1 ? "" : "s"}`;
}

function copyRange(r) {
  return { start: r.start, end: r.end };
}

function longerThanPiece(start, end) {
  return end - start > MIN_PIECE_SECS + TIME_EPSILON;
}

// Ranges of 0.02 s or less are dropped; the rest are sorted and every range
// that starts within 0.02 s of the previous end is folded into it.
function mergeSegments(ranges) {
  const sorted = ranges.filter((r) => longerThanPiece(r.start, r.end)).map(copyRange)
    .sort((a, b) => a.start - b.start);
  const merged = [];
  for (const r of sorted) {
    const last = merged[merged.length - 1];
    if (last && r.start <= last.end + MIN_PIECE_SECS + TIME_EPSILON) last.end = Math.max(last.end, r.end);
    else merged.push(r);
  }
  return merged;
}

// Removes [a, b] from every kept segment; pieces of 0.02 s or less go too.
function cutRange(segments, a, b) {
  const kept = [];
  for (const s of segments) {
    if (b <= s.start || a >= s.end) {
      kept.push(copyRange(s));
      continue;
    }
    if (a > s.start && longerThanPiece(s.start, Math.min(a, s.end))) kept.push({ start: s.start, end: Math.min(a, s.end) });
    if (b < s.end && longerThanPiece(Math.max(b, s.start), s.end)) kept.push({ start: Math.max(b, s.start), end: s.end });
  }
  return kept;
}

// The cut regions: the gaps between kept segments over [0, duration].
function cutGaps(segments, duration) {
  const gaps = [];
  let cursor = 0;
  for (const s of segments) {
    if (s.start > cursor) gaps.push({ start: cursor, end: s.start });
    cursor = Math.max(cursor, s.end);
  }
  if (cursor < duration) gaps.push({ start: cursor, end: duration });
  return gaps;
}

function keptSeconds(segments) {
  return segments.reduce((sum, s) => sum + Math.max(0, s.end - s.start), 0);
}

function inSegment(segments, t) {
  return segments.some((s) => s.start - SEGMENT_EDGE_SLACK <= t && t < s.end);
}

function nextSegmentStart(segments, t) {
  const next = segments.find((s) => s.start > t);
  if (next) return next.start;
  return segments.length ? segments[0].start : 0;
}

function hasSelection(selIn, selOut) {
  return selIn != null && selOut != null && selOut > selIn;
}

// Marks keep the pair ordered: a mark past the other end swaps them.
function markStart(selIn, selOut, t) {
  if (selOut != null && t >= selOut) return { selIn: selOut, selOut: t };
  return { selIn: t, selOut };
}

function markEnd(selIn, selOut, t) {
  if (selIn != null && t <= selIn) return { selIn: t, selOut: selIn };
  return { selIn, selOut: t };
}

// ----- history ---------------------------------------------------------------

function historySnapshot(segments, tracks) {
  return JSON.stringify({ segments, muted: tracks.map((t) => t.mutedSegments) });
}

// The snapshot's kept segments and, per track position, its silenced ranges
// (none where the snapshot has no entry).
function readSnapshot(text, trackCount) {
  const snap = JSON.parse(text);
  const muted = [];
  for (let i = 0; i < trackCount; i += 1) {
    muted.push(Array.isArray(snap.muted) && Array.isArray(snap.muted[i]) ? snap.muted[i].map(copyRange) : []);
  }
  return { segments: (snap.segments || []).map(copyRange), muted };
}

function pushUndo(undoStack, redoStack, snapshot) {
  undoStack.push(snapshot);
  while (undoStack.length > MAX_HISTORY) undoStack.shift();
  redoStack.length = 0;
}

// ----- gains -----------------------------------------------------------------

function dbToGain(db) {
  return Math.pow(10, db / 20);
}

function faderGain(db) {
  return db <= FADER_OFF_DB ? 0 : dbToGain(db);
}

function faderReadout(db) {
  if (db <= FADER_OFF_DB) return "off";
  const text = Math.abs(db) < 0.05 ? "0.0" : db.toFixed(1);
  return db >= 0.05 ? `+${text}` : text;
}

function effectiveGain(track, tracks) {
  if (track.muted) return 0;
  if (tracks.some((t) => t.solo) && !track.solo) return 0;
  return track.gain;
}

// One factor for every track that brings the mixed sum's peak (first channel,
// every 64th frame, the whole clip) inside 0.99 of full scale.
// inputs: [{samples (array-like), gain (effective)}]; a track without samples
// or without gain is not counted.
function mixHeadroomFactor(inputs) {
  const counted = inputs.filter((i) => i.gain > 0 && i.samples);
  if (!counted.length) return 1;
  const longest = Math.max(...counted.map((c) => c.samples.length));
  let peak = 0;
  for (let i = 0; i < longest; i += PEAK_STRIDE) {
    let sum = 0;
    for (const c of counted) if (i < c.samples.length) sum += c.samples[i] * c.gain;
    peak = Math.max(peak, Math.abs(sum));
  }
  return peak > MIX_CEILING ? MIX_CEILING / peak : 1;
}

function headroomNotice(factor) {
  return `Mix pulled down ${Math.abs(20 * Math.log10(factor)).toFixed(1)} dB so the boost does not clip`;
}

// Events for one track's gain stage starting at the media time `offset`,
// played from the context time `now`: [time, value] pairs after the first,
// which sets the gain at once.
function gainAutomation(gain, mutedSegments, offset, now) {
  const events = [[now, gain]];
  if (gain <= 0) return events;
  for (const r of mutedSegments) {
    if (r.end <= offset) continue;
    events.push([now + Math.max(0, r.start - offset), 0]);
    events.push([now + Math.max(0, r.end - offset), gain]);
  }
  return events;
}

function hasDrifted(anchorMedia, anchorCtx, ctxNow, videoTime) {
  return Math.abs(anchorMedia + (ctxNow - anchorCtx) - videoTime) > DRIFT_LIMIT_SECS;
}

// ----- the export request ----------------------------------------------------

// tracks: [{index, name, effective, mutedSegments}] in editor order.
function buildExportRequest({ source, segments, tracks, mixing, factor, sizeMb, output, replace }) {
  return {
    source,
    segments: segments.map(copyRange),
    tracks: tracks.map((t) => ({
      index: t.index,
      name: t.name,
      gain: t.effective * factor,
      muted: t.effective === 0,
      mutedSegments: t.mutedSegments.map(copyRange),
    })),
    mixDown: mixing,
    targetSizeMb: sizeMb == null ? null : sizeMb,
    output: output || "out.mp4",
    replaceOriginal: replace,
  };
}

// The export's file name without its extension: one bare name (separators
// and control characters removed, one trailing ".mp4" dropped), or
// "{clip name} edit" when nothing is left.
function exportBaseName(field, clipName) {
  // eslint-disable-next-line no-control-regex
  let name = String(field || "").replace(/[/\\\u0000-\u001f\u007f]/g, "").trim();
  name = name.replace(/\.mp4$/i, "").trim();
  return name || `${clipName} edit`;
}

function exportOutputName(dest, field, clipName) {
  return dest === "replace" ? `${clipName}.mp4` : `${exportBaseName(field, clipName)}.mp4`;
}

function exportNote(segments, duration) {
  return `${keptSeconds(segments).toFixed(1)}s of ${duration.toFixed(1)}s kept — ${plural(segments.length, "segment")}`;
}

function exportDestinationText(dest, clipName, field, folder) {
  if (dest === "replace") return `Replaces “${clipName}”. The original moves to Recently deleted, so you can undo it.`;
  return `Writes “${exportBaseName(field, clipName)}.mp4” into ${folder}. The original is untouched.`;
}

function lastPathComponent(path, fallback) {
  return String(path || "").split(/[\\/]/).pop() || fallback;
}

function undecodedNotice(n) {
  return `${plural(n, "track")} could not be previewed. Trimming and export still work.`;
}

// ----- time and pixels ---------------------------------------------------------

function viewDurOf(duration, zoom) {
  return duration / zoom;
}

function viewStartOf(scroll, duration, zoom) {
  const max = duration - viewDurOf(duration, zoom);
  return max <= 0 ? 0 : clampNumber(scroll, 0, max);
}

function clampScroll(scroll, duration, zoom) {
  return clampNumber(scroll, 0, Math.max(0, duration - viewDurOf(duration, zoom)));
}

// A new {zoom, scroll} that keeps `focus` under the same pixel.
function zoomAbout(view, z, focus) {
  const { duration } = view;
  const zoom = clampNumber(z, ZOOM_MIN, ZOOM_MAX);
  if (!(duration > 0)) return { zoom, scroll: 0 };
  const vs = viewStartOf(view.scroll, duration, view.zoom);
  const fraction = (focus - vs) / viewDurOf(duration, view.zoom);
  const scroll = focus - fraction * viewDurOf(duration, zoom);
  return { zoom, scroll: clampScroll(scroll, duration, zoom) };
}

// The selection fills the middle 1/1.2 of the view with a tenth of its span
// to each side (the view is centred on the selection's middle).
function zoomToRange(duration, selIn, selOut) {
  const span = Math.max(0.2, selOut - selIn);
  const zoom = clampNumber(duration / (1.2 * span), ZOOM_MIN, ZOOM_MAX);
  const middle = (selIn + selOut) / 2;
  return { zoom, scroll: clampScroll(middle - viewDurOf(duration, zoom) / 2, duration, zoom) };
}

function timeToX(t, laneW, trackW, vs, vd) {
  return laneW + ((t - vs) / vd) * trackW;
}

function timeToPercent(t, vs, vd) {
  return ((t - vs) / vd) * 100;
}

// The time under a pointer at x from the time line's left edge.
function xToTime(x, laneW, timelineW, vs, vd) {
  const trackW = Math.max(1, timelineW - laneW);
  return vs + ((clampNumber(x, laneW, Math.max(laneW, timelineW)) - laneW) / trackW) * vd;
}

// The new scroll when the playhead left the middle 84 % of a zoomed view, or
// null when the view may stay.
function followScroll(view, t) {
  if (view.zoom <= ZOOM_FIT_LIMIT || !(view.duration > 0)) return null;
  const vs = viewStartOf(view.scroll, view.duration, view.zoom);
  const vd = viewDurOf(view.duration, view.zoom);
  const fraction = (t - vs) / vd;
  if (fraction >= FOLLOW_EDGE && fraction <= 1 - FOLLOW_EDGE) return null;
  return clampScroll(t - vd / 2, view.duration, view.zoom);
}

function zoomReadout(duration, zoom) {
  return zoom <= ZOOM_FIT_LIMIT ? "Fit" : `${fmtT(viewDurOf(duration, zoom))} visible`;
}

// Placement of a mask in percent of a wave column, or null when it lies
// wholly outside the view.
function maskSpan(start, end, vs, vd) {
  const a = timeToPercent(start, vs, vd);
  const b = timeToPercent(end, vs, vd);
  if (b <= 0 || a >= 100) return null;
  const left = Math.max(0, a);
  return { left, width: Math.min(100, b) - left };
}

function rulerStep(viewDur, rulerWidth) {
  const target = viewDur / Math.max(2, Math.floor(rulerWidth / RULER_TICK_PX));
  return RULER_STEPS.find((s) => s >= target) || RULER_STEP_MAX;
}

// Ticks {t, percent, label} over the visible window, a tick about every 90 px.
function rulerTicks(vs, vd, rulerWidth) {
  if (!(vd > 0)) return [];
  const step = rulerStep(vd, rulerWidth);
  const format = step < 1 ? fmtTLong : fmtT;
  const ticks = [];
  for (let k = Math.ceil(vs / step); k * step <= vs + vd + 0.000001; k += 1) {
    const t = k * step;
    const percent = timeToPercent(t, vs, vd);
    if (percent < -1 || percent > 101) continue;
    ticks.push({ t, percent, label: format(t) });
  }
  return ticks;
}

// One bar {x, y, h} per pixel column from the minimum and maximum of the
// column's samples (at most about 512 scanned).
function waveBars(samples, rate, vs, vd, width, height) {
  const bars = [];
  const mid = height / 2;
  const length = samples.length;
  for (let x = 0; x < width; x += 1) {
    const t0 = vs + (x / width) * vd;
    const t1 = vs + ((x + 1) / width) * vd;
    const i0 = Math.max(0, Math.floor(t0 * rate));
    if (i0 >= length) break;
    const i1 = Math.min(length, Math.max(i0 + 1, Math.ceil(t1 * rate)));
    const step = Math.max(1, Math.floor((i1 - i0) / WAVE_SCAN_SAMPLES));
    let min = 1;
    let max = -1;
    for (let i = i0; i < i1; i += step) {
      const v = samples[i];
      if (v < min) min = v;
      if (v > max) max = v;
    }
    if (max < min) continue;
    const top = mid - max * mid * WAVE_FILL;
    const bottom = mid - min * mid * WAVE_FILL;
    bars.push({ x, y: top, h: Math.max(1, bottom - top) });
  }
  return bars;
}

// ----- time formats ----------------------------------------------------------

// 65.5 s reads 1:05.
function fmtT(secs) {
  const s = Math.max(0, Number(secs) || 0);
  const m = Math.floor(s / 60);
  return `${m}:${String(Math.floor(s - m * 60)).padStart(2, "0")}`;
}

// 65.5 s reads 1:05.50.
function fmtTLong(secs) {
  const hundredths = Math.round(Math.max(0, Number(secs) || 0) * 100);
  const m = Math.floor(hundredths / 6000);
  const rest = (hundredths - m * 6000) / 100;
  return `${m}:${rest.toFixed(2).padStart(5, "0")}`;
}
