// The once-a-second status poll: header, storage readout and banner.
// Each write goes through the steady writes, so a poll that brings nothing
// new changes nothing in the page and nothing is repainted.

async function pollStatus() {
  try {
    const next = await invoke("get_status");
    if (!next || typeof next !== "object") return;
    showStatus(next);
  } catch (_) {
    // A failed poll changes nothing; the next one tries again.
  }
}

function showStatus(next) {
  const secs = Number(next.buffered_secs);
  const mb = Number(next.buffered_mb);
  if (!Number.isFinite(secs) || !Number.isFinite(mb) || typeof next.hotkey !== "string") return;
  status = next;
  setText("buf-secs", `${secs.toFixed(1)}s`);
  setText("buf-mb", `${Math.round(mb)} MB`);
  const target = Number(bufferTarget) > 0 ? Number(bufferTarget) : 0;
  showBufferMeter(target ? Math.min(100, (secs / target) * 100) : 0);

  setText("hotkey", next.hotkey);
  setText("hotkey-2", next.hotkey);
  const chip = $("hotkey-chip");
  setClass(chip, "bad", !next.hotkey_ok);
  setText("hotkey-label", next.hotkey_ok ? "Save clip" : "Not working");
  setProp(chip, "title", next.hotkey_ok ? "Change the clip shortcut" : next.hotkey_error || "This shortcut could not be registered");
  const state = $("hotkey-state");
  if (state) {
    setText(state, next.hotkey_ok ? "Active" : "Blocked");
    setClass(state, "bad", !next.hotkey_ok);
  }

  showStorage(next);

  const paused = Boolean(next.paused);
  const pause = $("pause-capture");
  setClass(pause, "paused", paused);
  setProp(pause, "title", paused ? "Resume capture" : "Pause capture");
  setAttr(pause, "aria-label", pause.title);
  showCaptureState(paused, next.recording_stopped === true);

  const trash = Number(next.trash_count) || 0;
  setText("trash-count", String(trash));
  const trashChip = $("trash-chip");
  setClass(trashChip, "hidden", trash === 0);

  updateBanner();

  const game = typeof next.game === "string" ? next.game : "";
  setText("cap-game", game || "Desktop");
  setProp($("cap-game"), "title", game ? `Clips will be labelled "${game}"` : "No game detected");
}

// The capture block: running, paused, or stopped for good (the screen share
// ended), which only a restart mends and which outranks a pause.
function showCaptureState(paused, stopped) {
  setClass($("cap-dot"), "paused", paused && !stopped);
  setClass($("cap-dot"), "stopped", stopped);
  setText("cap-label", stopped ? "Recording stopped" : paused ? "Paused" : "Now clipping");
  setProp($("cap-block"), "title", stopped ? "The screen share ended. Restart Brivet to record again." : "Capture is running");
}

// The meter glides to a new length, except for the steady creep of a filling
// buffer (about a pixel a second): a glide there would keep the window drawing
// frames for a third of every second to move the fill by one pixel.
const METER_GLIDE_MIN = 2; // percent of the track

function showBufferMeter(percent) {
  const meter = $("buf-meter");
  const last = parseFloat(meter.style.width);
  const glide = !Number.isFinite(last) || Math.abs(percent - last) >= METER_GLIDE_MIN;
  setStyle(meter, "transitionDuration", glide ? "" : "0s");
  setStyle(meter, "width", `${percent}%`);
}

// The rail's storage readout.
function showStorage(record) {
  const stored = Number(record.storage_bytes);
  const used = Number.isFinite(stored) && record.storage_bytes !== null
    ? stored
    : clips.reduce((sum, c) => sum + (Number(c.size_bytes) || 0), 0);
  setText("storage-num", fmtSize(used));
  const limit = Number(record.storage_limit_bytes);
  const fill = $("storage-fill");
  if (record.storage_limit_bytes !== null && Number.isFinite(limit) && limit !== 0) {
    const share = Math.min(100, (used / limit) * 100);
    setStyle(fill, "width", `${Math.max(3, share)}%`);
    setClass(fill, "full", share > 90);
    setText("storage-cap", `of ${fmtSize(limit)}`);
  } else {
    setStyle(fill, "width", "100%");
    setClass(fill, "full", false);
    setText("storage-cap", "No limit");
  }
}
