// Showing, timing and dismissing the notice card.
const DEFAULT_NOTICE_MS = 2600;
const HIDE_AFTER_FADE_MS = 200;
// The notice's own state: the pending dismissal, the pending hide after the
// fade, and the size last handed to the window (kept across notices).
const notice = { hideTimer: null, fadeTimer: null, lastW: 0, lastH: 0 };

// A payload with the page's defaults for what is missing.
function noticeFrom(payload) {
  const p = payload && typeof payload === "object" ? payload : {};
  const text = (v) => (typeof v === "string" ? v : "");
  const ms = Number(p.ms);
  return {
    kind: typeof p.kind === "string" ? p.kind : "saved",
    text: text(p.text),
    hint: text(p.hint),
    hotkey: text(p.hotkey),
    game: text(p.game),
    icon: text(p.icon),
    ms: p.ms !== undefined && p.ms !== null && Number.isFinite(ms) && ms >= 0 ? ms : DEFAULT_NOTICE_MS,
  };
}

function fillCard(n) {
  document.getElementById("title").textContent = n.text;
  const sub = document.getElementById("sub");
  sub.replaceChildren();
  if (n.hotkey) {
    const key = document.createElement("kbd");
    key.className = "key";
    key.textContent = n.hotkey;
    sub.append(key);
  }
  if (n.hint) {
    const hint = document.createElement("span");
    hint.textContent = n.hint;
    sub.append(hint);
  }
  const foot = document.getElementById("foot");
  foot.replaceChildren();
  if (n.game) {
    if (n.icon) {
      const icon = document.createElement("img");
      icon.alt = "";
      icon.addEventListener("error", () => icon.remove());
      icon.src = overlayBridge && typeof overlayBridge.convertFileSrc === "function"
        ? overlayBridge.convertFileSrc(n.icon) : n.icon;
      foot.append(icon);
    }
    const name = document.createElement("span");
    name.textContent = n.game;
    foot.append(name);
  }
  foot.classList.toggle("hidden", !n.game);
}

function show(payload) {
  const n = noticeFrom(payload);
  const hud = document.getElementById("hud");
  // A notice during the fade-out keeps the window: the pending hide is cancelled.
  if (notice.fadeTimer !== null) {
    clearTimeout(notice.fadeTimer);
    notice.fadeTimer = null;
  }
  if (!hud.classList.contains("show")) document.getElementById("mark").replaceChildren();
  fillCard(n);
  requestAnimationFrame(() => {
    const box = hud.getBoundingClientRect();
    const width = Math.ceil(Math.max(box.width, hud.scrollWidth));
    const height = Math.ceil(Math.max(box.height, hud.scrollHeight));
    const begin = () => {
      setMark(n.kind);
      hud.classList.add("show");
    };
    if (width === notice.lastW && height === notice.lastH) {
      begin();
      return;
    }
    notice.lastW = width;
    notice.lastH = height;
    callCore("overlay_resize", { width, height })
      .catch(() => {})
      .then(() => requestAnimationFrame(begin));
  });
  if (notice.hideTimer !== null) clearTimeout(notice.hideTimer);
  notice.hideTimer = setTimeout(dismiss, n.ms);
}

function dismiss() {
  if (notice.hideTimer !== null) clearTimeout(notice.hideTimer);
  notice.hideTimer = null;
  document.getElementById("hud").classList.remove("show");
  if (notice.fadeTimer !== null) clearTimeout(notice.fadeTimer);
  notice.fadeTimer = setTimeout(() => {
    notice.fadeTimer = null;
    callCore("overlay_hide").catch(() => {});
    document.getElementById("mark").replaceChildren();
  }, HIDE_AFTER_FADE_MS);
}
