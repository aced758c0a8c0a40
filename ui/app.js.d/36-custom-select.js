// The custom drop-down list: the native select stays in the page as the
// holder of the value, but is drawn and operated by our own list.
const enhancedSelects = [];
// Numbers the lists, one per replaced select.
const selectListIds = { next: 1 };

function enhanceSelect(select) {
  if (!select || select.dataset.enhanced === "1") return;
  select.dataset.enhanced = "1";
  const listId = `xsel-list-${selectListIds.next++}`;
  const wrap = document.createElement("div");
  wrap.className = "xsel";
  const button = document.createElement("button");
  button.type = "button";
  button.className = "xsel-btn";
  button.setAttribute("role", "combobox");
  button.setAttribute("aria-haspopup", "listbox");
  button.setAttribute("aria-expanded", "false");
  button.setAttribute("aria-controls", listId);
  const label = select.getAttribute("aria-label") || (select.labels && select.labels[0] ? select.labels[0].textContent.trim() : "");
  if (label) button.setAttribute("aria-label", label);
  if (select.disabled) button.disabled = true;
  const text = document.createElement("span");
  text.className = "xsel-label";
  const chevron = iconSvg(GLYPHS.chevron);
  chevron.classList.add("xsel-chevron");
  button.append(text, chevron);
  const list = document.createElement("div");
  list.className = "xsel-list hidden";
  list.id = listId;
  list.setAttribute("role", "listbox");
  select.parentNode.insertBefore(wrap, select);
  wrap.append(button, list, select);
  select.classList.add("xsel-native");
  select.tabIndex = -1;
  select.setAttribute("aria-hidden", "true");

  let active = -1;
  const entries = () => [...list.querySelectorAll(".xsel-opt")];
  const isOpen = () => !list.classList.contains("hidden");
  const syncLabel = () => {
    const chosen = select.options[select.selectedIndex];
    text.textContent = chosen ? chosen.textContent : "";
  };
  const setActive = (index) => {
    const items = entries();
    if (!items.length) return;
    active = (index + items.length) % items.length;
    items.forEach((item, i) => item.classList.toggle("active", i === active));
    const item = items[active];
    if (typeof item.scrollIntoView === "function") item.scrollIntoView({ block: "nearest" });
  };
  const close = () => {
    list.classList.add("hidden");
    list.classList.remove("up");
    button.setAttribute("aria-expanded", "false");
  };
  const choose = (index) => {
    const option = select.options[index];
    if (option && !option.disabled) {
      select.value = option.value;
      syncLabel();
      select.dispatchEvent(new Event("input", { bubbles: true }));
      select.dispatchEvent(new Event("change", { bubbles: true }));
    }
    close();
    button.focus();
  };
  const open = () => {
    list.replaceChildren();
    [...select.options].forEach((option, index) => {
      const item = document.createElement("button");
      item.type = "button";
      item.tabIndex = -1;
      item.className = option.selected ? "xsel-opt selected" : "xsel-opt";
      item.setAttribute("role", "option");
      item.setAttribute("aria-selected", option.selected ? "true" : "false");
      if (option.disabled) item.disabled = true;
      const tick = iconSvg(GLYPHS.tick);
      tick.classList.add("xsel-tick");
      const name = document.createElement("span");
      name.textContent = option.textContent;
      item.append(tick, name);
      item.addEventListener("mousemove", () => {
        if (active !== index) setActive(index);
      });
      item.addEventListener("click", (e) => {
        e.preventDefault();
        choose(index);
      });
      list.append(item);
    });
    list.classList.remove("hidden");
    button.setAttribute("aria-expanded", "true");
    const room = window.innerHeight - button.getBoundingClientRect().bottom;
    list.classList.toggle("up", room < Math.min(280, list.scrollHeight + 16));
    setActive(select.selectedIndex >= 0 ? select.selectedIndex : 0);
  };

  button.addEventListener("click", () => (isOpen() ? close() : open()));
  button.addEventListener("keydown", (e) => {
    const key = e.key;
    if (!isOpen()) {
      if (["ArrowDown", "ArrowUp", "Enter", " "].includes(key)) {
        e.preventDefault();
        open();
      }
      return;
    }
    const count = entries().length;
    if (key === "ArrowDown") setActive(active + 1);
    else if (key === "ArrowUp") setActive(active - 1);
    else if (key === "Home") setActive(0);
    else if (key === "End") setActive(count - 1);
    else if (key === "Enter" || key === " ") choose(active);
    else if (key === "Escape") {
      e.stopPropagation();
      close();
    } else if (key === "Tab") {
      close();
      return;
    } else if (/^[a-z0-9]$/i.test(key)) {
      const items = entries();
      for (let step = 1; step <= items.length; step++) {
        const i = (active + step) % items.length;
        if (items[i].textContent.trim().toLowerCase().startsWith(key.toLowerCase())) {
          setActive(i);
          break;
        }
      }
    } else {
      return;
    }
    e.preventDefault();
  });
  document.addEventListener("pointerdown", (e) => {
    if (isOpen() && !wrap.contains(e.target)) close();
  }, true);
  select.addEventListener("change", syncLabel);
  syncLabel();
  enhancedSelects.push({ select, syncLabel });
}

// Brings every replaced select's label up to date after code set its value.
function syncCustomSelects() {
  for (const entry of enhancedSelects) {
    if (entry.select.isConnected) entry.syncLabel();
  }
}
