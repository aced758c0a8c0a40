// The clip lists, reloading and switching views.
const VIEW_NAMES = ["library", "cloud", "analytics", "settings"];
// Settles once start-up has drawn the clip lists (start-up calls settle):
// work that only decorates (application icons) waits for `drawn`, so it
// never delays the first paint.
const firstPaint = (() => {
  let settle = null;
  const drawn = new Promise((resolve) => { settle = resolve; });
  return { drawn, settle: () => settle() };
})();

// Reloads run one at a time. A call while one runs asks for one more after it,
// shared by every call that arrives meanwhile: a burst of reasons to reload (a
// clip folder being indexed announces every clip) costs two list passes, not
// one per reason, and an older list can never be drawn over a newer one. Each
// caller's promise settles once a reload that began after its call has drawn,
// so a caller that has just changed something sees its change.
// The reload under way, and the one asked for after it.
const reloads = { running: null, queued: null };

function refresh() {
  if (reloads.queued) return reloads.queued;
  if (!reloads.running) return startReload();
  const next = () => {
    reloads.queued = null;
    return startReload();
  };
  reloads.queued = reloads.running.then(next, next);
  return reloads.queued;
}

function startReload() {
  const run = reloadLists().finally(() => {
    if (reloads.running === run) reloads.running = null;
  });
  reloads.running = run;
  return run;
}

async function reloadLists() {
  try {
    const list = await invoke("list_clips");
    clips = Array.isArray(list) ? list : [];
    const answer = await invoke("get_albums");
    albums = Array.isArray(answer) ? answer : [];
  } catch (err) {
    toast(err, true);
    return;
  }
  hooks.showReloadedClips();
  hooks.renderAnalytics();
  hooks.mergeCloudWithLocal();
}

function switchView(view) {
  if (view !== currentView) hooks.clearSelection(false);
  currentView = view;
  for (const button of document.querySelectorAll(".rail [data-view]")) {
    const active = button.dataset.view === view;
    button.classList.toggle("active", active);
    if (active) button.setAttribute("aria-current", "page");
    else button.removeAttribute("aria-current");
  }
  for (const name of VIEW_NAMES) {
    const section = $(`view-${name}`);
    if (section) section.classList.toggle("hidden", name !== view);
  }
  if (view === "settings") Promise.resolve(hooks.loadSettings()).catch(() => {});
  if (view === "analytics") hooks.renderAnalytics();
  if (view === "cloud") Promise.resolve(hooks.loadCloud()).catch(() => {});
}

// Rail buttons go through window.switchView, so a view may wrap it (Settings
// asks before unsaved changes are left).
for (const button of document.querySelectorAll(".rail [data-view]")) {
  button.addEventListener("click", () => window.switchView(button.dataset.view));
}
