"use strict";
// Toasts as a test reads them. A toast leaves after a few seconds of page
// time, which a starved machine may spend between two steps of a test: so
// each toast is noted as it shows, and the toasts a test reads further are
// held as a hovering pointer holds them.

// Runs in the page before its scripts (page.addInitScript(keepToastLog)):
// window.__toastLog holds the text of every toast shown, in order, and
// window.__toastBad whether each was an error's; a toast with an action
// (Undo) or a list of failures stays until it is closed.
function keepToastLog() {
  window.__toastLog = [];
  window.__toastBad = [];
  new MutationObserver((records) => {
    for (const record of records) {
      for (const node of record.addedNodes) {
        if (!(node instanceof Element) || !node.classList.contains("toast")) continue;
        window.__toastLog.push(node.querySelector(".toast-text")?.textContent ?? "");
        window.__toastBad.push(node.classList.contains("bad"));
        if (node.querySelector(".toast-action") || node.classList.contains("multiline")) {
          node.dispatchEvent(new Event("pointerenter"));
        }
      }
    }
  }).observe(document, { childList: true, subtree: true });
}

// Every toast text shown since the page loaded, oldest first.
function loggedToasts(page) {
  return page.evaluate(() => window.__toastLog.slice());
}

// The same as {text, bad}.
function loggedToastKinds(page) {
  return page.evaluate(() => window.__toastLog.map((text, i) => ({ text, bad: window.__toastBad[i] })));
}

// Waits until a toast with exactly `text` has been shown.
async function waitForLoggedToast(page, text, timeout = 20000) {
  await page.waitForFunction((t) => window.__toastLog.includes(t), text, { timeout });
}

module.exports = { keepToastLog, loggedToasts, loggedToastKinds, waitForLoggedToast };
