// Clip search: the query language of the search box, a clip's game name and
// the ready-made filters of the suggestions popover. Pure logic: it reads
// clip records and the album list handed to it and touches no page element.
// It relies on the shell's formats (fmtWhen, fmtSize, fmtDuration) and on the
// library's clip helpers (userMeta, sourceTracks, hasUploadedUrl,
// isFavorite) at call time.

// One chunk: letters, ":" and a closed double-quoted run; a closed quoted
// run; or a run of anything but white space and double quotes. Whatever
// starts none of these separates chunks and is dropped.
const SEARCH_CHUNK = /[A-Za-z]+:"[^"]*"|"[^"]*"|[^\s"]+/g;
const SEARCH_KEYED = /^[A-Za-z]+:/;
const SEARCH_TERM = /^([A-Za-z]+):([\s\S]+)$/;
// Keys whose values run on over the following key-less words.
const SEARCH_ABSORBING = /^(app|game|transcript|spoken|said|note|notes):/i;
const COMPARE_EXPR = /^(>=|<=|>|<|=)?\s*(\d+(?:\.\d+)?)$/;
const APP_QUERY = /^([^()-]+)(?:-?\(([\s\S]*)\)|-([\s\S]*))?$/;

function stripOneQuotePair(text) {
  let out = text;
  if (out.startsWith('"')) out = out.slice(1);
  if (out.endsWith('"')) out = out.slice(0, -1);
  return out;
}

function parseSearchTerms(query) {
  const chunks = [];
  for (const match of String(query ?? "").matchAll(SEARCH_CHUNK)) {
    const chunk = stripOneQuotePair(match[0]);
    if (chunk) chunks.push(chunk);
  }
  const merged = [];
  for (const chunk of chunks) {
    const last = merged.length - 1;
    if (last >= 0 && !SEARCH_KEYED.test(chunk) && SEARCH_ABSORBING.test(merged[last])) {
      merged[last] += " " + chunk;
    } else {
      merged.push(chunk);
    }
  }
  return merged.map((raw) => {
    const keyed = SEARCH_TERM.exec(raw);
    if (keyed) return { raw, key: keyed[1].toLowerCase(), value: stripOneQuotePair(keyed[2]).toLowerCase() };
    return { raw, key: "", value: raw.toLowerCase() };
  });
}

function compareNumber(actual, expr) {
  const m = COMPARE_EXPR.exec(String(expr));
  if (!m) return false;
  const n = Number(m[2]);
  switch (m[1] || "=") {
    case ">": return actual > n;
    case ">=": return actual >= n;
    case "<": return actual < n;
    case "<=": return actual <= n;
    default: return Math.abs(actual - n) < 0.001;
  }
}

function cleanGameTitle(title) {
  let text = String(title ?? "").trim();
  if (!text || text.toLowerCase() === "dulo") return "";
  text = text.replace(/\s*-\s*roblox\s*$/i, "");
  text = text.replace(/\s*\|\s*roblox\s*$/i, "");
  return text.trim();
}

function clipGameName(clip) {
  const user = userMeta(clip);
  if (user.game) return user.game;
  const detected = clip.meta?.game;
  if (detected) return detected;
  const cleaned = cleanGameTitle(clip.meta?.foreground_title);
  return cleaned.toLowerCase() === "robloxplayerbeta" ? "" : cleaned;
}

function clipGameText(clip) {
  const user = userMeta(clip);
  return [clip.meta?.foreground_title, clip.meta?.game, user.game, user.notes, user.tags.join(" "), clip.name]
    .filter((part) => typeof part === "string" && part !== "")
    .join(" ")
    .toLowerCase();
}

function searchableText(clip) {
  const user = userMeta(clip);
  const height = clip.meta?.height;
  const duration = clip.meta?.duration_secs;
  return [
    clip.name ?? "",
    clip.meta?.foreground_title ?? "",
    user.game,
    user.notes,
    user.tags.join(" "),
    user.transcript,
    fmtWhen(clip.modified),
    fmtSize(clip.size_bytes),
    hasUploadedUrl(clip) ? "uploaded link cloud" : "local on device",
    height ? height + "p" : "",
    duration > 0 ? fmtDuration(duration) : "",
    sourceTracks(clip).join(" "),
  ].join(" ").toLowerCase();
}

function spacedGameWords(text) {
  return text.replace(/[._-]+/g, " ");
}

function matchesAppQuery(clip, value) {
  const tracks = sourceTracks(clip).map((t) => String(t).toLowerCase());
  const title = clipGameText(clip);
  const wanted = stripOneQuotePair(String(value ?? "")).toLowerCase();
  let app = wanted.trim();
  let game = "";
  const split = APP_QUERY.exec(wanted);
  if (split) {
    app = split[1].trim();
    game = spacedGameWords(split[2] ?? split[3] ?? "").trim();
  }
  if (!tracks.some((t) => t.includes(app)) && !title.includes(app)) return false;
  if (game === "" || game === "game") return true;
  return spacedGameWords(title).includes(game);
}

function firstAlbumNamed(albumList, value) {
  return (albumList || []).find((album) => String(album?.name ?? "").toLowerCase().includes(value)) || null;
}

// Whether one term holds for the clip; albumList is the page's album list.
function termHolds(clip, term, albumList) {
  const user = userMeta(clip);
  const value = term.value;
  switch (term.key) {
    case "has":
      if (value === "favorite" || value === "fav" || value === "star") return isFavorite(clip);
      if (value === "link" || value === "uploaded") return hasUploadedUrl(clip);
      if (value === "audio") return sourceTracks(clip).length > 0;
      if (value === "notes") return user.notes !== "";
      if (value === "transcript") return user.transcript !== "";
      break;
    case "app":
      return matchesAppQuery(clip, value);
    case "track":
    case "audio":
      return sourceTracks(clip).some((t) => String(t).toLowerCase().includes(value));
    case "game":
      return clipGameText(clip).includes(value);
    case "tag":
      return user.tags.some((t) => String(t).toLowerCase().includes(value));
    case "note":
    case "notes":
      return user.notes.toLowerCase().includes(value);
    case "transcript":
    case "spoken":
    case "said":
      return user.transcript.toLowerCase().includes(value);
    case "album": {
      const album = firstAlbumNamed(albumList, value);
      return album !== null && user.albums.includes(album.id);
    }
    case "duration":
      return compareNumber(clip.meta?.duration_secs || 0, value);
    case "size":
      return compareNumber((clip.size_bytes || 0) / 1e6, value.endsWith("mb") ? value.slice(0, -2) : value);
    default:
      break;
  }
  const text = term.raw.toLowerCase();
  if (text === "uploaded") return hasUploadedUrl(clip);
  if (text === "local") return !hasUploadedUrl(clip);
  return searchableText(clip).includes(text);
}

function clipMatchesTerms(clip, terms, albumList) {
  return terms.every((term) => termHolds(clip, term, albumList));
}

// The library's predicate: the query as the box holds it, the page's albums.
function matchesSearch(clip, query) {
  return clipMatchesTerms(clip, parseSearchTerms(query), albums);
}

// Names ranked by how many clips carry them, most first; ties keep the
// order in which the names were first met.
function rankByCount(counts) {
  return [...counts.entries()].map(([name, count], order) => ({ name, count, order }))
    .sort((a, b) => b.count - a.count || a.order - b.order);
}

function countOnce(counts, names) {
  for (const name of new Set(names)) counts.set(name, (counts.get(name) || 0) + 1);
}

// The rows of the filter list, in order, rows with no clip left out:
// {label, query, count}.
function searchSuggestionRows(clipList) {
  const trackCounts = new Map();
  const gameCounts = new Map();
  const tagCounts = new Map();
  let favorites = 0, uploaded = 0, spoken = 0, longer = 0, bigger = 0;
  for (const clip of clipList || []) {
    const user = userMeta(clip);
    countOnce(trackCounts, sourceTracks(clip));
    countOnce(tagCounts, user.tags);
    const game = clipGameName(clip);
    if (game) countOnce(gameCounts, [game]);
    if (isFavorite(clip)) favorites += 1;
    if (hasUploadedUrl(clip)) uploaded += 1;
    if (user.transcript !== "") spoken += 1;
    if ((clip.meta?.duration_secs || 0) > 30) longer += 1;
    if ((clip.size_bytes || 0) > 100_000_000) bigger += 1;
  }
  const rows = [
    ...rankByCount(trackCounts).slice(0, 4).map((r) => ({ label: "Audio track", query: "track:" + r.name, count: r.count })),
    ...rankByCount(gameCounts).slice(0, 3).map((r) => ({ label: "Game", query: 'game:"' + r.name + '"', count: r.count })),
    ...rankByCount(tagCounts).slice(0, 3).map((r) => ({ label: "Tag", query: "tag:" + r.name, count: r.count })),
    { label: "Saved clips", query: "has:favorite", count: favorites },
    { label: "Uploaded", query: "has:link", count: uploaded },
    { label: "Spoken words", query: "transcript:", count: spoken },
    { label: "Longer than 30s", query: "duration:>30", count: longer },
    { label: "Bigger than 100 MB", query: "size:>100mb", count: bigger },
  ];
  return rows.filter((row) => row.count > 0);
}

// The album list's rows: {name, query}.
function searchAlbumRows(albumList) {
  return (albumList || []).map((album) => ({ name: String(album?.name ?? ""), query: 'album:"' + (album?.name ?? "") + '"' }));
}
