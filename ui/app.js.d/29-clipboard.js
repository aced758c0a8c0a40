// Clipboard writes that survive a web view without the focus.

async function copyText(value) {
  const text = value === undefined || value === null ? "" : String(value);
  if (!text) return false;
  try {
    if (navigator.clipboard && typeof navigator.clipboard.writeText === "function") {
      await navigator.clipboard.writeText(text);
      return true;
    }
  } catch (_) {
    // Refused (the web view lacks the focus): fall back to the copy command.
  }
  try {
    const area = document.createElement("textarea");
    area.value = text;
    area.readOnly = true;
    area.setAttribute("aria-hidden", "true");
    area.style.cssText = "position:fixed;top:-1000px;left:0;opacity:0;";
    document.body.append(area);
    area.select();
    const copied = document.execCommand("copy");
    area.remove();
    return Boolean(copied);
  } catch (_) {
    return false;
  }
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
