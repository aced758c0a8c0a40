// Constant SVG glyphs. Only these fixed strings ever go through innerHTML.
const SVG_NS = "http://www.w3.org/2000/svg";

const GLYPHS = {
  discord: '<path fill="currentColor" d="M19.3 5.6A16.6 16.6 0 0 0 15.2 4.3l-.5 1a15.3 15.3 0 0 0-5.4 0l-.5-1a16.6 16.6 0 0 0-4.1 1.3C2.1 9.5 1.4 13.3 1.7 17a16.8 16.8 0 0 0 5.1 2.6l1.1-1.8a10.8 10.8 0 0 1-1.7-.8l.4-.3a11.9 11.9 0 0 0 10.8 0l.4.3c-.5.3-1.1.6-1.7.8l1.1 1.8a16.8 16.8 0 0 0 5.1-2.6c.4-4.3-.7-8-3-11.4zM8.7 14.7c-1 0-1.9-.9-1.9-2.1s.8-2.1 1.9-2.1 1.9.9 1.9 2.1-.8 2.1-1.9 2.1zm6.6 0c-1 0-1.9-.9-1.9-2.1s.8-2.1 1.9-2.1 1.9.9 1.9 2.1-.8 2.1-1.9 2.1z"/>',
  roblox: '<path fill="currentColor" d="M6.2 2.5 21.5 6.2 17.8 21.5 2.5 17.8zm4.3 6.3-1.7 6.3 6.3 1.7 1.7-6.3z" fill-rule="evenodd"/>',
  spotify: '<circle cx="12" cy="12" r="9.5" fill="currentColor"/><path d="M6.8 9.3c3.6-1 7.5-.7 10.5 1M7.4 12.6c2.9-.8 6-.5 8.5.9M8 15.7c2.3-.6 4.6-.4 6.6.7" fill="none" stroke="#0b0c0d" stroke-width="1.6" stroke-linecap="round"/>',
  mic: '<rect x="9" y="3.5" width="6" height="11" rx="3" fill="none" stroke="currentColor" stroke-width="1.8"/><path d="M5.8 11.5a6.2 6.2 0 0 0 12.4 0M12 17.7v3" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round"/>',
  desktop: '<rect x="3" y="4.5" width="18" height="12" rx="1.6" fill="none" stroke="currentColor" stroke-width="1.8"/><path d="M8.5 20h7M12 16.5V20" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round"/>',
  play: '<path fill="currentColor" d="M8 5.5v13l10.5-6.5z"/>',
  tick: '<path d="M5 12.5l4.2 4 9.8-10" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>',
  chevron: '<path d="M6.5 9.5l5.5 5.5 5.5-5.5" fill="none" stroke="currentColor" stroke-width="1.9" stroke-linecap="round" stroke-linejoin="round"/>',
  close: '<path d="M6.5 6.5l11 11M17.5 6.5l-11 11" fill="none" stroke="currentColor" stroke-width="1.9" stroke-linecap="round"/>',
};

// An SVG element made from constant glyph markup, hidden from assistive technology.
function iconSvg(markup, viewBox = "0 0 24 24") {
  const svg = document.createElementNS(SVG_NS, "svg");
  svg.setAttribute("viewBox", viewBox);
  svg.setAttribute("aria-hidden", "true");
  svg.setAttribute("focusable", "false");
  svg.innerHTML = markup;
  return svg;
}

// Which glyph stands for a source name (first rule that applies).
function sourceGlyphName(name) {
  const lower = String(name === undefined || name === null ? "" : name).toLowerCase();
  for (const key of ["discord", "roblox", "spotify", "mic", "desktop"]) {
    if (lower.includes(key)) return key;
  }
  return "play";
}

function sourceIconSvg(name) {
  return iconSvg(GLYPHS[sourceGlyphName(name)]);
}

// A source-icon element holding the glyph; a configured per-app source with an
// executable later swaps in the application's own icon.
function sourceIconNode(name) {
  const node = document.createElement("span");
  node.className = "source-icon";
  node.dataset.src = String(name === undefined || name === null ? "" : name);
  node.append(sourceIconSvg(name));
  const key = node.dataset.src.trim().toLowerCase();
  if (key && !["desktop", "mic", "mix"].includes(key)) {
    const app = audioApps.find((a) => a && String(a.name || "").trim().toLowerCase() === key && a.exe);
    if (app) hooks.loadGameIcon(app, node);
  }
  return node;
}
