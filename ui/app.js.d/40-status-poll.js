// The once-a-second status poll: header, storage readout and banner.
let status = null;

function setText(id, text) {
  const el = $(id);
  if (el) el.textContent = text;
}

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
  $("buf-meter").style.width = `${target ? Math.min(100, (secs / target) * 100) : 0}%`;

  setText("hotkey", next.hotkey);
  setText("hotkey-2", next.hotkey);
  const chip = $("hotkey-chip");
  chip.classList.toggle("bad", !next.hotkey_ok);
  setText("hotkey-label", next.hotkey_ok ? "Save clip" : "Not working");
  chip.title = next.hotkey_ok ? "Change the clip shortcut" : next.hotkey_error || "This shortcut could not be registered";
  const state = $("hotkey-state");
  if (state) {
    state.textContent = next.hotkey_ok ? "Active" : "Blocked";
    state.classList.toggle("bad", !next.hotkey_ok);
  }

  showStorage(next);

  const paused = Boolean(next.paused);
  const pause = $("pause-capture");
  pause.classList.toggle("paused", paused);
  pause.title = paused ? "Resume capture" : "Pause capture";
  pause.setAttribute("aria-label", pause.title);
  $("cap-dot").classList.toggle("paused", paused);
  setText("cap-label", paused ? "Paused" : "Now clipping");

  const trash = Number(next.trash_count) || 0;
  setText("trash-count", String(trash));
  const trashChip = $("trash-chip");
  if (trashChip) trashChip.classList.toggle("hidden", trash === 0);

  updateBanner();

  const game = typeof next.game === "string" ? next.game : "";
  setText("cap-game", game || "Desktop");
  $("cap-game").title = game ? `Clips will be labelled "${game}"` : "No game detected";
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
    fill.style.width = `${Math.max(3, share)}%`;
    fill.classList.toggle("full", share > 90);
    setText("storage-cap", `of ${fmtSize(limit)}`);
  } else {
    fill.style.width = "100%";
    fill.classList.remove("full");
    setText("storage-cap", "No limit");
  }
}
