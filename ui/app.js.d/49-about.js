// The About dialog; its facts come from the last status when it opens.
function openAbout() {
  const known = status || {};
  setText("about-dir", known.clip_dir || "—");
  setText("about-hotkey", (known.hotkey || "—") + (known.hotkey_ok ? "" : " (not working)"));
  const tracks = Array.isArray(known.tracks) && known.tracks.length ? known.tracks.join(", ") : "—";
  setText("about-tracks", tracks);
  openDialog($("about"), { focus: $("about-close") });
}

$("about-btn").addEventListener("click", openAbout);
$("about-close").addEventListener("click", () => closeDialog($("about")));
$("about-folder").addEventListener("click", () => invoke("open_clip_dir").catch(() => {}));
