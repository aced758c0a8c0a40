// Demo answers for a page opened without the program (a plain browser).
const demoStartedAt = Math.floor(Date.now() / 1000);

function demoTwoClips() {
  return [
    {
      path: "demo/Roblox clutch 2026-08-23 22-14-08.mp4",
      name: "Roblox clutch 2026-08-23 22-14-08",
      size_bytes: 187000000,
      modified: demoStartedAt - 320,
      thumbnail: null,
      meta: {
        duration_secs: 62, width: 1920, height: 1080, fps: 60,
        tracks: ["Mix", "Discord", "Roblox", "Spotify", "Desktop", "Mic"],
        foreground_title: "Roblox", game: "Murder Mystery 2",
      },
      uploaded_url: null,
      user: { favorite: true, tags: ["clutch"], notes: "", game: "", transcript: "", albums: [] },
    },
    {
      path: "demo/Desktop replay 2026-08-23 21-58-30.mp4",
      name: "Desktop replay 2026-08-23 21-58-30",
      size_bytes: 94000000,
      modified: demoStartedAt - 1840,
      thumbnail: null,
      meta: { duration_secs: 28, width: 1920, height: 1080, fps: 60, tracks: ["Mix", "Desktop", "Mic"] },
      uploaded_url: "https://clips.demo.invalid/Desktop%20replay%202026-08-23%2021-58-30.mp4",
      user: { favorite: false, tags: [], notes: "", game: "", transcript: "", albums: [] },
    },
  ];
}

// Many generated clips when the page global __demoCount is set (layout checks).
function demoCountedClips(count) {
  const list = [];
  for (let i = 0; i < count; i++) {
    list.push({
      path: `demo/${i}.mp4`,
      name: `Clip ${i}`,
      size_bytes: 10000000 * (i + 1),
      modified: demoStartedAt - 100 * i,
      thumbnail: null,
      meta: { duration_secs: 10 * (i + 1), width: 1920, height: 1080, fps: 60, tracks: ["Mix", "Desktop", "Mic"] },
      uploaded_url: i % 2 === 1 ? `https://clips.demo.invalid/${i}.mp4` : null,
      user: { favorite: false, tags: [], notes: "", game: "", transcript: "", albums: [] },
    });
  }
  return list;
}

function demoClips() {
  const count = Number(window.__demoCount);
  return Number.isFinite(count) && count > 0 ? demoCountedClips(Math.floor(count)) : demoTwoClips();
}

function demoStatus() {
  return {
    buffered_secs: 83.4, buffered_mb: 1160, tracks: ["Desktop", "Mic"], hotkey: "F9", hotkey_ok: true,
    hotkey_error: "", clip_dir: "Videos/Brivet", game: "", cloud_enabled: false, storage_bytes: 281000000,
    storage_limit_bytes: null, paused: false, encoder: "libx264", trash_count: 0, recording_stopped: false,
  };
}

function demoConfig() {
  return {
    buffer_secs: 120, fps: 60, qp: 18, keyframe_interval_secs: 2, width: null, height: null, hotkey: "F9",
    clip_dir: null, clip_name_template: "Brivet {date} {time}",
    audio_apps: [{ name: "Discord", exe: "Discord.exe", path: "" }], game_apps: [], game_hud_enabled: true,
    capture_desktop_audio: true, capture_microphone: true, storage_limit_gb: null, retention_days: null,
    retention_requires_upload: false, clip_sound: "bloom", discord_webhook: "", share_targets: [],
    minimize_to_tray: true, launch_at_login: false,
    cloud: {
      enabled: false, account_id: "", endpoint: "", bucket: "", access_key_id: "", secret_access_key: "",
      public_base_url: "", region: "auto", pause_while_gaming: true,
    },
    transcription: { enabled: false, whisper_bin: "", model_path: "", extra_args: [] },
  };
}

const demoAnswers = {
  list_clips: () => demoClips(),
  get_albums: () => [],
  detect_game_apps: () => [],
  cloud_list: () => Promise.reject("Demo mode has no bucket"),
  get_status: () => demoStatus(),
  get_foreground_app: () => null,
  list_windowed_apps: () => [{ title: "Discord", exe: "Discord.exe", path: "" }],
  app_icon_for_path: () => "",
  get_config: () => demoConfig(),
  save_config: () => ({ needs_restart: [], warnings: [] }),
  debug_autoedit: () => false,
  would_stream_copy: () => false,
  prepare_edit: () => [{ index: 0, name: "Discord", path: "" }, { index: 1, name: "Mic", path: "" }],
};

// The command call of demo mode.
function mockInvoke(cmd, args) {
  const answer = Object.prototype.hasOwnProperty.call(demoAnswers, cmd) ? demoAnswers[cmd] : null;
  if (answer) return Promise.resolve().then(() => answer(args));
  console.log("mock invoke", cmd, args);
  return Promise.resolve(null);
}
