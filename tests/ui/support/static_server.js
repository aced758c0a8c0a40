"use strict";
// A small HTTP server on 127.0.0.1 for the pages tests: the built pages of
// $BRIVET_UI_DIR at "/", and local files for the fake asset protocol at
// "/asset/<absolute path>", read from tests/ui/fixtures as if it were the
// root of the file system ("/clips/a.jpg" is tests/ui/fixtures/clips/a.jpg).
const fs = require("node:fs");
const http = require("node:http");
const path = require("node:path");
const { UI_DIR, FIXTURES_DIR } = require("./paths");

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".png": "image/png",
  ".jpg": "image/jpeg",
  ".jpeg": "image/jpeg",
  ".svg": "image/svg+xml",
  ".mp4": "video/mp4",
  ".wav": "audio/wav",
  ".json": "application/json",
};

// The file a request names inside `root`, or null when it would leave it.
function fileInside(root, relative) {
  const resolved = path.resolve(root, "." + path.posix.normalize("/" + relative));
  return resolved === root || resolved.startsWith(root + path.sep) ? resolved : null;
}

function sendFile(req, res, file) {
  fs.stat(file, (err, st) => {
    if (err || !st.isFile()) {
      res.writeHead(404, { "Content-Type": "text/plain" });
      res.end("not found");
      return;
    }
    const type = TYPES[path.extname(file).toLowerCase()] || "application/octet-stream";
    const range = /^bytes=(\d*)-(\d*)$/.exec(req.headers.range || "");
    if (range && (range[1] || range[2])) {
      let start = range[1] ? Number(range[1]) : Math.max(0, st.size - Number(range[2]));
      let end = range[1] && range[2] ? Math.min(Number(range[2]), st.size - 1) : st.size - 1;
      if (start > end || start >= st.size) {
        res.writeHead(416, { "Content-Range": `bytes */${st.size}` });
        res.end();
        return;
      }
      res.writeHead(206, {
        "Content-Type": type, "Accept-Ranges": "bytes", "Content-Length": end - start + 1,
        "Content-Range": `bytes ${start}-${end}/${st.size}`, "Cache-Control": "no-store",
      });
      fs.createReadStream(file, { start, end }).pipe(res);
      return;
    }
    res.writeHead(200, { "Content-Type": type, "Content-Length": st.size, "Accept-Ranges": "bytes", "Cache-Control": "no-store" });
    fs.createReadStream(file).pipe(res);
  });
}

// Starts the server; answers {url, close()} with url ending in "/".
async function startStaticServer({ uiDir = UI_DIR, fixturesDir = FIXTURES_DIR } = {}) {
  const server = http.createServer((req, res) => {
    const pathname = decodeURIComponent(new URL(req.url, "http://127.0.0.1").pathname);
    const file = pathname.startsWith("/asset/")
      ? fileInside(fixturesDir, pathname.slice("/asset".length))
      : fileInside(uiDir, pathname === "/" ? "index.html" : pathname);
    if (!file) {
      res.writeHead(403, { "Content-Type": "text/plain" });
      res.end("outside");
      return;
    }
    sendFile(req, res, file);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}/`,
    close: () => new Promise((resolve) => {
      server.closeAllConnections();
      server.close(() => resolve());
    }),
  };
}

module.exports = { startStaticServer };
