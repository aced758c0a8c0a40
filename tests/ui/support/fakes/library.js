// The library's commands over the fake clip list: a trash that takes
// numbered names like the program's, restores and purges by those names,
// user data, albums, drags and transcription. fake.state.trash holds the
// trash entries; fake.state.transcript is what transcribe_clip answers
// (a test may replace either, or any command, in its setup).
const fake = window.__fakeBridge;
fake.state.trash = [];
fake.state.transcript = "gg well played";

const stemFree = (taken, stem) => {
  if (!taken.includes(stem)) return stem;
  for (let n = 2; ; n += 1) if (!taken.includes(`${stem} (${n})`)) return `${stem} (${n})`;
};
const folderOf = (path) => path.slice(0, path.lastIndexOf("/"));

fake.define({
  list_trash: (args, f) => f.state.trash,
  delete_clip: ({ path }, f) => {
    const at = f.state.clips.findIndex((c) => c.path === path);
    if (at < 0) throw `could not move ${path} to the trash`;
    const [clip] = f.state.clips.splice(at, 1);
    const name = stemFree(f.state.trash.map((t) => t.name), clip.name);
    f.state.trash.unshift({ ...clip, name, path: `${folderOf(path)}/.dulo/trash/${name}.mp4`, uploaded_url: null, original: clip.name });
    return name;
  },
  restore_clip: ({ name }, f) => {
    const at = f.state.trash.findIndex((t) => t.name === name);
    if (at < 0) throw `${name} is no longer in the trash`;
    const [entry] = f.state.trash.splice(at, 1);
    const stem = stemFree(f.state.clips.map((c) => c.name), name);
    const path = `${folderOf(folderOf(folderOf(entry.path)))}/${stem}.mp4`;
    f.state.clips.unshift({ ...entry, name: stem, path });
    return path;
  },
  purge_trash: ({ name }, f) => {
    if (name === null) {
      const count = f.state.trash.length;
      f.state.trash = [];
      return count;
    }
    const before = f.state.trash.length;
    f.state.trash = f.state.trash.filter((t) => t.name !== name);
    return before - f.state.trash.length;
  },
  save_user_meta: ({ path, meta }, f) => {
    const clip = [...f.state.clips, ...f.state.trash].find((c) => c.path === path);
    if (clip) clip.user = JSON.parse(JSON.stringify(meta));
    return null;
  },
  save_albums: ({ albums }, f) => {
    f.state.albums = JSON.parse(JSON.stringify(albums));
    return null;
  },
  start_file_drag: ({ paths }) => {
    if (!paths || paths.length === 0) throw "nothing to drag";
    return null;
  },
  reveal_clip: null,
  transcribe_clip: ({ path }, f) => {
    const clip = f.state.clips.find((c) => c.path === path);
    if (clip && f.state.transcript) clip.user = { ...clip.user, transcript: f.state.transcript };
    return f.state.transcript;
  },
});
