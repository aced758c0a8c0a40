// The ways back: calls from a part to an area that loads after it.
//
// Parts run in name order, and a part calls only what earlier parts declare,
// so its number tells what it relies on. Where an earlier part must still
// reach a later area (a card opens the player, switching views loads the
// settings), it calls one of these hooks, and the area named beside the hook
// provides it when it loads. This list is every such call.
const hooks = Object.seal({
  // Source glyphs: paint a configured application's own icon (app lists).
  loadGameIcon: null,
  // Banner and header: start the shortcut recorder (shortcut recorder).
  beginHotkeyRecording: null,
  // Window keys: whether the shortcut recorder is listening (shortcut recorder).
  hotkeyRecording: null,
  // Reloading: complete the new clip list's records and draw it (library view).
  showReloadedClips: null,
  // Reloading, the Analytics view, clip details: redraw the analytics (analytics view).
  renderAnalytics: null,
  // Reloading: mark the bucket's clips this PC holds too (cloud view).
  mergeCloudWithLocal: null,
  // Switching views: drop the selection (selection view).
  clearSelection: null,
  // Showing Settings: fill the form from the stored settings (settings).
  loadSettings: null,
  // Showing Cloud clips, the trash: read the bucket's list (cloud view).
  loadCloud: null,
  // The search box: redraw the cloud grid (cloud view).
  renderCloud: null,
  // Cards, bulk actions: a clip's share link (cloud actions).
  shareLinkFor: null,
  // The trash: delete a clip that lives only in the bucket (cloud actions).
  deleteFromCloud: null,
  // Cards: the player (player).
  openPlayer: null,
  // Cards: a clip's menu; album chips: an album's menu (clip menus).
  openClipMenu: null,
  openAlbumMenu: null,
  // Cards: the selection's menu (bulk actions).
  openSelectionMenu: null,
  // Cards: favourite a clip or not (library view).
  toggleFavorite: null,
  // The library view: the search box's suggestions (search popover).
  renderSearchSuggestions: null,
  // The library view, bulk actions: the album panel, deleting an album (albums).
  openAlbumPanel: null,
  deleteAlbum: null,
  // The library view: read the trash list (trash).
  loadTrash: null,
});

// Called once per hook by the area that answers it, when that area loads.
// The area hands in a call of its function by name, so a hook reaches what
// the page holds under that name when it runs, as a direct call would.
function provideHook(name, action) {
  if (!(name in hooks)) throw new Error(`no hook is named ${name}`);
  if (hooks[name] !== null) throw new Error(`the hook ${name} is provided twice`);
  hooks[name] = action;
}
