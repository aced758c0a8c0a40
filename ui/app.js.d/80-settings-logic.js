// Settings form: pure rules (no DOM). The form file maps these onto controls.
"use strict";

const DEFAULT_NAME_TEMPLATE = "Brivet {date} {time}";
const DEFAULT_HOTKEY = "F9";
const SECRET_MASK = "\u2022".repeat(8);

// Deep copy through JSON text: the copy shares nothing with its source.
function deepCopy(value) {
  return value === undefined ? undefined : JSON.parse(JSON.stringify(value));
}

// A number box's text as a whole number within [min, max]. An empty box
// reads as 0 (so it gives the minimum); text that is no number gives the
// fallback. Halves round up.
function clampNum(value, min, max, fallback) {
  const n = Number(value);
  if (!Number.isFinite(n)) return fallback;
  return Math.min(max, Math.max(min, Math.floor(n + 0.5)));
}

// A limit box's text: a positive finite number as it stands (fractions
// included), anything else switches the rule off (null).
function numOrNull(value) {
  const n = Number(value);
  if (!Number.isFinite(n) || n <= 0) return null;
  return n;
}

// --- File names, the same steps the recorder uses for a saved clip ---

const UNICODE_SPACE_CLASS = "\\t-\\r \\u0085\\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000";
const UNICODE_SPACE_EDGES = new RegExp(`^[${UNICODE_SPACE_CLASS}]+|[${UNICODE_SPACE_CLASS}]+$`, "g");

function trimUnicodeSpace(text) {
  return text.replace(UNICODE_SPACE_EDGES, "");
}

// The nine characters no file name may hold, and every character up to and
// including the blank, become blanks; then the edges are trimmed.
function sanitizeFileName(text) {
  return trimUnicodeSpace(text.replace(/["*/:<>?\\|\u0000-\u0020]/g, " "));
}

// Leading and trailing '-', '_' and '·' in any mix (a blank stops it).
function stripNameDashes(text) {
  return text.replace(/^[-_\u00b7]+/, "").replace(/[-_\u00b7]+$/, "");
}

function pad2(n) {
  return String(n).padStart(2, "0");
}

// The file name the next clip gets: `template` as in the settings, `game`
// the label the recorder would use ("" for none), `now` the local time.
function previewClipName(template, game = "", now = new Date()) {
  const year = String(now.getFullYear()).padStart(4, "0");
  const month = pad2(now.getMonth() + 1);
  const day = pad2(now.getDate());
  const hour = pad2(now.getHours());
  const minute = pad2(now.getMinutes());
  const second = pad2(now.getSeconds());
  const date = `${year}-${month}-${day}`;
  const time = `${hour}-${minute}-${second}`;

  let text = trimUnicodeSpace(String(template || ""));
  if (!text) text = DEFAULT_NAME_TEMPLATE;
  const tokens = [
    ["{datetime}", `${date} ${time}`], ["{date}", date], ["{time}", time],
    ["{year}", year], ["{month}", month], ["{day}", day],
    ["{hour}", hour], ["{minute}", minute], ["{second}", second],
    ["{game}", game ? sanitizeFileName(game) : ""],
  ];
  for (const [token, value] of tokens) text = text.split(token).join(value);
  while (text.includes("  ")) text = text.split("  ").join(" ");
  text = trimUnicodeSpace(stripNameDashes(trimUnicodeSpace(text)));
  text = sanitizeFileName(text);
  if (!text) text = "Brivet";
  return Array.from(text).slice(0, 200).join("") + ".mp4";
}

// --- Capture size ---

// The select's value for a stored size: "WxH" when both are set, else "".
function resolutionValue(width, height) {
  return width && height ? `${width}x${height}` : "";
}

// The select's value back into {width, height}; 0 or no number is null.
function parseResolution(value) {
  const [w, h] = String(value || "").split("x");
  const part = (text) => {
    const n = Number(text);
    return text === undefined || !Number.isFinite(n) || n === 0 ? null : n;
  };
  return { width: part(w), height: part(h) };
}

// --- Readouts ---

// Frames per second for the readouts: the box as a number, 60 when empty or 0.
function readoutFps(text) {
  const n = Number(text);
  return Number.isFinite(n) && n !== 0 ? savedNumberReadout(text, "fps") : 60;
}

// The clamped boxes: [min, max, fallback] as the save applies them, and the
// panel head's figure for an empty box.
const CLAMPED_BOXES = {
  buffer: { min: 5, max: 600, fallback: 120, empty: 0 },
  fps: { min: 24, max: 240, fallback: 60, empty: 60 },
  qp: { min: 10, max: 40, fallback: 18, empty: 18 },
};

// The number the save sends for a clamped box's text.
function savedNumber(text, kind) {
  const box = CLAMPED_BOXES[kind];
  return clampNum(text, box.min, box.max, box.fallback);
}

// What a panel head shows for a clamped box: the value the save will send,
// or the head's own figure while the box is empty.
function savedNumberReadout(text, kind) {
  if (String(text === undefined || text === null ? "" : text).trim() === "") return CLAMPED_BOXES[kind].empty;
  return savedNumber(text, kind);
}

// True when the box's text is not the number the save will send (out of
// range, a fraction, or empty, which saves the minimum).
function boxIsClamped(text, kind) {
  return Number(String(text).trim() === "" ? NaN : text) !== savedNumber(text, kind);
}

function bufferRamNote(secsText, fpsText) {
  const secs = savedNumberReadout(secsText, "buffer");
  const fps = readoutFps(fpsText);
  const gb = (fps / 60 * 85000000 * secs / 8 / 1000000) / 1000;
  return `Up to ${gb.toFixed(2)} GB of RAM during busy scenes`;
}

function audioTrackText(appCount, desktop, mic) {
  const n = appCount + (desktop ? 1 : 0) + (mic ? 1 : 0);
  return n === 1 ? "1 track" : `${n} tracks`;
}

function storageReadoutText(limitText, daysText) {
  const limit = numOrNull(limitText);
  if (limit !== null) return `${limit} GB`;
  const days = numOrNull(daysText);
  if (days !== null) return `${days} days`;
  return "No limit";
}

function saveToastText(needsRestart) {
  return needsRestart.length ? `Saved. ${needsRestart.join(", ")} needs a restart.` : "Saved and applied.";
}

// --- Cloud endpoint field ---

// The endpoint box after the user leaves it: the bare host, and the bucket
// named by the first path segment (or "" when none).
function splitEndpoint(text) {
  const trimmed = String(text || "").trim();
  const rest = trimmed.replace(/^https?:\/\//i, "");
  const slash = rest.indexOf("/");
  const host = slash < 0 ? rest : rest.slice(0, slash);
  const path = slash < 0 ? "" : rest.slice(slash + 1);
  const bucket = path.split("/")[0].split("?")[0].trim();
  return { trimmed, host, bucket };
}

// --- Transcription arguments ---

function splitArgs(text) {
  return String(text || "").trim().split(/\s+/).filter((piece) => piece !== "");
}

// --- The form as plain values ---

// What each control shows for a loaded record `c` (ids without "s-").
// Missing cloud or transcription records count as empty ones.
function formValuesFromConfig(c) {
  const cloud = (c && c.cloud) || {};
  const tr = (c && c.transcription) || {};
  const text = (v) => (typeof v === "string" ? v : "");
  const num = (v) => (v === null || v === undefined ? "" : String(v));
  return {
    buffer: num(c.buffer_secs),
    resolution: resolutionValue(c.width, c.height),
    hotkey: text(c.hotkey),
    qp: num(c.qp),
    fps: num(c.fps),
    desktopAudio: c.capture_desktop_audio !== false,
    mic: c.capture_microphone !== false,
    audioApps: Array.isArray(c.audio_apps)
      ? c.audio_apps.map((a) => ({ name: text(a.name), exe: text(a.exe), path: text(a.path) }))
      : [],
    clipDir: text(c.clip_dir),
    nameTemplate: text(c.clip_name_template) || DEFAULT_NAME_TEMPLATE,
    storageLimit: num(c.storage_limit_gb),
    retentionDays: num(c.retention_days),
    retentionUploaded: c.retention_requires_upload === true,
    cloudEnabled: cloud.enabled === true,
    cloudEndpoint: text(cloud.endpoint),
    cloudRegion: text(cloud.region) || "auto",
    cloudBucket: text(cloud.bucket),
    cloudAccount: text(cloud.account_id),
    cloudKey: text(cloud.access_key_id),
    cloudSecret: text(cloud.secret_access_key),
    cloudPublic: text(cloud.public_base_url),
    cloudPause: cloud.pause_while_gaming !== false,
    whisperEnabled: tr.enabled === true,
    whisperBin: text(tr.whisper_bin),
    whisperModel: text(tr.model_path),
    whisperExtra: Array.isArray(tr.extra_args) ? tr.extra_args.join(" ") : "",
    gameHud: c.game_hud_enabled !== false,
    gameApps: Array.isArray(c.game_apps) ? c.game_apps : [],
    clipSound: text(c.clip_sound) || "bloom",
    discordWebhook: text(c.discord_webhook),
    tray: c.minimize_to_tray !== false,
    autostart: c.launch_at_login === true,
  };
}

// The record to save: a deep copy of `saved` (or an empty record) with every
// key the form shows overwritten from the control values `v`.
function configFromFormValues(saved, v) {
  const c = saved ? deepCopy(saved) : {};
  const size = parseResolution(v.resolution);
  c.buffer_secs = savedNumber(v.buffer, "buffer");
  c.width = size.width;
  c.height = size.height;
  c.hotkey = String(v.hotkey || "").trim() || DEFAULT_HOTKEY;
  c.qp = savedNumber(v.qp, "qp");
  c.fps = savedNumber(v.fps, "fps");
  c.capture_desktop_audio = Boolean(v.desktopAudio);
  c.capture_microphone = Boolean(v.mic);
  c.audio_apps = (v.audioApps || []).map((a) => ({ name: a.name || "", exe: a.exe || "", path: a.path || "" }));
  c.clip_dir = String(v.clipDir || "").trim() || null;
  c.clip_name_template = String(v.nameTemplate || "").trim() || DEFAULT_NAME_TEMPLATE;
  c.storage_limit_gb = numOrNull(v.storageLimit);
  c.retention_days = numOrNull(v.retentionDays);
  c.retention_requires_upload = Boolean(v.retentionUploaded);
  c.cloud = c.cloud && typeof c.cloud === "object" ? c.cloud : {};
  c.cloud.enabled = Boolean(v.cloudEnabled);
  c.cloud.account_id = String(v.cloudAccount || "").trim();
  c.cloud.endpoint = String(v.cloudEndpoint || "").trim();
  c.cloud.bucket = String(v.cloudBucket || "").trim();
  c.cloud.access_key_id = String(v.cloudKey || "").trim();
  c.cloud.secret_access_key = String(v.cloudSecret || "").trim();
  c.cloud.public_base_url = String(v.cloudPublic || "").trim();
  c.cloud.region = String(v.cloudRegion || "").trim() || "auto";
  c.cloud.pause_while_gaming = Boolean(v.cloudPause);
  c.transcription = c.transcription && typeof c.transcription === "object" ? c.transcription : {};
  c.transcription.enabled = Boolean(v.whisperEnabled);
  c.transcription.whisper_bin = String(v.whisperBin || "").trim();
  c.transcription.model_path = String(v.whisperModel || "").trim();
  c.transcription.extra_args = splitArgs(v.whisperExtra);
  c.game_hud_enabled = Boolean(v.gameHud);
  c.game_apps = v.gameApps || [];
  c.clip_sound = v.clipSound;
  c.discord_webhook = String(v.discordWebhook || "").trim();
  c.minimize_to_tray = Boolean(v.tray);
  c.launch_at_login = Boolean(v.autostart);
  return c;
}

// --- Clip sounds ---

const CLIP_SOUNDS = [
  { id: "bloom", label: "Bloom", description: "Soft bell, calm" },
  { id: "shutter", label: "Shutter", description: "Camera click" },
  { id: "thump", label: "Thump", description: "Click and sub drop" },
  { id: "wood", label: "Wood", description: "Dry double tick" },
  { id: "swell", label: "Swell", description: "Rising, then a click" },
  { id: "arcade", label: "Arcade", description: "Two retro steps" },
];

function knownClipSound(name) {
  return CLIP_SOUNDS.some((s) => s.id === name) ? name : "bloom";
}
