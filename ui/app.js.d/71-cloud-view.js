// The Cloud clips view: the bucket's clips as cards, marked where this PC
// holds the same recording.

function cloudEnabled() {
  return Boolean(status && status.cloud_enabled);
}

// An error's note is its short form, with the whole text on demand.
function showCloudEmpty(title, note, withSettings, error = false) {
  const full = String(note === undefined || note === null ? "" : note).trim();
  const short = error ? friendlyError(full) : full;
  $("cloud-empty-title").textContent = title;
  $("cloud-empty-note").textContent = short;
  const details = $("cloud-empty-details");
  details.replaceChildren();
  if (error && full && full !== short) details.append(...errorDetails(full));
  details.classList.toggle("hidden", !details.childElementCount);
  $("cloud-empty-action").classList.toggle("hidden", !withSettings);
  $("cloud-empty").classList.remove("hidden");
}

function clearCloudGrid() {
  $("cloud-grid").replaceChildren();
  if (currentView === "cloud") libraryState.lastRendered = [];
}

async function loadCloud(force = false) {
  if (!cloudEnabled()) {
    clearCloudGrid();
    showCloudEmpty("No cloud storage yet", "Add S3 or R2 credentials in Settings and uploaded clips show up here.", true);
    $("cloud-count").textContent = "";
    return;
  }
  if (cloudLoaded && !force) return;
  $("cloud-count").textContent = "loading\u2026";
  let answer;
  try {
    answer = await invoke("cloud_list");
  } catch (err) {
    // Stale, so the next visit tries again.
    cloudLoaded = false;
    clearCloudGrid();
    showCloudEmpty("Could not read the bucket", err, true, true);
    $("cloud-count").textContent = "";
    return;
  }
  cloudObjects = Array.isArray(answer) ? answer : [];
  cloudLoaded = true;
  mergeCloudWithLocal();
  // Loaded while another view shows: the next visit draws it.
}

function mergeCloudWithLocal() {
  cloudMergeObjects(cloudObjects, clips);
  if (currentView === "cloud" && cloudLoaded) renderCloud();
}

function renderCloud() {
  const grid = $("cloud-grid");
  grid.replaceChildren();
  const search = $("search");
  const shown = cloudFilterObjects(cloudObjects, search ? search.value : "");
  $("cloud-count").textContent = cloudCountText(shown.length, cloudObjects.length);
  if (!cloudObjects.length) {
    showCloudEmpty(
      "Bucket is empty",
      "Clips upload in the background once capture saves them. Or press Upload on a clip.",
      false,
    );
    libraryState.lastRendered = [];
  } else {
    $("cloud-empty").classList.add("hidden");
    $("cloud-note").textContent =
      fmtSize(cloudTotalBytes(cloudObjects)) + " stored. Clips you also have on this PC are marked.";
    const records = shown.map(cloudCardRecord);
    libraryState.lastRendered = records;
    grid.append(...records.map((record) => clipCard(record)));
  }
  pruneSelection(libraryState.lastRendered);
  refreshSelectionUi();
}

function initCloud() {
  $("cloud-refresh").addEventListener("click", () => loadCloud(true));
  $("cloud-empty-action").addEventListener("click", () => window.switchView("settings"));
}

// What earlier parts reach through their hooks.
provideHook("mergeCloudWithLocal", (...args) => mergeCloudWithLocal(...args));
provideHook("loadCloud", (...args) => loadCloud(...args));
provideHook("renderCloud", (...args) => renderCloud(...args));
