"use strict";
// A clip as the program writes it (H.264 + AAC MP4, made by brivet-synthclip
// through the real encoder and muxer) in a scratch folder laid out like the
// file system the fake asset protocol serves: "/clips/<name>.mp4".
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const { BINARY_DIR } = require("../support/paths");

const SYNTHCLIP = path.join(BINARY_DIR, "brivet-synthclip");

function synthClipSkipReason() {
  return fs.existsSync(SYNTHCLIP) ? null : `needs ${SYNTHCLIP}: build the program first`;
}

// Records `seconds` of the synthetic screen into <root>/clips; answers
// {root, file, pagePath, name, size}.
function makeClip(seconds = 8, root = fs.mkdtempSync(path.join(os.tmpdir(), "brivet-player-"))) {
  const dir = path.join(root, "clips");
  fs.mkdirSync(dir, { recursive: true });
  const out = execFileSync(SYNTHCLIP, [dir, String(seconds), "320x180", "30"], {
    encoding: "utf8",
    stdio: ["ignore", "pipe", "ignore"],
    timeout: 120000,
  }).trim();
  const file = out.split("\n").pop();
  const name = path.basename(file, ".mp4");
  return { root, file, pagePath: "/clips/" + path.basename(file), name, size: fs.statSync(file).size };
}

// A library record for the fake list_clips of a made clip.
function clipRecord(clip, over = {}) {
  return {
    path: clip.pagePath, name: clip.name, size_bytes: clip.size, modified: Math.floor(Date.now() / 1000) - 60,
    thumbnail: null, meta: { duration_secs: 8, width: 320, height: 180, fps: 30, tracks: ["Mix", "Desktop", "Mic"] },
    uploaded_url: null, user: { favorite: false, tags: [], notes: "", game: "", transcript: "", albums: [] },
    ...over,
  };
}

module.exports = { makeClip, clipRecord, synthClipSkipReason };

// Waits until `fn(arg)` is true in the page, polling from Node (page timers
// may run on a fake clock); fails with the condition's text after `timeoutMs`.
async function until(page, fn, arg, timeoutMs = 60000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    if (await page.evaluate(fn, arg)) return;
    if (Date.now() > deadline) throw new Error("timed out waiting for: " + fn.toString());
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

module.exports.until = until;
