// Library view: its page state and the clip helpers every view shares.
// Pure logic: no page element is touched here.

// The Library view's state, one set per window. Each field names what
// changes it; everything else only reads it.
const libraryState = {
  // The trash list ("Recently deleted"), each entry flagged `trashed`; set
  // by loadTrash.
  trashClips: [],
  // The search box's text, shared by the Library and Cloud clips views; set
  // by the search box and its popover.
  filter: "",
  // "" (All clips), "favorites", "trash" or a user album's id; set by
  // setAlbum, by the search box's reset and when the album shown is deleted.
  activeAlbum: "",
  // "new", "old", "big", "long" or "name", from the sort menu; not kept
  // between runs.
  sortMode: "new",
  // The clips of the grid on screen, in grid order; set by render, and by
  // the Cloud clips view while it shows.
  lastRendered: [],
};

const SORT_ORDERS = {
  new: (a, b) => (b.modified || 0) - (a.modified || 0),
  old: (a, b) => (a.modified || 0) - (b.modified || 0),
  big: (a, b) => (b.size_bytes || 0) - (a.size_bytes || 0),
  long: (a, b) => (b.meta?.duration_secs || 0) - (a.meta?.duration_secs || 0),
  name: (a, b) => String(a.name ?? "").localeCompare(String(b.name ?? "")),
};

// Completes a clip's user record in place and answers it.
function userMeta(clip) {
  if (!clip.user || typeof clip.user !== "object") clip.user = {};
  const user = clip.user;
  if (!Array.isArray(user.tags)) user.tags = [];
  if (!Array.isArray(user.albums)) user.albums = [];
  for (const key of ["notes", "game", "transcript"]) {
    if (typeof user[key] !== "string") user[key] = "";
  }
  user.favorite = user.favorite === true;
  return user;
}

function isFavorite(clip) {
  return userMeta(clip).favorite === true;
}

// The clip's own tracks, without the combined "Mix" stream.
function sourceTracks(clip) {
  const tracks = clip?.meta?.tracks;
  return Array.isArray(tracks) ? tracks.filter((t) => t !== "Mix") : [];
}

function hasUploadedUrl(clip) {
  return typeof clip?.uploaded_url === "string" && clip.uploaded_url !== "";
}

function isRemote(clip) {
  return Boolean(clip?.remoteKey);
}

function isCloudOnly(clip) {
  return isRemote(clip) && !clip.localPath;
}

// The file a clip stands for on this computer, or "".
function localFileOf(clip) {
  return clip?.path || clip?.localPath || "";
}

function pluralS(n) {
  return n === 1 ? "" : "s";
}

function sortClips(list, mode) {
  const order = SORT_ORDERS[mode] || SORT_ORDERS.new;
  return [...list].sort(order);
}

function passesAlbumFilter(clip, album) {
  if (album === "" || album === "trash") return true;
  if (album === "favorites") return isFavorite(clip);
  return userMeta(clip).albums.includes(album);
}

// The clips the grid shows: the library or the trash, narrowed by the
// album and the search text, in the chosen order.
function pickVisibleClips(library, trash, album, query, mode, matches) {
  const source = album === "trash" ? trash : library;
  const wanted = String(query ?? "").trim().toLowerCase();
  return sortClips(source.filter((clip) => passesAlbumFilter(clip, album) && matches(clip, wanted)), mode);
}

// How many library clips list the album.
function albumClipCount(library, albumId) {
  return library.filter((clip) => userMeta(clip).albums.includes(albumId)).length;
}

// The words the filtered empty state uses for where the user looks.
function whereLabel(album, albumList) {
  if (album === "") return "your library";
  if (album === "favorites") return "Favorites";
  const found = (albumList || []).find((a) => a.id === album && album !== "trash");
  return found ? found.name : "this album";
}

function filteredEmptyNote(album, albumList, query) {
  const where = whereLabel(album, albumList);
  const text = String(query ?? "").trim();
  return text ? "Nothing in " + where + " matches \u201c" + text + "\u201d." : where + " has no clips yet.";
}

function clipCountText(shown, total) {
  return total > 0 ? shown + " of " + total : "";
}

// A new user album's id: "album-" and the time in milliseconds, base 36.
function newAlbumId(nowMs) {
  return "album-" + Math.floor(nowMs).toString(36);
}

// The tags typed in the details panel: split at commas, trimmed, no blanks.
function parseTagsField(text) {
  return String(text ?? "").split(",").map((t) => t.trim()).filter((t) => t !== "");
}

// The object key of a clip's uploaded copy, or "" when none can be found.
function cloudKeyFor(clip) {
  if (clip?.remoteKey) return clip.remoteKey;
  const url = String(clip?.uploaded_url ?? "").split("?")[0];
  const m = /^https?:\/\/[^/]+\/(.+)$/i.exec(url);
  if (!m) return "";
  const parts = m[1].split("/");
  // A path-style address puts the bucket first; keys have two segments.
  return parts.length > 2 ? parts.slice(-2).join("/") : m[1];
}

// The selection key of a clip: stable across reloads, unlike the record.
function selKey(clip) {
  if (isRemote(clip)) return "cloud:" + clip.remoteKey;
  return "local:" + (clip.path || clip.name || "");
}
