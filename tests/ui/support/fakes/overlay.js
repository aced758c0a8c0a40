// The overlay's three commands. overlay_ready records how many listeners
// each overlay event had when it was called.
const fake = window.__fakeBridge;
fake.state.readyListeners = [];
fake.define({
  overlay_ready: (args, f) => {
    f.state.readyListeners.push([f.listenerCount("overlay-show"), f.listenerCount("overlay-hide")]);
    return null;
  },
  overlay_resize: null,
  overlay_hide: null,
});
