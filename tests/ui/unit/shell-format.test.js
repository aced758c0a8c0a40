"use strict";
// The shell's value formats and the friendly error texts.
const test = require("node:test");
const assert = require("node:assert/strict");
const { loadPure } = require("../support/load_pure");

const page = loadPure(["app.js.d/20-format-logic.js", "app.js.d/22-friendly-error-logic.js"]);

test("fmtDuration gives m:ss with no hour field", () => {
  const cases = [
    [undefined, "0:00"], [null, "0:00"], [0, "0:00"], [-3, "0:00"], [NaN, "0:00"], ["x", "0:00"],
    [59.9, "0:59"], [62, "1:02"], [600, "10:00"], [3725, "62:05"],
  ];
  for (const [secs, want] of cases) assert.equal(page.fmtDuration(secs), want, `fmtDuration(${secs})`);
});

test("fmtSize switches to gigabytes at 1e9 bytes", () => {
  const cases = [
    [0, "0 MB"], [undefined, "0 MB"], [null, "0 MB"], [94000000, "94 MB"], [499999, "0 MB"],
    [999600000, "1000 MB"], [999999999, "1000 MB"], [1000000000, "1.00 GB"], [1250000000, "1.25 GB"],
  ];
  for (const [bytes, want] of cases) assert.equal(page.fmtSize(bytes), want, `fmtSize(${bytes})`);
});

test("fmtWhen reads the age, with a short date after a week", () => {
  const now = Date.UTC(2026, 7, 23, 12, 0, 0);
  const t = now / 1000;
  const cases = [
    [t + 500, "just now"], [t - 59, "just now"], [t - 60, "1m ago"], [t - 3599, "59m ago"],
    [t - 3600, "1h ago"], [t - 86399, "23h ago"], [t - 86400, "1d ago"], [t - 604799, "6d ago"],
  ];
  for (const [secs, want] of cases) assert.equal(page.fmtWhen(secs, now), want, `age ${t - secs}`);
  const old = page.fmtWhen(t - 30 * 86400, now);
  assert.equal(old, new Date((t - 30 * 86400) * 1000).toLocaleDateString(undefined, { month: "short", day: "numeric" }));
  assert.doesNotMatch(old, /ago/);
});

test("the saved notice rounds to minutes from 60 s on", () => {
  const cases = [[59.6, "Saved the last 60s"], [59.4, "Saved the last 59s"], [60, "Saved the last 1m"],
    [90, "Saved the last 2m"], [120, "Saved the last 2m"], [12.2, "Saved the last 12s"]];
  for (const [secs, want] of cases) assert.equal(page.savedHudText(secs), want);
});

test("friendlyError takes the first rule that applies", () => {
  const notReady = "Clip was not ready yet. Wait a few seconds after capture starts, then try again.";
  const exportFailed = "Clip export failed. Check capture status and try again.";
  const unreachable = "Could not reach the server. Check your connection and the address in Settings.";
  const long = "x".repeat(200);
  const cases = [
    ["", "Something went wrong"],
    ["   \n\t", "Something went wrong"],
    [undefined, "Something went wrong"],
    ["nothing buffered yet", notReady],
    ["mux: Could Not Write Header for output", notReady],
    ["decoder: non-existing PPS 0 referenced", notReady],
    ["ffmpeg exited with status 1", exportFailed],
    ["upload failed: 403 Forbidden " + "y".repeat(300), "upload failed: 403 Forbidden " + "y".repeat(300)],
    ["listing: bad secret for bucket", "listing: bad secret for bucket"],
    ["permission denied", "permission denied"],
    // a server out of reach: the transfer library's words stay behind Details
    ["listing failed: request to 127.0.0.1 failed: Failed to connect to 127.0.0.1 port 44215 after 0 ms: Couldn't connect to server", unreachable],
    ["upload failed: Could not resolve host: bucket.example", unreachable],
    ["share link: Operation timed out after 10001 milliseconds", unreachable],
    // credentials still win: that text says what to fix
    ["upload failed: 403 access key rejected; connection refused", "upload failed: 403 access key rejected; connection refused"],
    [long, "x".repeat(177) + "…"],
    ["x".repeat(180), "x".repeat(180)],
    ["  short text  ", "short text"],
  ];
  for (const [text, want] of cases) assert.equal(page.friendlyError(text), want, String(JSON.stringify(text)).slice(0, 60));
});

test("friendlyError counts characters, not UTF-16 units, when it shortens", () => {
  const text = "é".repeat(100) + "😀".repeat(100);
  const short = page.friendlyError(text);
  assert.equal(Array.from(short).length, 178);
  assert.ok(short.endsWith("😀…"));
});
