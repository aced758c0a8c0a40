// The page's own title bar: window buttons, drag and double click.
const DOUBLE_PRESS_MS = 400;
const DOUBLE_PRESS_PX = 6;
// The title bar's own state: the press last counted towards a double click.
const titleBar = { lastPress: null };

function syncMaximized() {
  const maximized = Math.abs(window.outerWidth - screen.availWidth) <= 4 &&
    Math.abs(window.outerHeight - screen.availHeight) <= 4;
  document.body.classList.toggle("maximized", maximized);
  const label = maximized ? "Restore" : "Maximize";
  $("win-max").title = label;
  $("win-max").setAttribute("aria-label", label);
}

// Whether a press continues the previous one into a double click.
function isDoublePress(previous, press) {
  return Boolean(previous) && press.time - previous.time < DOUBLE_PRESS_MS &&
    Math.abs(press.x - previous.x) < DOUBLE_PRESS_PX && Math.abs(press.y - previous.y) < DOUBLE_PRESS_PX;
}

$("win-min").addEventListener("click", () => invoke("window_minimize").catch(() => {}));
$("win-max").addEventListener("click", () => invoke("window_toggle_maximize").catch(() => {}));
$("win-close").addEventListener("click", () => invoke("window_close").catch(() => {}));

$("chrome").addEventListener("mousedown", (e) => {
  if (e.button !== 0 || e.target.closest("button")) return;
  const press = { time: performance.now(), x: e.screenX, y: e.screenY };
  if (isDoublePress(titleBar.lastPress, press)) {
    titleBar.lastPress = null;
    invoke("window_toggle_maximize").catch(() => {});
    setTimeout(syncMaximized, 120);
    return;
  }
  titleBar.lastPress = press;
  invoke("window_start_drag").catch(() => {});
  setTimeout(syncMaximized, 200);
});

window.addEventListener("resize", syncMaximized);
syncMaximized();
