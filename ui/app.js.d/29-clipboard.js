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
