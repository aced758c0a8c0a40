// Games and per-app audio lists: pure rules (no DOM).
// An entry is {name, exe, path}; exe is its key, compared without case.
"use strict";

function withoutExeSuffix(text) {
  return String(text || "").replace(/\.exe$/i, "");
}

// The text form: "name | exe | path" per line, empty fields left out.
function formatGames(list) {
  return (list || [])
    .map((g) => [g.name || g.exe, g.exe, g.path].filter((part) => part).join(" | "))
    .join("\n");
}

function parseGames(text) {
  const out = [];
  for (const raw of String(text || "").split("\n")) {
    const line = raw.replace(/\r$/, "").trim();
    if (!line) continue;
    let entry;
    if (line.includes("|")) {
      const parts = line.split("|").map((p) => p.trim());
      entry = { name: parts[0], exe: parts[1] || "", path: parts.slice(2).join(" | ").trim() };
    } else {
      entry = { name: withoutExeSuffix(line), exe: line, path: "" };
    }
    if (!entry.name) entry.name = entry.exe;
    if (entry.exe) out.push(entry);
  }
  return out;
}

// A cleaned entry, or null when it names no executable.
function normalizeGame(entry) {
  if (!entry) return null;
  const exe = String(entry.exe || "").trim();
  if (!exe) return null;
  const name = String(entry.name || "").trim() || withoutExeSuffix(exe);
  return { name, exe, path: String(entry.path || "").trim() };
}

function compareByName(a, b) {
  return a.name.localeCompare(b.name);
}

// Any number of lists into one: the first entry of an exe stays; a later
// one supplies a better name (when the kept one is only the exe's) and a
// path. Sorted by name.
function mergeGames(...lists) {
  const byKey = new Map();
  for (const list of lists) {
    for (const raw of list || []) {
      const g = normalizeGame(raw);
      if (!g) continue;
      const key = g.exe.toLowerCase();
      const kept = byKey.get(key);
      if (!kept) {
        byKey.set(key, g);
        continue;
      }
      const bare = withoutExeSuffix(kept.exe).toLowerCase();
      if (g.name && (!kept.name || kept.name.toLowerCase() === bare)) kept.name = g.name;
      if (g.path) kept.path = g.path;
    }
  }
  return [...byKey.values()].sort(compareByName);
}

const GAME_FAMILIES = [
  [["roblox"], "roblox"],
  [["fortnite"], "fortnite"],
  [["minecraft", "javaw"], "minecraft"],
  [["valorant"], "valorant"],
  [["counter-strike", "cs2"], "cs2"],
  [["apex"], "apex"],
  [["rocket"], "rocket"],
  [["deadbydaylight", "dead by daylight"], "dbd"],
  [["rust"], "rust"],
  [["discord"], "discord"],
  [["spotify"], "spotify"],
];

// The colour family of an entry.
function gameKind(entry) {
  const text = `${entry.name || ""} ${entry.exe || ""}`.toLowerCase();
  for (const [words, family] of GAME_FAMILIES) {
    if (words.some((w) => text.includes(w))) return family;
  }
  return "generic";
}

// Up to two upper-case initials for an icon tile, "?" when none.
function gameInitials(entry) {
  const base = withoutExeSuffix(entry.name || entry.exe || "?");
  const initials = base
    .split(/[\s_-]+/)
    .filter((part) => part)
    .slice(0, 2)
    .map((part) => Array.from(part)[0].toUpperCase())
    .join("");
  return initials || "?";
}

// The icon cache's key of an entry: its path, else its exe, lower-cased.
function iconKey(entry) {
  return String(entry.path || entry.exe || "").toLowerCase();
}

// A game's name from the window in front: its cleaned title, else the
// executable's name made readable.
function gameNameFromForeground(app) {
  const title = cleanGameTitle(app && app.title ? String(app.title) : "");
  if (title) return title;
  return withoutExeSuffix(app && app.exe ? String(app.exe) : "").replace(/[-_]+/g, " ").trim();
}

// Running windows that may be added as audio sources: not yet listed by
// exe, the first `limit` in the order received.
function audioCandidates(windows, audioApps, limit = 14) {
  const listed = new Set((audioApps || []).map((a) => String(a.exe || "").toLowerCase()));
  return (windows || []).filter((w) => !listed.has(String(w.exe || "").toLowerCase())).slice(0, limit);
}

function audioEntryFromWindow(w) {
  return { name: w.title || withoutExeSuffix(w.exe), exe: w.exe || "", path: w.path || "" };
}

function removeByExe(list, exe) {
  const key = String(exe || "").toLowerCase();
  return (list || []).filter((e) => String(e.exe || "").toLowerCase() !== key);
}
