// The page's one menu element, shared by every menu of the main window,
// and the Cut/Copy/Paste menu of text fields. The webview's own context
// menu never shows.

// A separator among menu items. Other spellings callers may use ("-",
// null, {separator: true}) are read the same way.
const MENU_SEPARATOR = "-";
// The menu's own state: where the focus goes back to when it closes.
const openMenu = { returnFocus: null };

// The bottom edge of the title bar: floating pieces never cover it.
function titleBarBottom() {
  const bar = $("chrome");
  return bar ? bar.getBoundingClientRect().bottom : 0;
}

function isMenuSeparator(item) {
  return item === null || item === "-" || item === "sep" || item === "separator" ||
    (typeof item === "object" && (item.separator === true || item.sep === true));
}

function menuItems() {
  return [...$("clip-menu").querySelectorAll("button.menu-item:not(:disabled)")];
}

function buildMenu(anchor, items) {
  const menu = $("clip-menu");
  menu.replaceChildren();
  for (const item of items) {
    if (isMenuSeparator(item)) {
      const rule = textEl("div", "menu-sep");
      rule.setAttribute("role", "separator");
      menu.append(rule);
      continue;
    }
    const button = textEl("button", "menu-item" + (item.danger ? " danger" : ""), item.label);
    button.type = "button";
    button.setAttribute("role", "menuitem");
    button.tabIndex = -1;
    button.disabled = Boolean(item.disabled);
    button.addEventListener("click", () => {
      closeClipMenu();
      if (typeof item.run === "function") item.run();
    });
    menu.append(button);
  }
  menu.style.maxHeight = "";
  menu.classList.remove("hidden");
  const box = anchorBox(anchor) || { left: 0, top: 0, bottom: 0 };
  const bar = titleBarBottom();
  const room = floatingRoom(window.innerHeight, bar, 10);
  if (menu.offsetHeight > room) menu.style.maxHeight = room + "px";
  const place = menuPlacement(box, menu.offsetWidth, menu.offsetHeight, window.innerWidth, window.innerHeight, bar);
  menu.style.left = place.left + "px";
  menu.style.top = place.top + "px";
  if (!menu.contains(document.activeElement)) openMenu.returnFocus = document.activeElement;
  menuItems()[0]?.focus();
}

function closeClipMenu() {
  const menu = $("clip-menu");
  if (menu.classList.contains("hidden")) return;
  menu.classList.add("hidden");
  const back = openMenu.returnFocus;
  openMenu.returnFocus = null;
  if (back && back.isConnected && typeof back.focus === "function") back.focus();
}

$("clip-menu").addEventListener("keydown", (event) => {
  const items = menuItems();
  const at = items.indexOf(document.activeElement);
  let to = null;
  if (event.key === "ArrowDown") to = items.length ? (at + 1) % items.length : null;
  else if (event.key === "ArrowUp") to = items.length ? (at - 1 + items.length) % items.length : null;
  else if (event.key === "Home") to = 0;
  else if (event.key === "End") to = items.length - 1;
  else if (event.key === "Escape") {
    event.preventDefault();
    event.stopPropagation();
    closeClipMenu();
    return;
  } else return;
  event.preventDefault();
  items[to]?.focus();
});

// A field the text menu serves: a text-like input or a text area that
// can be edited.
function editableTextField(target) {
  const field = target instanceof Element ? target.closest("input, textarea") : null;
  if (!field || field.readOnly || field.disabled) return null;
  return typeof field.selectionStart === "number" ? field : null;
}

// Puts text over the range and the caret after it, then lets the field's
// own listeners know.
function replaceFieldRange(field, text, start, end) {
  field.focus();
  field.setRangeText(text, start, end, "end");
  field.dispatchEvent(new Event("input", { bubbles: true }));
  field.dispatchEvent(new Event("change", { bubbles: true }));
}

function openTextFieldMenu(field, point) {
  const start = field.selectionStart;
  const end = field.selectionEnd;
  const picked = field.value.slice(start, end);
  const none = start === end;
  buildMenu(point, [
    { label: "Cut", disabled: none, run: () => { copyText(picked); replaceFieldRange(field, "", start, end); } },
    { label: "Copy", disabled: none, run: () => copyText(picked) },
    { label: "Paste", run: async () => {
      try {
        const text = await navigator.clipboard.readText();
        replaceFieldRange(field, text, start, end);
      } catch (_) {
        toast("Could not read the clipboard.", true);
      }
    } },
    MENU_SEPARATOR,
    { label: "Select all", run: () => { field.focus(); field.select(); } },
  ]);
}

document.addEventListener("contextmenu", (event) => {
  event.preventDefault();
  const field = editableTextField(event.target);
  if (field) openTextFieldMenu(field, { x: event.clientX, y: event.clientY });
});
