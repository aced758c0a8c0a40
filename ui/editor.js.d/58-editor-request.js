// The export request as the core reads it, built from the edits and the
// export sheet's choices, and the quality badge that tells whether the
// request copies the streams or encodes them again. Every edit asks the
// badge to update.

// A fader drag changes the request many times a second; the badge asks the
// core (which runs ffprobe each time) once the changes pause.
const BADGE_DEBOUNCE_MS = 200;

// The badge's own state: the timer of the next question, and how many
// questions were asked (only the answer to the latest one counts).
const qualityBadge = { timer: 0, asked: 0 };

function checkedValue(name) {
  const checked = document.querySelector(`input[name="${name}"]:checked`);
  return checked ? checked.value : "";
}

function exportDest() {
  return checkedValue("ex-dest") === "replace" ? "replace" : "copy";
}

function exportMixing() {
  return checkedValue("ex-audio") !== "keep";
}

function buildRequest(output) {
  const mixing = exportMixing();
  const factor = mixing ? mixHeadroom() : 1;
  if (factor < 0.999) toast(headroomNotice(factor));
  return buildExportRequest({
    source: ed.clip.path,
    segments: ed.segments,
    tracks: ed.tracks.map((t) => ({
      index: t.index,
      name: t.name,
      effective: trackEffectiveGain(t),
      mutedSegments: t.mutedSegments,
    })),
    mixing,
    factor,
    sizeMb: ed.sizeMb,
    output,
    replace: exportDest() === "replace",
  });
}

function setBadge(instant) {
  const badge = $("ed-quality");
  badge.textContent = instant == null ? "" : instant ? "Lossless instant" : "Re-encode";
  badge.classList.toggle("instant", instant === true);
}

async function askStreamCopy() {
  if (!ed.clip || !editorShown()) return;
  qualityBadge.asked += 1;
  const asked = qualityBadge.asked;
  const session = ed.session;
  let instant = null;
  try {
    instant = (await invoke("would_stream_copy", { request: buildRequest() })) === true;
  } catch (e) {
    console.warn("would_stream_copy failed", e);
  }
  // Only the answer to the latest question sets the badge.
  if (asked === qualityBadge.asked && session === ed.session) setBadge(instant);
}

function updateQualityBadge() {
  clearTimeout(qualityBadge.timer);
  qualityBadge.timer = setTimeout(askStreamCopy, BADGE_DEBOUNCE_MS);
}

// Closing the editor drops a question not yet asked.
function cancelQualityBadge() {
  clearTimeout(qualityBadge.timer);
}
