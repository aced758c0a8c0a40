// Minimal overlay page: shows each notice for its time, then hides the window.
"use strict";
const bridge = window.__BRIVET__;
const card = document.getElementById("card");
let hideTimer = null;

function show(notice) {
  if (hideTimer) clearTimeout(hideTimer);
  card.className = "kind-" + notice.kind;
  document.getElementById("card-text").textContent = notice.text;
  document.getElementById("card-hint").textContent = notice.hint;
  card.hidden = false;
  const box = card.getBoundingClientRect();
  bridge.invoke("overlay_resize", { width: Math.ceil(box.width), height: Math.ceil(box.height) });
  hideTimer = setTimeout(() => {
    hideTimer = null;
    card.hidden = true;
    bridge.invoke("overlay_hide", {});
  }, notice.ms);
}

if (bridge) {
  (async () => {
    await bridge.listen("overlay-show", (e) => show(e.payload));
    await bridge.invoke("overlay_ready", {});
  })();
}
