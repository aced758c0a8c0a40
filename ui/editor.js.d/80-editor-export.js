// The export sheet with its choices, progress and result.

const EXPORT_TICK_MS = 1000;

// ----- the sheet -------------------------------------------------------------

function clipName() {
  return ed.clip ? ed.clip.name : "";
}

function syncExportDestination() {
  const dest = exportDest();
  const name = $("ex-name");
  name.disabled = dest === "replace";
  const folder = clipDirLabel();
  $("ex-dest").textContent = exportDestinationText(dest, clipName(), name.value, folder);
}

function openExport() {
  if (!ed.clip) return;
  const name = $("ex-name");
  name.value = `${clipName()} edit`;
  $("ex-note").textContent = exportNote(ed.segments, ed.duration);
  syncExportDestination();
  $("ed-export").classList.remove("hidden");
  name.focus();
  name.select();
}

function closeExport() {
  if (ed.exporting) return;
  $("ed-export").classList.add("hidden");
}

function chooseSize(chip) {
  for (const other of $("ex-sizes").querySelectorAll(".ed-chip")) other.classList.toggle("active", other === chip);
  ed.sizeMb = chip.dataset.mb ? Number(chip.dataset.mb) : null;
  updateQualityBadge();
}

function setExportBusy(busy) {
  ed.exporting = busy;
  $("ex-go").disabled = busy;
  $("ex-cancel").disabled = busy;
  $("ex-progress").classList.toggle("hidden", !busy);
  $("ex-go").textContent = busy ? "Exporting… 0s" : "Export";
}

function refreshLibrary() {
  Promise.resolve(refresh()).catch((e) => console.warn("refresh after export failed", e));
}

async function doExport() {
  if (ed.exporting || !ed.clip) return;
  if (!ed.segments.length) {
    toast("Nothing to export — everything is cut.", true);
    return;
  }
  const dest = exportDest();
  const output = exportOutputName(dest, $("ex-name").value, clipName());
  const name = clipName();
  setExportBusy(true);
  const started = Date.now();
  const counter = setInterval(() => {
    $("ex-go").textContent = `Exporting… ${Math.round((Date.now() - started) / 1000)}s`;
  }, EXPORT_TICK_MS);
  try {
    const written = await invoke("export_clip", { request: buildRequest(output) });
    toast(dest === "replace" ? `Replaced “${name}”` : `Saved “${lastPathComponent(written, output)}”`);
    $("ed-export").classList.add("hidden");
    refreshLibrary();
  } catch (e) {
    toast(String(e), true);
  } finally {
    clearInterval(counter);
    setExportBusy(false);
  }
}

$("ed-export-open").addEventListener("click", openExport);
$("ex-cancel").addEventListener("click", closeExport);
$("ex-go").addEventListener("click", doExport);
$("ex-name").addEventListener("input", syncExportDestination);
for (const radio of document.querySelectorAll('input[name="ex-dest"]')) {
  radio.addEventListener("change", () => {
    syncExportDestination();
    updateQualityBadge();
  });
}
for (const radio of document.querySelectorAll('input[name="ex-audio"]')) {
  radio.addEventListener("change", updateQualityBadge);
}
$("ex-sizes").addEventListener("click", (event) => {
  const chip = event.target.closest(".ed-chip");
  if (chip) chooseSize(chip);
});
