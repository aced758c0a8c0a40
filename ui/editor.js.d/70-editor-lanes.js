// One lane per track: its controls (name, decibel readout, mute, solo, the
// one-track cut and the fader) and its wave column.

function laneButton(text, label, className) {
  const button = document.createElement("button");
  button.type = "button";
  button.className = `ed-lane-btn ${className}`;
  button.textContent = text;
  button.title = label;
  button.setAttribute("aria-label", label);
  return button;
}

function setPressed(button, on) {
  button.classList.toggle("on", on);
  button.setAttribute("aria-pressed", on ? "true" : "false");
}

function trackIcon(name) {
  return sourceIconNode(name);
}

function showFader(track, db) {
  track.faderDb = db;
  track.gain = faderGain(db);
  track.fader.value = String(db);
  track.fader.style.setProperty("--fill", `${((db - FADER_OFF_DB) / (GAIN_MAX_DB - FADER_OFF_DB)) * 100}%`);
  track.readout.textContent = faderReadout(db);
  track.readout.classList.toggle("boosted", db > 0);
}

function setFader(track, db) {
  showFader(track, db);
  applyGains();
  updateQualityBadge();
}

function buildLane(track) {
  const lane = document.createElement("div");
  lane.className = "ed-lane";
  lane.dataset.src = track.name;

  const controls = document.createElement("div");
  controls.className = "ed-lane-ctl";
  const top = document.createElement("div");
  top.className = "ed-lane-row";
  const name = document.createElement("span");
  name.className = "ed-lane-name";
  const label = document.createElement("span");
  label.textContent = track.name;
  name.append(trackIcon(track.name), label);
  name.title = track.name;
  const readout = document.createElement("span");
  readout.className = "ed-db";
  top.append(name, readout);

  const bottom = document.createElement("div");
  bottom.className = "ed-lane-row";
  const mute = laneButton("M", `Mute ${track.name}`, "ed-mute");
  const solo = laneButton("S", `Solo ${track.name}`, "ed-solo");
  const cut = laneButton("Cut", `Silence the selected range on ${track.name} only`, "ed-lane-cut");
  setPressed(mute, false);
  setPressed(solo, false);
  const fader = document.createElement("input");
  fader.type = "range";
  fader.className = "ed-fader";
  fader.min = String(FADER_OFF_DB);
  fader.max = String(GAIN_MAX_DB);
  fader.step = String(FADER_STEP_DB);
  fader.title = `${track.name} volume`;
  fader.setAttribute("aria-label", `${track.name} volume`);
  bottom.append(mute, solo, cut, fader);
  controls.append(top, bottom);

  const column = document.createElement("div");
  column.className = "ed-wave";
  const canvas = document.createElement("canvas");
  column.append(canvas);
  lane.append(controls, column);

  Object.assign(track, { lane, column, canvas, fader, readout });
  showFader(track, 0);

  mute.addEventListener("click", () => {
    track.muted = !track.muted;
    setPressed(mute, track.muted);
    lane.classList.toggle("muted", track.muted);
    applyGains();
    updateQualityBadge();
  });
  solo.addEventListener("click", () => {
    track.solo = !track.solo;
    setPressed(solo, track.solo);
    lane.classList.toggle("soloed", track.solo);
    applyGains();
  });
  cut.addEventListener("click", () => cutAudioSelection(track));
  fader.addEventListener("input", () => setFader(track, Number(fader.value)));
  fader.addEventListener("dblclick", () => setFader(track, 0));
  return lane;
}

function buildLanes() {
  const stack = $("ed-lanes");
  stack.replaceChildren(...ed.tracks.map(buildLane));
  // Draw once the lanes have a size, and again once the layout settled.
  requestAnimationFrame(() => {
    drawAllWaves();
    drawCutMasks();
  });
  setTimeout(() => {
    if (editorShown()) redrawView();
  }, 120);
}
