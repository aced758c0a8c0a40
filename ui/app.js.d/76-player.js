// The player: a modal dialog with its own transport over the video element.
// Zoom and pan are a transform on the element, so nothing is decoded again.

// The player's own state: the clip open in it (null while closed), the view
// of the picture, the drags and the timers of its notices.
const pv = {
  clip: null,
  zoom: 1,
  x: 0,
  y: 0,
  dragging: false,
  movedWhileDragging: false,
  scrubbing: false,
  wasPlaying: false,
  dragFrom: null,
  hideTimer: null,
  badgeTimer: null,
  flashTimer: null,
};
const PV_HIDE_MS = 2400;
const PV_BADGE_MS = 900;
const PV_FLASH_MS = 320;
const PV_FRAME_STEP = 1 / 60;
const PV_ZOOM_STEP = 1.3;
const PV_WHEEL_STEP = 1.18;
const PLAYER_PLAY_FAILED = "This clip could not be played. The file may be missing or still uploading.";

function pvVideo() {
  return $("video");
}

// A clip with an object key and no local copy.
function pvIsRemoteOnly(clip) {
  return Boolean(clip && clip.remoteKey && !clip.localPath);
}

async function openPlayer(clip) {
  if (!clip) return;
  pv.clip = clip;
  $("player-name").textContent = clip.name || "";
  const remoteOnly = pvIsRemoteOnly(clip);
  $("player-edit").classList.toggle("hidden", remoteOnly);
  $("player-reveal").classList.toggle("hidden", remoteOnly);
  $("player-delete").textContent = remoteOnly ? "Delete from cloud" : "Delete";
  const link = $("player-link");
  link.classList.remove("hidden");
  link.disabled = false;
  link.textContent = clip.path && !clip.remoteKey ? "Share" : "Copy link";

  pvResetView();
  pvSetSpeed(1);
  pvUnmute();
  $("pv-spinner").classList.remove("hidden");
  openDialog($("overlay"), { focus: $("pv-play"), onClose: stopPlayback });

  let src;
  if (clip.remoteKey) {
    try {
      src = await invoke("cloud_play_url", { key: clip.remoteKey });
    } catch (err) {
      if (pv.clip !== clip) return;
      toast(err, true);
      closePlayer();
      return;
    }
    // Closed, or opened on another clip, while the address was being made.
    if (pv.clip !== clip) return;
  } else {
    src = convertFileSrc(clip.path);
  }
  const video = pvVideo();
  video.src = src;
  video.play().catch(() => {});
}

function closePlayer() {
  closeDialog($("overlay"));
}

// The dialog's close hook: whichever way the player closes, the file is released.
function stopPlayback() {
  const video = pvVideo();
  video.pause();
  video.removeAttribute("src");
  video.load();
  pvResetView();
  pvHideSpeedMenu();
  $("pv-spinner").classList.add("hidden");
  if (document.fullscreenElement && document.exitFullscreen) {
    document.exitFullscreen().catch(() => {});
  }
  pv.clip = null;
}

function playerIsTop() {
  const top = topDialog();
  return Boolean(top && top.el === $("overlay"));
}

// ---- zoom and pan ----

function pvSetZoom(zoom, origin) {
  let offset = null;
  if (origin) {
    const box = $("pv-stage").getBoundingClientRect();
    offset = { cx: origin.x - (box.left + box.width / 2), cy: origin.y - (box.top + box.height / 2) };
  }
  Object.assign(pv, pvZoomView(pv, zoom, offset));
  pvApplyTransform();
  pvFlashBadge(pvZoomPercent(pv.zoom));
}

function pvResetView() {
  pv.zoom = 1;
  pv.x = 0;
  pv.y = 0;
  pv.dragging = false;
  pv.movedWhileDragging = false;
  pvApplyTransform();
}

function pvApplyTransform() {
  const stage = $("pv-stage");
  Object.assign(pv, pvClampPan(pv, stage.clientWidth, stage.clientHeight));
  pvVideo().style.transform = `translate(${pv.x}px, ${pv.y}px) scale(${pv.zoom})`;
  $("pv-zoom-label").textContent = pvZoomPercent(pv.zoom);
  stage.classList.toggle("zoomed", pv.zoom > PV_UNZOOMED);
}

function pvFlashBadge(text) {
  const badge = $("pv-badge");
  badge.textContent = text;
  badge.classList.add("show");
  clearTimeout(pv.badgeTimer);
  pv.badgeTimer = setTimeout(() => badge.classList.remove("show"), PV_BADGE_MS);
}

// ---- speed ----

function pvSetSpeed(rate) {
  pvVideo().playbackRate = rate;
  pvVideo().defaultPlaybackRate = rate;
  $("pv-speed").textContent = pvRateText(rate);
  for (const item of $("pv-speed-menu").children) {
    item.classList.toggle("on", Number(item.dataset.rate) === rate);
  }
  pvFlashBadge(pvRateText(rate) + " speed");
}

function pvHideSpeedMenu() {
  $("pv-speed-menu").classList.add("hidden");
  $("pv-speed").setAttribute("aria-expanded", "false");
}

function pvBuildSpeedMenu() {
  const menu = $("pv-speed-menu");
  for (const rate of SPEEDS) {
    const item = document.createElement("button");
    item.type = "button";
    item.className = "pv-speed-item";
    item.setAttribute("role", "menuitem");
    item.dataset.rate = String(rate);
    item.textContent = pvRateText(rate);
    item.addEventListener("click", () => {
      pvSetSpeed(rate);
      pvHideSpeedMenu();
    });
    menu.append(item);
  }
}

// ---- transport ----

function pvTogglePlay() {
  const video = pvVideo();
  if (video.paused || video.ended) video.play().catch(() => {});
  else video.pause();
}

function pvSyncPlayButton() {
  const playing = !pvVideo().paused;
  const button = $("pv-play");
  button.classList.toggle("playing", playing);
  button.setAttribute("aria-label", playing ? "Pause" : "Play");
}

function pvSeekTo(seconds) {
  const video = pvVideo();
  video.currentTime = pvClampSeek(seconds, video.duration);
  pvSyncProgress();
}

function pvSeekBy(delta) {
  pvSeekTo(pvVideo().currentTime + delta);
}

function pvSyncProgress() {
  const video = pvVideo();
  const ranges = video.buffered;
  const bufferedEnd = ranges && ranges.length ? ranges.end(ranges.length - 1) : null;
  const figures = pvProgress(video.currentTime, video.duration, bufferedEnd);
  $("pv-played").style.width = figures.percent + "%";
  $("pv-knob").style.left = figures.percent + "%";
  $("pv-time").textContent = figures.time;
  $("pv-scrub").setAttribute("aria-valuenow", String(figures.value));
  if (figures.bufferedPercent !== null) $("pv-buffered").style.width = figures.bufferedPercent + "%";
}

function pvScrubFraction(e) {
  const box = $("pv-scrub").getBoundingClientRect();
  return pvBarFraction(e.clientX, box.left, box.width);
}

// Seeks to the pointer's place on the bar, once the duration is known.
function pvSeekFromEvent(e) {
  const d = pvKnownDuration(pvVideo().duration);
  if (!d) return;
  pvSeekTo(pvScrubFraction(e) * d);
}

function pvFlash() {
  const flash = $("pv-flash");
  flash.classList.toggle("paused", pvVideo().paused);
  flash.classList.add("show");
  clearTimeout(pv.flashTimer);
  pv.flashTimer = setTimeout(() => flash.classList.remove("show"), PV_FLASH_MS);
}

function pvToggleFullscreen() {
  if (document.fullscreenElement) {
    if (document.exitFullscreen) document.exitFullscreen().catch(() => {});
    return;
  }
  const stage = $("pv-stage");
  if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
}

// Every clip opens with its sound on; a volume turned to nothing comes back whole.
function pvUnmute() {
  const video = pvVideo();
  if (Number($("pv-volume").value) === 0) {
    $("pv-volume").value = "1";
    video.volume = 1;
  }
  video.muted = false;
  $("pv-mute").classList.remove("muted");
}

function pvToggleMute() {
  const video = pvVideo();
  video.muted = !video.muted;
  $("pv-mute").classList.toggle("muted", video.muted);
}

// ---- auto-hide ----

function pvRestartHideTimer() {
  clearTimeout(pv.hideTimer);
  pv.hideTimer = setTimeout(() => {
    if (!pvVideo().paused && !pv.scrubbing) $("pv-controls").classList.add("idle");
  }, PV_HIDE_MS);
}

function pvWake() {
  $("pv-controls").classList.remove("idle");
  pvRestartHideTimer();
}

// What earlier parts reach through its hook.
provideHook("openPlayer", (...args) => openPlayer(...args));
