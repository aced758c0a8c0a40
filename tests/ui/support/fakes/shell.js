// The shell's commands: a running recorder with two clips and no albums.
// fake.state.status and fake.state.clips may be replaced by a test.
const fake = window.__fakeBridge;
const now = Math.floor(Date.now() / 1000);
fake.state.status = {
  buffered_secs: 42.5, buffered_mb: 512.4, tracks: ["Desktop", "Mic"], hotkey: "F9", hotkey_ok: true,
  hotkey_error: "", clip_dir: "/home/user/Videos/Brivet", game: "", cloud_enabled: false,
  storage_bytes: 1000000000, storage_limit_bytes: null, paused: false, encoder: "libx264", trash_count: 0,
  recording_stopped: false,
};
fake.state.clips = [
  {
    path: "/clips/First clip.mp4", name: "First clip", size_bytes: 50000000, modified: now - 120, thumbnail: null,
    meta: { duration_secs: 30, width: 1920, height: 1080, fps: 60, tracks: ["Mix", "Desktop", "Mic"] },
    uploaded_url: null, user: { favorite: false, tags: [], notes: "", game: "", transcript: "", albums: [] },
  },
  {
    path: "/clips/Second clip.mp4", name: "Second clip", size_bytes: 90000000, modified: now - 4000, thumbnail: null,
    meta: { duration_secs: 95, width: 1920, height: 1080, fps: 60, tracks: ["Mix", "Desktop"] },
    uploaded_url: null, user: { favorite: false, tags: [], notes: "", game: "", transcript: "", albums: [] },
  },
];
fake.state.albums = [];
fake.define({
  get_status: (args, f) => f.state.status,
  set_paused: (args, f) => {
    f.state.status = { ...f.state.status, paused: Boolean(args.paused) };
    return null;
  },
  save_clip: (args, f) => f.state.clips[0] ? f.state.clips[0].path : "/clips/new.mp4",
  list_clips: (args, f) => f.state.clips,
  get_albums: (args, f) => f.state.albums,
  open_clip_dir: null,
  window_minimize: null,
  window_toggle_maximize: null,
  window_close: null,
  window_start_drag: null,
  restart_app: () => new Promise(() => {}),
  debug_autoedit: false,
});
