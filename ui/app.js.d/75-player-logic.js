// Player maths: clock text, the speed ladder, zoom about a point, the pan
// clamp, seek targets and the progress figures. No DOM here.

const SPEEDS = [0.25, 0.5, 0.75, 1, 1.25, 1.5, 2, 3, 4];
const PV_MIN_ZOOM = 1;
const PV_MAX_ZOOM = 8;
// At or under this zoom the picture counts as unzoomed and goes back to the centre.
const PV_UNZOOMED = 1.001;

// Whole minutes without leading zeros, a colon and two-digit whole seconds.
function fmtClock(secs) {
  if (typeof secs !== "number" || !Number.isFinite(secs)) return "0:00";
  const whole = Math.floor(Math.max(0, secs));
  const minutes = Math.floor(whole / 60);
  const seconds = whole % 60;
  return minutes + ":" + String(seconds).padStart(2, "0");
}

// The rate in its shortest decimal form followed by the multiplication sign.
function pvRateText(rate) {
  return String(rate) + "\u00d7";
}

// The rate one step up (+1) or down (-1) the ladder; a rate not on it counts as 1x.
function pvStepSpeed(rate, direction) {
  let index = SPEEDS.indexOf(rate);
  if (index < 0) index = SPEEDS.indexOf(1);
  const next = Math.min(SPEEDS.length - 1, Math.max(0, index + direction));
  return SPEEDS[next];
}

function pvClampZoom(zoom) {
  if (!Number.isFinite(zoom)) return PV_MIN_ZOOM;
  return Math.min(PV_MAX_ZOOM, Math.max(PV_MIN_ZOOM, zoom));
}

// The view after asking for `wanted` zoom. With an origin (the pointer's
// offset from the stage centre, {cx, cy}) the point under it stays put.
function pvZoomView(view, wanted, origin) {
  const zoom = pvClampZoom(wanted);
  let x = view.x;
  let y = view.y;
  if (origin && zoom > 1) {
    const ratio = zoom / view.zoom;
    x = origin.cx - (origin.cx - x) * ratio;
    y = origin.cy - (origin.cy - y) * ratio;
  }
  if (zoom <= PV_UNZOOMED) {
    x = 0;
    y = 0;
  }
  return { zoom, x, y };
}

// The pan limited so the scaled picture never leaves the stage.
function pvClampPan(view, stageWidth, stageHeight) {
  const maxX = (stageWidth * (view.zoom - 1)) / 2;
  const maxY = (stageHeight * (view.zoom - 1)) / 2;
  const limit = (v, max) => Math.min(max, Math.max(-max, v));
  return { zoom: view.zoom, x: limit(view.x, maxX), y: limit(view.y, maxY) };
}

function pvZoomPercent(zoom) {
  return Math.round(zoom * 100) + "%";
}

// A duration the video does not report yet counts as 0.
function pvKnownDuration(duration) {
  return typeof duration === "number" && Number.isFinite(duration) && duration > 0 ? duration : 0;
}

// A seek target kept within 0..duration.
function pvClampSeek(target, duration) {
  const d = pvKnownDuration(duration);
  if (!Number.isFinite(target)) return 0;
  return Math.min(d, Math.max(0, target));
}

// The pointer's place on a bar as a fraction 0..1.
function pvBarFraction(pointerX, barLeft, barWidth) {
  if (!(barWidth > 0)) return 0;
  return Math.min(1, Math.max(0, (pointerX - barLeft) / barWidth));
}

// What the seek bar and the time read for a video's current state.
function pvProgress(currentTime, duration, bufferedEnd) {
  const d = pvKnownDuration(duration);
  const t = Number.isFinite(currentTime) ? currentTime : 0;
  const percent = d ? (t / d) * 100 : 0;
  const figures = {
    percent,
    value: Math.round(percent),
    time: fmtClock(t) + " / " + fmtClock(d),
    bufferedPercent: null,
  };
  if (d && typeof bufferedEnd === "number" && Number.isFinite(bufferedEnd)) {
    figures.bufferedPercent = Math.min(100, (bufferedEnd / d) * 100);
  }
  return figures;
}
