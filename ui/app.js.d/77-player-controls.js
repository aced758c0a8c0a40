// The player's controls, keys and action bar, wired once at start-up.

function pvFocusInField() {
  const el = document.activeElement;
  return Boolean(el && ["INPUT", "TEXTAREA", "SELECT"].includes(el.tagName));
}

// Keys act while the player is the topmost dialog and the focus is not in a field.
function pvOnKey(e) {
  if (!pv.clip || !playerIsTop() || pvFocusInField()) return;
  if (e.ctrlKey || e.metaKey || e.altKey) return;
  const key = e.key.toLowerCase();
  const big = e.shiftKey ? 10 : 5;
  const actions = {
    " ": () => pvTogglePlay(),
    k: () => pvTogglePlay(),
    arrowright: () => pvSeekBy(big),
    l: () => pvSeekBy(big),
    arrowleft: () => pvSeekBy(-big),
    j: () => pvSeekBy(-big),
    ",": () => pvSeekBy(-PV_FRAME_STEP),
    ".": () => pvSeekBy(PV_FRAME_STEP),
    m: () => $("pv-mute").click(),
    f: () => $("pv-fullscreen").click(),
    "+": () => pvSetZoom(pv.zoom * PV_ZOOM_STEP),
    "=": () => pvSetZoom(pv.zoom * PV_ZOOM_STEP),
    "-": () => pvSetZoom(pv.zoom / PV_ZOOM_STEP),
    0: () => pvResetView(),
    arrowup: () => pvSetSpeed(pvStepSpeed(pvVideo().playbackRate, +1)),
    arrowdown: () => pvSetSpeed(pvStepSpeed(pvVideo().playbackRate, -1)),
    e: () => {
      if (!$("player-edit").classList.contains("hidden")) $("player-edit").click();
    },
  };
  const action = actions[key];
  if (!action) return;
  if ([" ", "k", "arrowright", "l", "arrowleft", "j", "arrowup", "arrowdown"].includes(key)) e.preventDefault();
  action();
}

function pvWireStage() {
  const stage = $("pv-stage");
  const video = pvVideo();
  const onControls = (e) => Boolean(e.target.closest && e.target.closest("#pv-controls"));
  stage.addEventListener("click", (e) => {
    if (pv.movedWhileDragging || onControls(e)) return;
    pvTogglePlay();
    pvFlash();
  });
  stage.addEventListener("dblclick", (e) => {
    if (!onControls(e)) $("pv-fullscreen").click();
  });
  stage.addEventListener(
    "wheel",
    (e) => {
      e.preventDefault();
      if (onControls(e)) return;
      const factor = e.deltaY < 0 ? PV_WHEEL_STEP : 1 / PV_WHEEL_STEP;
      pvSetZoom(pv.zoom * factor, { x: e.clientX, y: e.clientY });
    },
    { passive: false },
  );
  stage.addEventListener("pointerdown", (e) => {
    if (e.button !== 0 || pv.zoom <= PV_UNZOOMED || onControls(e)) return;
    pv.dragging = true;
    pv.movedWhileDragging = false;
    pv.dragFrom = { x: e.clientX - pv.x, y: e.clientY - pv.y };
    if (stage.setPointerCapture) stage.setPointerCapture(e.pointerId);
  });
  stage.addEventListener("pointermove", (e) => {
    if (!pv.dragging) return;
    pv.x = e.clientX - pv.dragFrom.x;
    pv.y = e.clientY - pv.dragFrom.y;
    pv.movedWhileDragging = true;
    pvApplyTransform();
  });
  const endPan = () => {
    if (!pv.dragging) return;
    pv.dragging = false;
    // Cleared after this event, so the click that ends a pan is ignored.
    setTimeout(() => {
      pv.movedWhileDragging = false;
    }, 0);
  };
  stage.addEventListener("pointerup", endPan);
  stage.addEventListener("pointercancel", endPan);

  video.addEventListener("play", pvSyncPlayButton);
  video.addEventListener("pause", pvSyncPlayButton);
  for (const name of ["timeupdate", "progress", "loadedmetadata", "durationchange"]) {
    video.addEventListener(name, pvSyncProgress);
  }
  video.addEventListener("waiting", () => $("pv-spinner").classList.remove("hidden"));
  for (const name of ["playing", "canplay"]) {
    video.addEventListener(name, () => $("pv-spinner").classList.add("hidden"));
  }
  video.addEventListener("error", () => {
    // An emptied source at closing is no playback failure.
    if (!pv.clip || !video.getAttribute("src")) return;
    $("pv-spinner").classList.add("hidden");
    toast(PLAYER_PLAY_FAILED, true);
  });
}

function pvWireScrub() {
  const scrub = $("pv-scrub");
  const hover = $("pv-hover-time");
  scrub.addEventListener("pointerdown", (e) => {
    if (e.button !== 0) return;
    const video = pvVideo();
    pv.scrubbing = true;
    pv.wasPlaying = !video.paused;
    video.pause();
    if (scrub.setPointerCapture) scrub.setPointerCapture(e.pointerId);
    pvSeekFromEvent(e);
  });
  scrub.addEventListener("pointermove", (e) => {
    const fraction = pvScrubFraction(e);
    hover.textContent = fmtClock(fraction * pvKnownDuration(pvVideo().duration));
    hover.style.left = fraction * 100 + "%";
    hover.classList.remove("hidden");
    if (pv.scrubbing) pvSeekFromEvent(e);
  });
  scrub.addEventListener("pointerleave", () => hover.classList.add("hidden"));
  const release = () => {
    if (!pv.scrubbing) return;
    pv.scrubbing = false;
    if (pv.wasPlaying) pvVideo().play().catch(() => {});
  };
  scrub.addEventListener("pointerup", release);
  scrub.addEventListener("pointercancel", release);
  scrub.addEventListener("keydown", (e) => {
    if (e.key !== "ArrowLeft" && e.key !== "ArrowRight") return;
    // Handled here once; the player's window keys must not move the time again.
    e.preventDefault();
    e.stopPropagation();
    const step = e.shiftKey ? 10 : 5;
    pvSeekBy(e.key === "ArrowRight" ? step : -step);
  });
}

function pvWireButtons() {
  const video = pvVideo();
  $("pv-play").addEventListener("click", pvTogglePlay);
  $("pv-back").addEventListener("click", () => pvSeekBy(-5));
  $("pv-fwd").addEventListener("click", () => pvSeekBy(5));
  $("pv-mute").addEventListener("click", pvToggleMute);
  $("pv-volume").addEventListener("input", (e) => {
    const volume = Number(e.target.value);
    video.volume = volume;
    video.muted = volume === 0;
    $("pv-mute").classList.toggle("muted", video.muted);
  });
  $("pv-zoom-in").addEventListener("click", () => pvSetZoom(pv.zoom * PV_ZOOM_STEP));
  $("pv-zoom-out").addEventListener("click", () => pvSetZoom(pv.zoom / PV_ZOOM_STEP));
  $("pv-zoom-label").addEventListener("click", pvResetView);
  $("pv-speed").addEventListener("click", () => {
    const menu = $("pv-speed-menu");
    const show = menu.classList.contains("hidden");
    menu.classList.toggle("hidden", !show);
    $("pv-speed").setAttribute("aria-expanded", String(show));
  });
  $("pv-fullscreen").addEventListener("click", pvToggleFullscreen);
}

function pvWireActions() {
  $("player-link").addEventListener("click", () => {
    const clip = pv.clip;
    if (!clip) return;
    if (clip.path && !clip.remoteKey) openShareSheet(clip);
    else copyShareLink(clip);
  });
  $("player-edit").addEventListener("click", () => {
    const clip = pv.clip;
    if (!clip) return;
    closePlayer();
    // A cloud card with a local copy edits that copy.
    const local = clips.find((c) => c.path === clip.path);
    openEditor(local || clip);
  });
  $("player-reveal").addEventListener("click", () => {
    if (!pv.clip || !pv.clip.path) return;
    invoke("reveal_clip", { path: pv.clip.path }).catch(() => {});
  });
  $("player-delete").addEventListener("click", () => {
    const clip = pv.clip;
    if (!clip) return;
    closePlayer();
    deleteClip(clip);
  });
  $("player-close").addEventListener("click", closePlayer);
  // A click on the darkened backdrop itself, not on the player.
  $("overlay").addEventListener("click", (e) => {
    if (e.target === $("overlay")) closePlayer();
  });
}

function initPlayerControls() {
  pvBuildSpeedMenu();
  pvWireStage();
  pvWireScrub();
  pvWireButtons();
  pvWireActions();
  $("overlay").addEventListener("pointermove", pvWake);
  document.addEventListener("keydown", pvOnKey);
  pvRestartHideTimer();
}
