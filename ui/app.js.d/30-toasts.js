// Toasts: a column at the bottom right; errors get Details and Copy.
const TOAST_MS = 3800;
const TOAST_ERROR_MS = 8000;

// The whole text of an error behind "Details" (which calls onOpen) and
// "Copy": a row of the two buttons and the hidden block, to append.
function errorDetails(full, onOpen = () => {}) {
  const details = document.createElement("pre");
  details.className = "toast-details hidden";
  details.textContent = full;
  const actions = document.createElement("div");
  actions.className = "toast-actions";
  const toggle = document.createElement("button");
  toggle.type = "button";
  toggle.className = "toast-btn";
  toggle.textContent = "Details";
  toggle.addEventListener("click", () => {
    onOpen();
    const showing = details.classList.toggle("hidden") === false;
    toggle.textContent = showing ? "Hide" : "Details";
  });
  const copy = document.createElement("button");
  copy.type = "button";
  copy.className = "toast-btn";
  copy.textContent = "Copy";
  copy.addEventListener("click", async () => {
    await copyText(full);
    copy.textContent = "Copied";
  });
  actions.append(toggle, copy);
  return [actions, details];
}

function toast(message, bad = false) {
  const full = String(message === undefined || message === null ? "" : message).trim();
  const short = friendlyError(full);
  const el = document.createElement("div");
  el.className = bad ? "toast bad" : "toast";
  el.setAttribute("role", bad ? "alert" : "status");
  const text = document.createElement("div");
  text.className = "toast-text";
  text.textContent = short;
  el.append(text);

  let timer = null;
  const stopTimer = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  if (bad && full && full !== short) el.append(...errorDetails(full, stopTimer));
  const close = document.createElement("button");
  close.type = "button";
  close.className = "toast-close";
  close.title = "Dismiss";
  close.setAttribute("aria-label", "Dismiss");
  close.textContent = "×";
  close.addEventListener("click", () => {
    stopTimer();
    el.remove();
  });
  el.append(close);
  el.addEventListener("pointerenter", stopTimer);
  $("toasts").append(el);
  timer = setTimeout(() => el.remove(), bad ? TOAST_ERROR_MS : TOAST_MS);
  return el;
}

// Copies, or shows the text in an error toast with a Copy button (a click is a
// user gesture the clipboard accepts).
async function copyOrShow(text, message = "Copied") {
  if (await copyText(text)) {
    toast(message);
    return true;
  }
  const el = toast("Could not reach the clipboard — click Copy below.", true);
  const button = document.createElement("button");
  button.type = "button";
  button.className = "toast-btn";
  button.textContent = "Copy";
  button.addEventListener("click", async () => {
    if (await copyText(text)) button.textContent = "Copied";
  });
  const shown = document.createElement("pre");
  shown.className = "toast-details selectable";
  shown.textContent = String(text === undefined || text === null ? "" : text);
  el.insertBefore(button, el.querySelector(".toast-close"));
  el.insertBefore(shown, el.querySelector(".toast-close"));
  return false;
}
