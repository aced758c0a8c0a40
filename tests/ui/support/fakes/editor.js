// The editor's commands: prepare_edit answers the two extracted tracks of the
// fixture clip tests/ui/fixtures/editor/clips/round.mp4; would_stream_copy
// answers true for one segment starting at 0 or on a key frame of
// fake.state.keyframes; export_clip keeps every request and answers the path
// in the clip folder (the source itself when replacing).
const fake = window.__fakeBridge;
fake.state.editorClip = {
  path: "/editor/clips/round.mp4", name: "round", size_bytes: 108406, modified: Math.floor(Date.now() / 1000) - 60,
  thumbnail: null, meta: { duration_secs: 8, width: 320, height: 180, fps: 10, tracks: ["Desktop", "Mic"] },
  uploaded_url: null, user: { favorite: false, tags: [], notes: "", game: "", transcript: "", albums: [] },
};
fake.state.editTracks = [
  { index: 0, name: "Desktop", path: "/editor/edit/track0.wav" },
  { index: 1, name: "Mic", path: "/editor/edit/track1.wav" },
];
fake.state.keyframes = [0, 2, 4, 6];
fake.state.exports = [];
fake.define({
  prepare_edit: (args, f) => f.state.editTracks,
  would_stream_copy: (args, f) => {
    const segments = args.request.segments;
    if (segments.length !== 1) return false;
    const start = segments[0].start;
    return start < 0.05 || f.state.keyframes.some((k) => Math.abs(k - start) < 0.05);
  },
  export_clip: (args, f) => {
    const request = args.request;
    f.state.exports.push(request);
    const folder = "/home/user/Videos/Brivet/";
    if (request.replaceOriginal) return request.source;
    return folder + request.output;
  },
});
