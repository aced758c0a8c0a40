// Settings view: the clip sound list with preview.
"use strict";

function previewClipSound(id) {
  invoke("preview_sound", { name: id }).catch(() => {});
}

function setClipSound(name) {
  settingsForm.clipSound = knownClipSound(name);
  for (const row of document.querySelectorAll("#sound-list .sound-row")) {
    const on = row.dataset.sound === settingsForm.clipSound;
    row.classList.toggle("on", on);
    row.querySelector(".sound-pick").textContent = on ? "Selected" : "Use";
  }
}

function renderSoundList() {
  const list = $("sound-list");
  list.replaceChildren();
  for (const sound of CLIP_SOUNDS) {
    const row = document.createElement("div");
    row.className = "sound-row";
    row.dataset.sound = sound.id;

    const play = document.createElement("button");
    play.type = "button";
    play.className = "sound-play";
    play.title = `Play ${sound.label}`;
    play.setAttribute("aria-label", `Play ${sound.label}`);
    play.append(iconSvg(GLYPHS.play));
    play.addEventListener("click", () => previewClipSound(sound.id));

    const text = document.createElement("div");
    text.className = "sound-text";
    const label = document.createElement("strong");
    label.textContent = sound.label;
    const description = document.createElement("span");
    description.textContent = sound.description;
    text.append(label, description);

    const pick = document.createElement("button");
    pick.type = "button";
    pick.className = "btn sound-pick";
    pick.textContent = "Use";
    pick.addEventListener("click", () => {
      setClipSound(sound.id);
      previewClipSound(sound.id);
      markDirty();
    });

    row.append(play, text, pick);
    list.append(row);
  }
  setClipSound(settingsForm.clipSound);
}
