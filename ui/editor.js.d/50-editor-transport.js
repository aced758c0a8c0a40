// Transport: play, pause, seek, frame steps and the frame loop that skips
// cut regions and keeps the preview audio with the picture.

function setPlayLabel() {
  $("ed-play").textContent = ed.playing ? "Pause" : "Play";
}

function play() {
  const video = videoEl();
  if (!inSegment(ed.segments, currentTime())) video.currentTime = nextSegmentStart(ed.segments, currentTime());
  ed.playing = true;
  setPlayLabel();
  video.play().catch((e) => {
    // A picture that cannot play (no source yet) ends the preview quietly.
    console.warn("preview could not start", e);
    if (ed.playing) pause();
  });
  startAudio(currentTime());
}

function pause() {
  ed.playing = false;
  videoEl().pause();
  stopAudio();
  setPlayLabel();
}

function togglePlay() {
  if (ed.playing) pause();
  else play();
}

function seek(t) {
  const to = clampNumber(t, 0, ed.duration);
  videoEl().currentTime = to;
  if (ed.playing) startAudio(to);
  followPlayhead();
  placePlayhead();
  writeTimeText();
}

function stepFrame(direction) {
  pause();
  seek(currentTime() + direction / ed.fps);
}

// Preview passed the last kept segment (or the picture stopped by itself):
// stop and go back to the first kept segment.
function endOfPreview() {
  pause();
  seek(ed.segments.length ? ed.segments[0].start : 0);
}

function tick() {
  ed.raf = requestAnimationFrame(tick);
  const now = currentTime();
  if (ed.playing && !inSegment(ed.segments, now)) {
    const next = nextSegmentStart(ed.segments, now);
    if (next <= now) endOfPreview();
    else seek(next);
  } else if (ed.playing && ed.ctx && hasDrifted(ed.anchorMedia, ed.anchorCtx, ed.ctx.currentTime, now)) {
    startAudio(now);
  }
  if (ed.playing) followPlayhead();
  placePlayhead();
  writeTimeText();
}

function startFrameLoop() {
  cancelAnimationFrame(ed.raf);
  ed.raf = requestAnimationFrame(tick);
}

// A picture that ends or pauses while preview runs (its stream may be
// shorter than the clip's stated duration) ends the preview instead of
// leaving the audio restarting at a stopped time.
function onPictureStopped() {
  if (editorShown() && ed.playing) endOfPreview();
}

videoEl().addEventListener("ended", onPictureStopped);
videoEl().addEventListener("pause", onPictureStopped);
$("ed-play").addEventListener("click", togglePlay);
$("ed-prev-frame").addEventListener("click", () => stepFrame(-1));
$("ed-next-frame").addEventListener("click", () => stepFrame(1));
