// The clip card, shared by the Library and Cloud clips views. Every text
// from a clip goes in as text; only constant glyphs are markup.

// Click, Enter and Space on a control of the picture area run `action` and
// never reach the card. A real button turns Enter and Space into a click
// itself; the others are taught to.
function wireCardControl(el, action) {
  el.addEventListener("click", (event) => {
    event.stopPropagation();
    action(event);
  });
  el.addEventListener("keydown", (event) => {
    if (event.key !== "Enter" && event.key !== " ") return;
    event.stopPropagation();
    if (el.tagName === "BUTTON") return;
    event.preventDefault();
    action(event);
  });
}

function cardPlaceholder(clip) {
  const box = textEl("div", "missing");
  const remote = isRemote(clip);
  box.append(libraryGlyph(remote ? "cloud" : "film"), textEl("span", "missing-text", remote ? "in the cloud" : "no preview"));
  return box;
}

function cardPicture(clip) {
  if (!clip.thumbnail) return cardPlaceholder(clip);
  const img = document.createElement("img");
  img.className = "thumb-img";
  img.alt = "";
  img.loading = "lazy";
  img.decoding = "async";
  img.draggable = false;
  img.addEventListener("error", () => img.replaceWith(cardPlaceholder(clip)), { once: true });
  img.src = convertFileSrc(clip.thumbnail);
  return img;
}

// One control of the picture area: a real button, or an element playing
// `role`, with its title, accessible label and glyph.
function cardControl(className, { role, title, label, glyph }, action) {
  const el = textEl(role ? "span" : "button", className);
  if (role) {
    el.setAttribute("role", role);
    el.tabIndex = 0;
  } else {
    el.type = "button";
  }
  el.title = title;
  el.setAttribute("aria-label", label);
  el.append(libraryGlyph(glyph));
  wireCardControl(el, action);
  return el;
}

function pickBox(clip) {
  const pick = cardControl("pick", { role: "checkbox", title: "Select clip", label: "Select " + clip.name, glyph: "check" },
    (event) => selectClip(clip, event.shiftKey));
  pick.setAttribute("aria-checked", String(isSelected(clip)));
  return pick;
}

function favoriteButton(clip) {
  const on = isFavorite(clip);
  const text = on ? "Remove favorite" : "Favorite";
  const fav = cardControl("fav-btn", { title: text, label: text, glyph: "star" }, () => hooks.toggleFavorite(clip));
  fav.classList.toggle("active", on);
  fav.setAttribute("aria-pressed", String(on));
  return fav;
}

function linkBadge(clip) {
  const text = "Uploaded \u2014 copy share link";
  return cardControl("cloud", { role: "button", title: text, label: text, glyph: "paperclip" }, () => copyClipLink(clip));
}

async function copyClipLink(clip) {
  try {
    const link = clip.share_url || (await hooks.shareLinkFor(clip, clip.path));
    if (link) copyOrShow(link, "Link copied");
    else toast("Could not make a link for this clip", true);
  } catch (err) {
    toast(String(err), true);
  }
}

function moreButton(clip) {
  const more = cardControl("more-btn", { title: "Clip actions", label: "Actions for " + clip.name, glyph: "dots" },
    () => hooks.openClipMenu(more, clip));
  more.setAttribute("aria-haspopup", "menu");
  return more;
}

function placeWord(clip) {
  if (isRemote(clip)) return clip.localPath ? "Cloud + local" : "Cloud";
  return hasUploadedUrl(clip) ? "Local + cloud" : "On device";
}

// A card's age, kept current by refreshAges.
function ageText(clip) {
  const age = metaText(fmtWhen(clip.modified));
  age.classList.add("card-age");
  age.dataset.when = String(clip.modified);
  return age;
}

// Ages are relative to now: once a minute every card's age and label are
// written again, without rebuilding the grids.
function refreshAges() {
  for (const age of document.querySelectorAll(".card-age[data-when]")) age.textContent = fmtWhen(Number(age.dataset.when));
  for (const card of document.querySelectorAll(".card[data-when]")) {
    card.setAttribute("aria-label", card.dataset.name + ", " + fmtWhen(Number(card.dataset.when)));
  }
}
setInterval(refreshAges, 60000);

function cardBody(clip) {
  const body = textEl("div", "card-body");
  const name = textEl("div", "card-name", clip.name);
  name.title = clip.name;
  const meta = textEl("div", "card-meta");
  meta.append(sourceIconSvg(isCloudOnly(clip) ? "" : "desktop"), metaText(placeWord(clip)), sep(), metaText(fmtSize(clip.size_bytes)), sep(), ageText(clip));
  body.append(name, meta);

  const game = clipGameName(clip);
  const tracks = sourceTracks(clip);
  if (game) {
    const row = textEl("div", "card-game");
    row.title = "Recorded in " + game;
    const robloxTrack = tracks.some((t) => String(t).toLowerCase() === "roblox");
    row.append(sourceIconNode(robloxTrack ? "Roblox" : game), textEl("span", "card-game-name", game));
    body.append(row);
  }
  if (tracks.length) {
    const chips = textEl("div", "chips");
    for (const track of tracks) {
      const chip = textEl("span", "chip");
      chip.dataset.src = track;
      chip.append(sourceIconNode(track), textEl("span", "chip-name", track));
      chips.append(chip);
    }
    body.append(chips);
  }
  const tags = userMeta(clip).tags;
  if (tags.length) body.append(textEl("div", "clip-context", tags.map((t) => "#" + t).join("  ")));
  return body;
}

function clipCard(clip) {
  userMeta(clip);
  const card = textEl("div", "card");
  card.setAttribute("role", "listitem");
  card.tabIndex = 0;
  card.setAttribute("aria-label", clip.name + ", " + fmtWhen(clip.modified));
  card.dataset.name = clip.name;
  card.dataset.when = String(clip.modified);
  const picked = isSelected(clip);
  card.classList.toggle("selected", picked);
  card.setAttribute("aria-selected", String(picked));

  const thumb = textEl("div", "thumb");
  thumb.append(pickBox(clip));
  if (!isRemote(clip) && !clip.trashed) thumb.append(favoriteButton(clip));
  thumb.append(cardPicture(clip));
  if (isRemote(clip)) thumb.append(textEl("span", "cloud remote", clip.localPath ? "in cloud" : "cloud only"));
  else if (hasUploadedUrl(clip)) thumb.append(linkBadge(clip));
  if (clip.meta?.duration_secs) thumb.append(textEl("span", "dur", fmtDuration(clip.meta.duration_secs)));
  thumb.append(moreButton(clip));
  card.append(thumb, cardBody(clip));

  card.addEventListener("click", (event) => cardClicked(card, clip, event));
  card.addEventListener("keydown", (event) => {
    if (event.target !== card || (event.key !== "Enter" && event.key !== " ")) return;
    event.preventDefault();
    cardClicked(card, clip, event);
  });
  card.addEventListener("contextmenu", (event) => cardContextMenu(clip, event));
  wireDragOut(card, clip);
  return card;
}

function cardClicked(card, clip, event) {
  if (card.classList.contains("dragging")) return;
  if (event.ctrlKey || event.metaKey || event.shiftKey || selection.keys.size > 0) {
    selectClip(clip, event.shiftKey);
    return;
  }
  hooks.openPlayer(clip);
}

function cardContextMenu(clip, event) {
  event.preventDefault();
  event.stopPropagation();
  const point = { x: event.clientX, y: event.clientY };
  if (selection.keys.size > 1 && isSelected(clip)) {
    hooks.openSelectionMenu(point);
    return;
  }
  clearSelection();
  hooks.openClipMenu(point, clip);
}
