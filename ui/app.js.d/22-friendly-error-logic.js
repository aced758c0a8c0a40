// Short texts for toasts (pure: no DOM).

const NOT_READY_PATTERNS = ["nothing buffered", "no packets", "received no packets", "could not write header",
  "non-existing pps", "no frame"];
const CREDENTIAL_WORDS = ["403", "access key", "secret", "permission"];
const CREDENTIAL_CONTEXT = ["upload", "listing", "connection", "delete"];
// A server that cannot be reached at all: the transfer library's own words
// say nothing a user can act on.
const UNREACHABLE_PATTERNS = ["couldn't connect", "could not connect", "failed to connect", "connection refused",
  "couldn't resolve", "could not resolve", "timed out", "network is unreachable"];

// The short form of a message: the first rule that applies.
function friendlyError(text) {
  const full = String(text === undefined || text === null ? "" : text).trim();
  const lower = full.toLowerCase();
  if (!full) return "Something went wrong";
  if (NOT_READY_PATTERNS.some((p) => lower.includes(p))) {
    return "Clip was not ready yet. Wait a few seconds after capture starts, then try again.";
  }
  if (CREDENTIAL_WORDS.some((w) => lower.includes(w)) && CREDENTIAL_CONTEXT.some((w) => lower.includes(w))) {
    return full;
  }
  if (UNREACHABLE_PATTERNS.some((p) => lower.includes(p))) {
    return "Could not reach the server. Check your connection and the address in Settings.";
  }
  if (lower.includes("ffmpeg")) return "Clip export failed. Check capture status and try again.";
  const chars = Array.from(full);
  if (chars.length > 180) return chars.slice(0, 177).join("") + "…";
  return full;
}
