// Value formats shared by every view (pure: no DOM).

// Seconds as m:ss; there is no hour field (3725 s read 62:05).
function fmtDuration(secs) {
  const n = Number(secs);
  if (!Number.isFinite(n) || n <= 0) return "0:00";
  const whole = Math.floor(n);
  const minutes = Math.floor(whole / 60);
  const seconds = whole % 60;
  return `${minutes}:${String(seconds).padStart(2, "0")}`;
}

// Bytes as whole megabytes below 1e9, else gigabytes with two decimals.
function fmtSize(bytes) {
  const n = Number(bytes);
  if (!Number.isFinite(n) || n <= 0) return "0 MB";
  if (n >= 1e9) return `${(n / 1e9).toFixed(2)} GB`;
  return `${Math.round(n / 1e6)} MB`;
}

// Age of a time (seconds since 1970) as "just now", "5m ago", … or a short date.
function fmtWhen(secs, nowMs) {
  const now = (nowMs === undefined ? Date.now() : nowMs) / 1000;
  const age = now - Number(secs);
  if (!(age >= 60)) return "just now";
  if (age < 3600) return `${Math.floor(age / 60)}m ago`;
  if (age < 86400) return `${Math.floor(age / 3600)}h ago`;
  if (age < 604800) return `${Math.floor(age / 86400)}d ago`;
  return new Date(Number(secs) * 1000).toLocaleDateString(undefined, { month: "short", day: "numeric" });
}

// The saved notice's text for a clip of that many seconds.
function savedHudText(seconds) {
  return seconds >= 60 ? `Saved the last ${Math.round(seconds / 60)}m` : `Saved the last ${Math.round(seconds)}s`;
}
