// The settings commands: a stored record with every key get_config answers
// (no more: save_config refuses keys the record does not declare), the
// detection and icon commands of the app lists. A test may replace
// fake.state.config, fake.state.saveAnswer and the other state.
const fake = window.__fakeBridge;
fake.state.config = {
  buffer_secs: 120, fps: 60, qp: 18, keyframe_interval_secs: 2, width: null, height: null, hotkey: "F9",
  clip_dir: null, clip_name_template: "Brivet {date} {time}",
  audio_apps: [{ name: "Discord", exe: "Discord.exe", path: "" }],
  game_apps: [], game_hud_enabled: true, capture_desktop_audio: true, capture_microphone: true,
  storage_limit_gb: null, retention_days: null, retention_requires_upload: false, clip_sound: "bloom",
  discord_webhook: "",
  share_targets: [{ name: "X", url: "https://x.com/intent/post?text={name}&url={url}" }],
  minimize_to_tray: true, launch_at_login: false,
  cloud: { enabled: false, account_id: "", endpoint: "", bucket: "", access_key_id: "", secret_access_key: "",
    public_base_url: "", region: "auto", pause_while_gaming: true },
  transcription: { enabled: false, whisper_bin: "", model_path: "", extra_args: [] },
};
fake.state.saveAnswer = { needs_restart: [], warnings: [] };
fake.state.detected = [];
fake.state.foreground = null;
fake.state.windows = [];
// Icon answers by path or exe; anything else is refused as the program does.
fake.state.icons = {};
// Gates hold a command's answers while a test looks at the page's busy state:
// closeGate(cmd) holds every later answer, openGate(cmd) lets them go.
const gates = {};
fake.state.closeGate = (cmd) => {
  let open;
  gates[cmd] = { promise: new Promise((resolve) => { open = resolve; }), open: () => open() };
};
fake.state.openGate = (cmd) => {
  if (gates[cmd]) gates[cmd].open();
  delete gates[cmd];
};
const gate = (cmd) => (gates[cmd] ? gates[cmd].promise : Promise.resolve());
fake.define({
  get_config: (args, f) => f.state.config,
  save_config: (args, f) => {
    f.state.config = JSON.parse(JSON.stringify(args.config));
    return f.state.saveAnswer;
  },
  pick_folder: null,
  cloud_test: (args) => gate("cloud_test").then(() => `Connected to ${args.config.cloud.bucket} on ${args.config.cloud.endpoint}`),
  install_whisper: () => gate("install_whisper").then(() => (
    { whisper_bin: "/usr/bin/whisper-cli", model_path: "/data/whisper/ggml-base.en.bin", message: "ready" })),
  preview_sound: null,
  open_url: null,
  detect_game_apps: (args, f) => gate("detect_game_apps").then(() => f.state.detected),
  get_foreground_app: (args, f) => f.state.foreground,
  list_windowed_apps: (args, f) => f.state.windows,
  app_icon_for_path: (args, f) => {
    if (f.state.icons[args.path]) return f.state.icons[args.path];
    throw `${args.path} does not exist`;
  },
  app_icon_for_exe: (args, f) => {
    if (f.state.icons[args.exe]) return f.state.icons[args.exe];
    throw `could not locate ${args.exe} on this PC`;
  },
});
// Every toast the page shows, as "text" or "bad: text", kept after the toast
// itself has timed out (a loaded machine may be slower than a toast's life).
fake.state.toasts = [];
document.addEventListener("DOMContentLoaded", () => {
  const column = document.getElementById("toasts");
  if (!column) return;
  new MutationObserver((records) => {
    for (const record of records) {
      for (const node of record.addedNodes) {
        if (!node.classList || !node.classList.contains("toast")) continue;
        const text = node.querySelector(".toast-text");
        fake.state.toasts.push((node.classList.contains("bad") ? "bad: " : "") + (text ? text.textContent : node.textContent));
      }
    }
  }).observe(column, { childList: true });
});
