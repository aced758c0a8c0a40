// Both listeners are registered before the core is told the page is ready,
// so the notice it held back while the page loaded is not lost.
Promise.allSettled([
  listenCore("overlay-show", (e) => show(e ? e.payload : undefined)),
  listenCore("overlay-hide", () => dismiss()),
])
  .then(() => callCore("overlay_ready"))
  .catch(() => {});
