// The share sheet's destinations and its size and progress rules. No DOM here.

// mode "drag": the clip is prepared and dragged onto the application's window;
// otherwise `url` is opened: a template with {url} and {name} goes through
// share_to_target (which uploads first when needed), a fixed address through open_url.
const SHARE_TARGETS = [
  {
    id: "discord",
    name: "Discord",
    exe: "Discord.exe",
    mode: "drag",
    sizes: [null, 10, 50, 500],
    note: "10 MB on a free server, 50 with Nitro Basic, 500 with Nitro. Original skips re-encoding entirely.",
  },
  { id: "file", name: "File", mode: "drag", sizes: [null, 10, 50, 500], note: "Drag into any app, or save a copy." },
  {
    id: "youtube",
    name: "YouTube",
    mode: "open",
    url: "https://studio.youtube.com/",
    sizes: [null],
    note: "Opens YouTube Studio; upload the file from your clips folder.",
  },
  {
    id: "x",
    name: "X",
    mode: "open",
    url: "https://x.com/intent/post?text={name}&url={url}",
    sizes: [null, 50],
    note: "Needs a share link, so the clip is uploaded first.",
  },
  {
    id: "reddit",
    name: "Reddit",
    mode: "open",
    url: "https://www.reddit.com/submit?url={url}&title={name}",
    sizes: [null, 50],
    note: "Needs a share link, so the clip is uploaded first.",
  },
];

// Sizes are decimal megabytes, the rule by which prepare_share hands back the
// clip itself without re-encoding.
const SHARE_MB = 1000000;
// A press becomes a drag once the pointer has moved this far.
const SHARE_DRAG_THRESHOLD = 8;

// The chips of a destination: {mb (null for Original), label, fits}.
function shareSizeChips(target, sizeBytes) {
  const bytes = Number(sizeBytes) || 0;
  return (target.sizes || [null]).map((mb) => ({
    mb,
    label: mb == null ? "Original" : mb + " MB",
    fits: mb != null && bytes > 0 && bytes <= mb * SHARE_MB,
  }));
}

// The bar's width and text for a "share-progress" payload.
function shareProgressView(payload) {
  let percent = typeof payload === "number" ? payload : Number(payload);
  if (!Number.isFinite(percent)) percent = 0;
  percent = Math.min(100, Math.max(0, percent));
  const text = percent >= 99 ? "Almost there\u2026" : "Preparing your clip \u2014 " + percent.toFixed(0) + "%";
  return { percent, text };
}

function shareDragReached(start, x, y) {
  return Boolean(start) && Math.hypot(x - start.x, y - start.y) >= SHARE_DRAG_THRESHOLD;
}
