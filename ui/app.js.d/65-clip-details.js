// The clip details panel (game label, tags, notes, transcript) and local
// transcription.

// The details panel's own state: the clip it shows, or null while closed.
const detailsPanel = { clip: null };

function redrawAfterDetails() {
  render();
  hooks.renderAnalytics();
}

function openClipMetadata(clip, anchor) {
  const panel = $("clip-meta-panel");
  if (!panel.classList.contains("hidden")) closeDialog(panel);
  detailsPanel.clip = clip;
  const user = userMeta(clip);
  $("clip-meta-title").textContent = clip.name;
  $("meta-game").value = user.game;
  $("meta-tags").value = user.tags.join(", ");
  $("meta-notes").value = user.notes;
  $("meta-transcript").value = user.transcript;
  positionFloatingPanel(panel, anchor);
  openDialog(panel, { focus: $("meta-tags"), onClose: () => { detailsPanel.clip = null; } });
}

async function saveSelectedClipMeta() {
  const clip = detailsPanel.clip;
  if (!clip) return;
  const user = userMeta(clip);
  user.game = $("meta-game").value.trim();
  user.tags = parseTagsField($("meta-tags").value);
  user.notes = $("meta-notes").value.trim();
  user.transcript = $("meta-transcript").value.trim();
  await persistMeta(clip);
  toast("Clip details saved");
  closeDialog($("clip-meta-panel"));
  redrawAfterDetails();
}

async function transcribeClip(clip) {
  if (!clip || isRemote(clip)) return null;
  const note = toast("Transcribing \u201c" + clip.name + "\u201d locally. Roughly ten seconds per minute of audio.");
  keepToast(note);
  try {
    const text = String((await invoke("transcribe_clip", { path: clip.path })) ?? "");
    userMeta(clip).transcript = text;
    // A reload meanwhile made new records: the one on screen takes it too.
    for (const listed of clips) if (listed.path === clip.path) userMeta(listed).transcript = text;
    if (detailsPanel.clip && detailsPanel.clip.path === clip.path) $("meta-transcript").value = text;
    note.remove();
    toast(text ? "Transcript ready \u2014 search it with transcript:" : "No speech detected in this clip");
    redrawAfterDetails();
    return text;
  } catch (err) {
    note.remove();
    toast(String(err), true);
    return null;
  }
}

async function transcribeSelectedClip() {
  const button = $("transcript-run");
  button.disabled = true;
  button.textContent = "Transcribing\u2026";
  try {
    await transcribeClip(detailsPanel.clip);
  } finally {
    button.disabled = false;
    button.textContent = "Transcribe";
  }
}

$("clip-meta-close").addEventListener("click", () => closeDialog($("clip-meta-panel")));
$("meta-save").addEventListener("click", () => saveSelectedClipMeta());
$("transcript-run").addEventListener("click", () => transcribeSelectedClip());
