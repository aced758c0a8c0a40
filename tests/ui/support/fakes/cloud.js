// The cloud and share commands: a bucket in fake.state.bucket (objects as
// cloud_list answers them), links, share options and prepared share copies.
// Tests replace entries with their own setup when they need other answers.
const fake = window.__fakeBridge;
const BUCKET_ORIGIN = "https://bucket.test/clips/";
fake.state.bucket = [];
fake.state.shareOptions = {
  uploaded: false, cloud_enabled: true, discord_ready: false, discord_direct: false, size_bytes: 0, targets: [],
};
const stem = (path) => String(path).split("/").pop().replace(/\.mp4$/i, "");
const slug = (name) => Array.from(name, (ch) => (/^[A-Za-z0-9]$/.test(ch) ? ch : "-")).join("");
fake.define({
  cloud_list: (args, f) => f.state.bucket,
  cloud_play_url: (args) => BUCKET_ORIGIN + args.key + "?X-Amz-Signature=fake",
  cloud_delete: (args, f) => {
    f.state.bucket = f.state.bucket.filter((o) => o.key !== args.key);
    return null;
  },
  cloud_download: (args, f) => {
    const object = f.state.bucket.find((o) => o.key === args.key);
    if (!object) throw "download rejected (404). The bucket or endpoint host does not exist.";
    const path = "/clips/" + object.name + ".mp4";
    const clips = f.state.clips || [];
    clips.unshift({
      path, name: object.name, size_bytes: object.size_bytes, modified: object.modified, thumbnail: null, meta: null,
      uploaded_url: object.url, user: { favorite: false, tags: [], notes: "", game: "", transcript: "", albums: [] },
    });
    f.state.clips = clips;
    return path;
  },
  upload_clip: (args) => BUCKET_ORIGIN + "0123456789/" + slug(stem(args.path)) + ".mp4",
  share_link: () => {
    throw "share links are not available in this build";
  },
  share_options: (args, f) => f.state.shareOptions,
  share_to_target: null,
  share_discord: () => "Posted to Discord",
  open_url: null,
  reveal_clip: null,
  start_file_drag: null,
  app_icon_for_exe: "",
  prepare_share: (args) => "/share/" + stem(args.path) + (args.targetMb === null ? "" : "-" + args.targetMb + "MB") + ".mp4",
});
