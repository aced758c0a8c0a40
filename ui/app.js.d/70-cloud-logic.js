// Cloud clips, without the DOM: which local clip holds the same recording as
// a bucket object, the card record of an object, the filter and counter, and
// the items the share menu offers for a clip.

// The object name an upload from this PC gives a clip: every character other
// than an ASCII letter or digit becomes "-" (one per character, not per byte).
function cloudSlugOf(name) {
  return Array.from(String(name || ""), (ch) => (/^[A-Za-z0-9]$/.test(ch) ? ch : "-")).join("");
}

// True when a recorded upload address names this object key: the address,
// without its query, ends in "/" and the key. Both the public form
// (base/key) and the path-style form (host/bucket/key) end that way.
function cloudUrlHoldsKey(url, key) {
  if (!url || !key) return false;
  const bare = String(url).split("?")[0];
  return bare.endsWith("/" + key);
}

// The local clip holding the same recording as `object`, or null.
// 1. A clip whose upload marker names the object: an upload from this PC, or
//    a clip downloaded from the bucket (the download records the object).
// 2. Otherwise a clip without a recorded upload whose name is the object's
//    name, as is or as an upload would have spelled it, and whose size is the
//    object's: the same file, copied here some other way.
function cloudMatchLocal(object, localClips) {
  const list = Array.isArray(localClips) ? localClips : [];
  const byMarker = list.find((clip) => clip && cloudUrlHoldsKey(clip.uploaded_url, object.key));
  if (byMarker) return byMarker;
  return (
    list.find((clip) => {
      if (!clip || clip.uploaded_url) return false;
      const sameName = clip.name === object.name || cloudSlugOf(clip.name) === object.name;
      return sameName && Number(clip.size_bytes || 0) === Number(object.size_bytes || 0);
    }) || null
  );
}

// Adds localPath, localName, meta, thumbnail and user to every object, in
// place.
function cloudMergeObjects(objects, localClips) {
  for (const object of objects || []) {
    const local = cloudMatchLocal(object, localClips);
    object.localPath = local ? local.path || "" : "";
    object.localName = (local && local.name) || "";
    object.meta = (local && local.meta) || object.meta || null;
    object.thumbnail = (local && local.thumbnail) || "";
    object.user = (local && local.user) || {};
  }
  return objects;
}

// The name a card shows: the local clip's own when this PC holds the same
// recording (the object's name is the upload's spelling of it).
function cloudShownName(object) {
  return object.localName || object.name;
}

// The clip record of the library's shape that a cloud card is drawn from.
function cloudCardRecord(object) {
  return {
    name: cloudShownName(object),
    path: object.localPath || "",
    remoteKey: object.key,
    localPath: object.localPath || "",
    url: object.url,
    uploaded_url: object.url,
    thumbnail: object.thumbnail || "",
    meta: object.meta || null,
    user: object.user || {},
    size_bytes: object.size_bytes,
    modified: object.modified,
  };
}

// The objects whose lower-cased name, as stored or as shown, contains the
// trimmed, lower-cased filter.
function cloudFilterObjects(objects, filterText) {
  const filter = String(filterText || "").trim().toLowerCase();
  if (!filter) return (objects || []).slice();
  return (objects || []).filter((o) => [o.name, cloudShownName(o)].some((n) => String(n || "").toLowerCase().includes(filter)));
}

function cloudCountText(shown, total) {
  return total ? shown + " of " + total : "";
}

function cloudTotalBytes(objects) {
  return (objects || []).reduce((sum, o) => sum + Number(o.size_bytes || 0), 0);
}

// The share menu's items for a clip with a local path, from the answer of
// share_options. Each item names its action; "sep" is a separator.
function shareMenuModel(options, sizeText) {
  const items = [];
  const canLink = Boolean(options.uploaded || options.cloud_enabled);
  if (options.discord_ready) {
    items.push({
      action: "discord",
      label: options.discord_direct
        ? "Send to Discord (uploads the file)"
        : "Send to Discord (" + sizeText(options.size_bytes) + " \u2014 posts a link)",
    });
  }
  items.push({
    action: "copy",
    label: options.uploaded ? "Copy link" : "Upload and copy link",
    disabled: !canLink,
  });
  if (options.uploaded) items.push({ action: "open", label: "Open link in browser" });
  const targets = Array.isArray(options.targets) ? options.targets : [];
  if (targets.length) {
    items.push("sep");
    for (const target of targets) {
      items.push({ action: "target", label: "Share to " + target.name, target, disabled: !canLink });
    }
  }
  items.push("sep");
  items.push({ action: "reveal", label: "Show in folder" });
  return items;
}
