// The overlay's bridge. Without it (a plain browser) calls do nothing and no
// event arrives.
"use strict";
const overlayBridge = window.__BRIVET__ || null;

// Calls a command; failures are the caller's to ignore.
function callCore(cmd, args) {
  if (!overlayBridge || typeof overlayBridge.invoke !== "function") return Promise.resolve(null);
  try {
    return Promise.resolve(overlayBridge.invoke(cmd, args === undefined ? {} : args));
  } catch (err) {
    return Promise.reject(err);
  }
}

function listenCore(event, handler) {
  if (!overlayBridge || typeof overlayBridge.listen !== "function") return Promise.resolve(() => {});
  return Promise.resolve(overlayBridge.listen(event, handler));
}
