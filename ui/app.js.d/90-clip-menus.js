// The clip menu in its three forms, and the album menu.

function clipMenuItems(clip, anchor) {
  if (clip.trashed) {
    return [
      { label: "Restore to library", run: () => restoreClip(clip) },
      { label: "Delete permanently", danger: true, run: () => purgeClip(clip) },
    ];
  }
  if (isRemote(clip)) {
    return [
      { label: "Play", run: () => openPlayer(clip) },
      { label: "Copy link", run: () => copyShareLink(clip) },
      { label: "Open in browser", run: () => openInBrowser(clip) },
      MENU_SEPARATOR,
      clip.localPath
        ? { label: "Already downloaded", disabled: true }
        : { label: "Download to library", run: () => downloadFromCloud(clip) },
      { label: "Delete from cloud", danger: true, run: () => deleteFromCloud(clip) },
    ];
  }
  return [
    { label: "Play", run: () => openPlayer(clip) },
    { label: "Edit", run: () => openEditor(clip) },
    { label: "Tags / notes", run: () => openClipMetadata(clip, anchor) },
    { label: userMeta(clip).transcript ? "Re-transcribe audio" : "Transcribe audio", run: () => transcribeClip(clip) },
    { label: isFavorite(clip) ? "Unfavorite" : "Favorite", run: () => toggleFavorite(clip) },
    { label: "Add to album", run: () => openAlbumPanel([clip], anchor) },
    MENU_SEPARATOR,
    { label: "Share\u2026", run: () => openShareSheet(clip) },
    { label: "Show in folder", run: () => invoke("reveal_clip", { path: clip.path }).catch(() => {}) },
    { label: "Delete", danger: true, run: () => deleteClip(clip) },
  ];
}

function openClipMenu(anchor, clip) {
  buildMenu(anchor, clipMenuItems(clip, anchor));
}

function openAlbumMenu(anchor, album) {
  buildMenu(anchor, [
    { label: "Show only this album", run: () => setAlbum(album.id) },
    { label: "Rename", run: () => renameAlbum(album) },
    { label: "Delete album", danger: true, run: () => deleteAlbum(album) },
  ]);
}

// What earlier parts reach through their hooks.
provideHook("openClipMenu", (...args) => openClipMenu(...args));
provideHook("openAlbumMenu", (...args) => openAlbumMenu(...args));
