// The dialog stack, the confirmation and the text prompt.
const FOCUSABLE = 'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), ' +
  'textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';
const openDialogs = [];

function openDialog(el, options = {}) {
  el.classList.remove("hidden");
  openDialogs.push({ el, restore: document.activeElement, onClose: options.onClose || null });
  const target = options.focus || el.querySelector(FOCUSABLE);
  if (target && typeof target.focus === "function") target.focus();
}

function closeDialog(el) {
  el.classList.add("hidden");
  const at = openDialogs.findIndex((entry) => entry.el === el);
  if (at < 0) return;
  const [entry] = openDialogs.splice(at, 1);
  if (entry.onClose) entry.onClose();
  if (entry.restore && entry.restore.isConnected && typeof entry.restore.focus === "function") {
    entry.restore.focus();
  }
}

function topDialog() {
  return openDialogs.length ? openDialogs[openDialogs.length - 1] : null;
}

// Elements of a dialog that can take the focus and are displayed.
function displayedFocusables(el) {
  return [...el.querySelectorAll(FOCUSABLE)].filter((node) => node.getClientRects().length > 0);
}

// Tab and Shift+Tab cycle inside the topmost dialog.
document.addEventListener("keydown", (e) => {
  if (e.key !== "Tab") return;
  const top = topDialog();
  if (!top) return;
  const items = displayedFocusables(top.el);
  if (!items.length) return;
  const first = items[0];
  const last = items[items.length - 1];
  const active = document.activeElement;
  if (!top.el.contains(active)) {
    e.preventDefault();
    first.focus();
  } else if (e.shiftKey && active === first) {
    e.preventDefault();
    last.focus();
  } else if (!e.shiftKey && active === last) {
    e.preventDefault();
    first.focus();
  }
});

// Clears the confirmation's three button handlers.
function clearConfirmHandlers() {
  for (const id of ["confirm-yes", "confirm-no", "confirm-alt"]) $(id).onclick = null;
}

// A settle function that passes only its first answer on to `resolve`.
function settleOnce(resolve) {
  let settled = false;
  return (answer) => {
    if (settled) return;
    settled = true;
    resolve(answer);
  };
}

// Asks the user; answers false, true or "alt". It settles exactly once, and a
// button settles before it closes the dialog (the close handler settles false).
function confirmAction({ title, body, confirmLabel = "Delete", altLabel = "", danger = true } = {}) {
  const dialog = $("confirm");
  $("confirm-title").textContent = title === undefined ? "Are you sure?" : String(title);
  $("confirm-body").replaceChildren();
  $("confirm-body").textContent = body === undefined || body === null ? "" : String(body);
  const yes = $("confirm-yes");
  const alt = $("confirm-alt");
  yes.textContent = confirmLabel;
  yes.classList.toggle("danger-solid", Boolean(danger));
  alt.textContent = altLabel || "";
  alt.classList.toggle("hidden", !altLabel);
  return new Promise((resolve) => {
    const settle = settleOnce(resolve);
    const answerWith = (answer) => () => {
      clearConfirmHandlers();
      settle(answer);
      closeDialog(dialog);
    };
    yes.onclick = answerWith(true);
    $("confirm-no").onclick = answerWith(false);
    alt.onclick = answerWith("alt");
    openDialog(dialog, { focus: $("confirm-no"), onClose: () => { clearConfirmHandlers(); settle(false); } });
  });
}

// Asks for a line of text; answers it (possibly empty) or null.
function promptText(title, value = "", placeholder = "") {
  const dialog = $("confirm");
  $("confirm-title").textContent = String(title === undefined || title === null ? "" : title);
  const input = document.createElement("input");
  input.type = "text";
  input.className = "modal-input";
  input.value = value === undefined || value === null ? "" : String(value);
  input.placeholder = placeholder === undefined || placeholder === null ? "" : String(placeholder);
  input.spellcheck = false;
  $("confirm-body").replaceChildren(input);
  const yes = $("confirm-yes");
  const alt = $("confirm-alt");
  yes.textContent = "Save";
  yes.classList.remove("danger-solid");
  alt.textContent = "";
  alt.classList.add("hidden");
  return new Promise((resolve) => {
    const settle = settleOnce(resolve);
    const answerWith = (answer) => {
      clearConfirmHandlers();
      settle(answer);
      input.remove();
      closeDialog(dialog);
    };
    yes.onclick = () => answerWith(input.value);
    $("confirm-no").onclick = () => answerWith(null);
    input.addEventListener("keydown", (e) => {
      if (e.key === "Enter") {
        e.preventDefault();
        answerWith(input.value);
      }
    });
    openDialog(dialog, {
      focus: input,
      onClose: () => {
        clearConfirmHandlers();
        settle(null);
        input.remove();
      },
    });
    input.select();
  });
}
