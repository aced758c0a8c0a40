// The search box and its popover of ready-made filters.

function searchOptionButton(query, label, strong, count) {
  const button = textEl("button", "search-option");
  button.type = "button";
  button.setAttribute("role", "option");
  button.dataset.query = query;
  button.append(textEl("span", "search-option-label", label), textEl("b", "search-option-query", strong));
  if (count !== undefined) button.append(textEl("span", "search-option-count", " \u00b7 " + count));
  return button;
}

function renderSearchSuggestions() {
  const filters = $("search-filter-list");
  const albumList = $("search-album-list");
  if (!filters || !albumList) return;
  const rows = searchSuggestionRows(clips);
  if (rows.length === 0) filters.replaceChildren(textEl("p", "search-none", "Filters appear once you have clips"));
  else filters.replaceChildren(...rows.map((r) => searchOptionButton(r.query, r.label, r.query.replace(/:$/, ""), r.count)));
  albumList.replaceChildren(...searchAlbumRows(albums).map((r) => searchOptionButton(r.query, "Album", r.name)));
}

function searchPopoverOpen() {
  return !$("search-popover").classList.contains("hidden");
}

function setSearchPopover(open) {
  $("search-popover").classList.toggle("hidden", !open);
  $("search").setAttribute("aria-expanded", String(open));
}

function searchOptions() {
  return [...$("search-popover").querySelectorAll("button[data-query]")];
}

// The search text changed: the library and, while it shows, the cloud grid
// follow it.
function searchChanged() {
  $("search-clear").classList.toggle("hidden", libraryState.filter === "");
  render();
  if (currentView === "cloud") hooks.renderCloud();
}

function chooseSearchQuery(query) {
  libraryState.filter = query;
  $("search").value = query;
  $("search-clear").classList.remove("hidden");
  setSearchPopover(false);
  switchView("library");
  render();
}

$("search").addEventListener("focus", () => setSearchPopover(true));
$("search").addEventListener("click", () => setSearchPopover(true));
$("search").addEventListener("input", (event) => {
  libraryState.filter = event.target.value;
  searchChanged();
});
$("search").addEventListener("keydown", (event) => {
  if (event.key === "Escape") {
    event.preventDefault();
    event.stopPropagation();
    setSearchPopover(false);
  } else if (event.key === "ArrowDown") {
    event.preventDefault();
    setSearchPopover(true);
    searchOptions()[0]?.focus();
  }
});

$("search-popover").addEventListener("keydown", (event) => {
  const options = searchOptions();
  const at = options.indexOf(document.activeElement);
  if (event.key === "ArrowDown") {
    event.preventDefault();
    options[Math.min(at + 1, options.length - 1)]?.focus();
  } else if (event.key === "ArrowUp") {
    event.preventDefault();
    if (at <= 0) $("search").focus();
    else options[at - 1].focus();
  } else if (event.key === "Escape") {
    event.preventDefault();
    event.stopPropagation();
    // Back in the box first: its focus would open the popover again.
    $("search").focus();
    setSearchPopover(false);
  }
});

$("search-popover").addEventListener("click", (event) => {
  const option = event.target.closest("button[data-query]");
  if (option) chooseSearchQuery(option.dataset.query);
});

$("search-clear").addEventListener("click", () => {
  libraryState.filter = "";
  $("search").value = "";
  $("search").focus();
  searchChanged();
});

$("clear-filters").addEventListener("click", () => {
  libraryState.filter = "";
  $("search").value = "";
  libraryState.activeAlbum = "";
  $("search-clear").classList.add("hidden");
  render();
});

// What earlier parts reach through its hook.
provideHook("renderSearchSuggestions", (...args) => renderSearchSuggestions(...args));
