// The cloud actions every view uses: the link a clip is shared with, copy
// link, open in browser, download, delete from the bucket, the share menu
// and the Discord post.

// The link handed out for a clip: the share service's page, else the bucket
// address, else a fresh upload.
async function shareLinkFor(clip, path) {
  try {
    const link = await invoke("share_link", { path: path || "" });
    if (link) {
      clip.share_url = link;
      return link;
    }
  } catch (err) {
    console.warn("share link unavailable:", err);
  }
  if (clip.uploaded_url) return clip.uploaded_url;
  return uploadThen(clip, path);
}

async function uploadThen(clip, path) {
  const note = progressToast("Uploading " + clip.name + "\u2026");
  try {
    const url = await invoke("upload_clip", { path: path || "" });
    clip.uploaded_url = url;
    note.remove();
    cloudLoaded = false;
    render();
    // The library's redraw takes over the drawn records; the cloud grid on screen keeps its own.
    if (currentView === "cloud") renderCloud();
    return url;
  } catch (err) {
    note.remove();
    toast(err, true);
    return undefined;
  }
}

async function copyShareLink(clip) {
  try {
    const link = (await shareLinkFor(clip, clip.path || "")) || clip.url;
    if (link) await copyOrShow(link, "Link copied");
    else toast("Could not make a link for this clip", true);
  } catch (err) {
    toast(err, true);
  }
}

async function openInBrowser(clip) {
  try {
    const url = clip.remoteKey ? await invoke("cloud_play_url", { key: clip.remoteKey }) : clip.uploaded_url;
    await invoke("open_url", { url });
  } catch (err) {
    toast(err, true);
  }
}

async function downloadFromCloud(clip) {
  const note = progressToast("Downloading " + clip.name + "\u2026");
  try {
    await invoke("cloud_download", { key: clip.remoteKey });
  } catch (err) {
    note.remove();
    toast(err, true);
    return;
  }
  note.remove();
  toast(clip.name + " is now in your library");
  await refresh();
  await loadCloud(true);
}

async function deleteFromCloud(clip) {
  const answer = await confirmAction({
    title: "Delete \u201c" + clip.name + "\u201d from the cloud?",
    body: clip.localPath
      ? "The share link stops working. Your local copy is untouched."
      : "The share link stops working, and this is the only copy. This cannot be undone.",
    confirmLabel: "Delete from cloud",
  });
  if (answer !== true) return;
  try {
    await invoke("cloud_delete", { key: clip.remoteKey });
  } catch (err) {
    toast(err, true);
    return;
  }
  cloudObjects = cloudObjects.filter((o) => o.key !== clip.remoteKey);
  toast("Deleted from the bucket");
  if (currentView === "cloud") renderCloud();
}

async function shareToDiscord(clip, path) {
  const note = progressToast("Sending \u201c" + clip.name + "\u201d to Discord\u2026");
  try {
    const notice = await invoke("share_discord", { path, message: "" });
    note.remove();
    toast(notice);
  } catch (err) {
    note.remove();
    toast(err, true);
    return;
  }
  // The post may have uploaded the clip.
  refresh();
}

async function shareToTarget(target, path) {
  const note = progressToast("Opening " + target.name + "\u2026");
  try {
    await invoke("share_to_target", { path, template: target.url });
    note.remove();
  } catch (err) {
    note.remove();
    toast(err, true);
  }
}

async function openShareMenu(clip, anchor) {
  const path = clip.path || clip.localPath || "";
  if (!path) {
    buildMenu(anchor, [
      { label: "Copy link", run: () => copyShareLink(clip) },
      { label: "Open in browser", run: () => openInBrowser(clip) },
    ]);
    return;
  }
  let options;
  try {
    options = await invoke("share_options", { path });
  } catch (err) {
    toast(err, true);
    return;
  }
  const runs = {
    discord: () => shareToDiscord(clip, path),
    copy: async () => {
      const link = await shareLinkFor(clip, path);
      if (link) await copyOrShow(link, "Link copied");
    },
    open: () => openInBrowser(clip),
    reveal: () => invoke("reveal_clip", { path }).catch(() => {}),
  };
  const items = shareMenuModel(options || {}, fmtSize).map((item) =>
    item === "sep"
      ? item
      : {
          label: item.label,
          disabled: Boolean(item.disabled),
          run: item.action === "target" ? () => shareToTarget(item.target, path) : runs[item.action],
        },
  );
  buildMenu(anchor, items);
}

// What earlier parts reach through their hooks.
provideHook("shareLinkFor", (...args) => shareLinkFor(...args));
provideHook("deleteFromCloud", (...args) => deleteFromCloud(...args));
