// Minimal main page: shows the recorder's status and the last save.
"use strict";
const bridge = window.__BRIVET__;
const $ = (id) => document.getElementById(id);

function showStatus(status) {
  const list = $("status");
  list.replaceChildren();
  for (const [key, value] of Object.entries(status)) {
    const term = document.createElement("dt");
    term.textContent = key;
    const def = document.createElement("dd");
    def.textContent = typeof value === "string" ? value : JSON.stringify(value);
    list.append(term, def);
  }
  $("cap-label").textContent = status.paused ? "Paused" : "Now clipping";
}

async function poll() {
  try {
    showStatus(await bridge.invoke("get_status", {}));
  } catch (err) {
    $("cap-label").textContent = String(err);
  }
}

if (bridge) {
  bridge.listen("clip-saved", (e) => { $("last-event").textContent = "Saved " + e.payload; });
  bridge.listen("clip-error", (e) => { $("last-event").textContent = "Error: " + e.payload; });
  $("clip-now").addEventListener("click", () => {
    bridge.invoke("save_clip", {}).catch((err) => { $("last-event").textContent = "Error: " + err; });
  });
  $("win-min").addEventListener("click", () => bridge.invoke("window_minimize", {}));
  $("win-max").addEventListener("click", () => bridge.invoke("window_toggle_maximize", {}));
  $("win-close").addEventListener("click", () => bridge.invoke("window_close", {}));
  $("chrome").addEventListener("mousedown", (e) => {
    if (e.button === 0 && e.target === $("chrome")) bridge.invoke("window_start_drag", {});
  });
  poll();
  setInterval(poll, 1000);
} else {
  $("cap-label").textContent = "No bridge";
}
