// The page's own tooltip, for buttons at the window's edge (`data-tip`): the
// engine's tooltip opens beside the pointer and the window cuts it off there,
// while this one is placed inside the window. Like the engine's, it opens
// when the pointer rests on the button and closes when it leaves or clicks.
const TIP_DELAY_MS = 500;
// The tooltip's own state: the timer that opens it.
const tooltip = { timer: 0 };

function showTip(anchor) {
  const tip = $("tip");
  tip.textContent = anchor.dataset.tip;
  // Measured at the window's corner: left where it last stood, near an
  // edge that has since come closer, it would wrap to a narrower box.
  tip.style.left = "0px";
  tip.style.top = "0px";
  tip.classList.remove("hidden");
  const place = tooltipPlacement(anchor.getBoundingClientRect(), tip.offsetWidth, tip.offsetHeight,
    window.innerWidth, window.innerHeight);
  tip.style.left = `${place.left}px`;
  tip.style.top = `${place.top}px`;
}

function hideTip() {
  clearTimeout(tooltip.timer);
  $("tip").classList.add("hidden");
}

for (const anchor of document.querySelectorAll("[data-tip]")) {
  anchor.addEventListener("mouseenter", () => {
    clearTimeout(tooltip.timer);
    tooltip.timer = setTimeout(() => showTip(anchor), TIP_DELAY_MS);
  });
  anchor.addEventListener("mouseleave", hideTip);
  anchor.addEventListener("mousedown", hideTip);
}
document.addEventListener("keydown", (event) => {
  if (event.key === "Escape") hideTip();
});
