// Settings view: the games list and the per-app audio sources, their rows,
// application icons and the buttons that fill them from the running system.
"use strict";

// Lower-cased path (else exe) → icon file path, or null once every lookup failed.
const iconCache = new Map();

const CROSS_GLYPH = '<path d="M7 7l10 10M17 7L7 17" fill="none" stroke="currentColor" stroke-width="1.9" stroke-linecap="round"/>';

function setConfiguredGames(list) {
  configuredGames = mergeGames(Array.isArray(list) ? list : []);
  $("s-games").value = formatGames(configuredGames);
  renderGameList();
  updateReadouts();
}

function paintIcon(tile, iconPath) {
  const img = new Image();
  img.alt = "";
  img.addEventListener("load", () => {
    tile.replaceChildren(img);
    tile.classList.add("real");
  });
  img.src = convertFileSrc(iconPath);
}

// Tiles waiting for a lookup under way, by key.
const iconWaiters = new Map();

// Looks up the application's own icon once per key for the page's life; a
// tile asking while the lookup runs is painted when it ends.
async function loadGameIcon(entry, tile) {
  const key = iconKey(entry);
  if (!key) return;
  if (iconWaiters.has(key)) {
    iconWaiters.get(key).push(tile);
    return;
  }
  if (iconCache.has(key)) {
    const cached = iconCache.get(key);
    if (cached) paintIcon(tile, cached);
    return;
  }
  iconWaiters.set(key, [tile]);
  await firstPaint.drawn;
  const tries = [];
  if (entry.path) tries.push(["app_icon_for_path", { path: entry.path }]);
  if (entry.exe) tries.push(["app_icon_for_exe", { exe: entry.exe }]);
  let found = null;
  for (const [cmd, args] of tries) {
    try {
      found = (await invoke(cmd, args)) || null;
    } catch (_) {
      found = null;
    }
    if (found) break;
  }
  iconCache.set(key, found);
  const tiles = iconWaiters.get(key);
  iconWaiters.delete(key);
  if (!found) return;
  for (const t of tiles) if (t.isConnected) paintIcon(t, found);
}

function gameIconNode(entry) {
  const tile = document.createElement("span");
  tile.className = `game-icon game-icon-${gameKind(entry)}`;
  tile.setAttribute("aria-hidden", "true");
  tile.textContent = gameInitials(entry);
  loadGameIcon(entry, tile);
  return tile;
}

function appRow(entry, familyClass, pills, onRemove) {
  const row = document.createElement("div");
  row.className = `game-row ${familyClass}`;
  const text = document.createElement("div");
  text.className = "game-text";
  const name = document.createElement("strong");
  name.className = "game-name";
  name.textContent = entry.name;
  const path = document.createElement("span");
  path.className = "game-path";
  path.textContent = entry.path || entry.exe;
  path.title = entry.path || entry.exe;
  text.append(name, path);
  const labels = document.createElement("div");
  labels.className = "game-pills";
  for (const pill of pills) {
    const span = document.createElement("span");
    span.className = "game-pill";
    span.textContent = pill;
    labels.append(span);
  }
  const remove = document.createElement("button");
  remove.type = "button";
  remove.className = "game-remove";
  remove.title = `Remove ${entry.name}`;
  remove.setAttribute("aria-label", `Remove ${entry.name}`);
  remove.append(iconSvg(CROSS_GLYPH));
  remove.addEventListener("click", onRemove);
  row.append(gameIconNode(entry), text, labels, remove);
  return row;
}

function emptyRow(title, sub) {
  const row = document.createElement("div");
  row.className = "game-empty";
  const strong = document.createElement("strong");
  strong.textContent = title;
  const span = document.createElement("span");
  span.textContent = sub;
  row.append(strong, span);
  return row;
}

function renderGameList() {
  const list = $("game-list");
  if (!configuredGames.length) {
    list.replaceChildren(emptyRow("No selected games", "Scan installed games or add the focused game window."));
    return;
  }
  list.replaceChildren(...configuredGames.map((g) => appRow(g, `game-${gameKind(g)}`, [g.path ? "Detected path" : "Manual"], () => {
    setConfiguredGames(removeByExe(configuredGames, g.exe));
    markDirty();
  })));
}

function renderAudioList() {
  const list = $("audio-list");
  if (!audioApps.length) {
    list.replaceChildren(emptyRow("No per-app tracks", "Add a running app to record it onto its own audio track."));
    return;
  }
  list.replaceChildren(...audioApps.map((a) => appRow(a, `game-${gameKind(a)}`, ["Own track"], () => {
    audioApps = removeByExe(audioApps, a.exe);
    renderAudioList();
    updateReadouts();
    markDirty();
  })));
}

async function detectInstalledGames() {
  const button = $("detect-games");
  const label = button.querySelector("span");
  button.disabled = true;
  label.textContent = "Scanning…";
  try {
    const detected = await invoke("detect_game_apps");
    const before = configuredGames.length;
    setConfiguredGames(mergeGames(configuredGames, Array.isArray(detected) ? detected : []));
    const added = configuredGames.length - before;
    if (added > 0) markDirty();
    toast(added > 0 ? `Added ${added} detected game${added === 1 ? "" : "s"}` : "No new installed games found");
  } catch (err) {
    toast(err, true);
  } finally {
    label.textContent = "Scan installed";
    button.disabled = false;
  }
}

async function addForegroundGame() {
  let app = null;
  try {
    app = await invoke("get_foreground_app");
  } catch (_) {
    app = null;
  }
  const entry = app ? normalizeGame({ name: gameNameFromForeground(app), exe: app.exe, path: app.path }) : null;
  if (!entry) {
    toast("Focus the game window, then come back and press this again.", true);
    return;
  }
  setConfiguredGames(mergeGames(configuredGames, [entry]));
  markDirty();
  toast(`Added ${entry.name}`);
}

async function addAudioApp() {
  let windows;
  try {
    windows = await invoke("list_windowed_apps");
  } catch (err) {
    toast(err, true);
    return;
  }
  const candidates = audioCandidates(Array.isArray(windows) ? windows : [], audioApps);
  if (!candidates.length) {
    toast("Every running app with a window is already on the list.");
    return;
  }
  buildMenu($("add-audio-app"), candidates.map((w) => ({
    label: w.title || w.exe,
    run: () => {
      audioApps = [...audioApps, audioEntryFromWindow(w)].sort(compareByName);
      renderAudioList();
      updateReadouts();
      markDirty();
    },
  })));
}

$("s-games").addEventListener("input", () => {
  configuredGames = mergeGames(parseGames($("s-games").value));
  renderGameList();
  updateReadouts();
});
$("detect-games").addEventListener("click", detectInstalledGames);
$("add-foreground-game").addEventListener("click", addForegroundGame);
$("add-audio-app").addEventListener("click", addAudioApp);

// What earlier parts reach through its hook.
provideHook("loadGameIcon", (...args) => loadGameIcon(...args));
