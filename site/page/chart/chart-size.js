// The guide's flowchart at full size.
//
// A chart shrunk to the page's width (a phone's, say) can be shown at its
// full size instead, to scroll in its box; it opens on its start, the top
// of the chart and its first box. The button is shown only where the
// chart is shrunk.
/** Makes each chart's Full size button (figure.chart .chart-size). */
export function chartSize() {
  for (const figure of document.querySelectorAll("figure.chart")) {
    const button = figure.querySelector(".chart-size");
    const box = figure.querySelector(".chart-box");
    const svg = box?.querySelector("svg");
    if (!button || !svg) continue;
    const natural = () => parseFloat(svg.style.getPropertyValue("--chart-width")) || 0;
    const full = () => figure.classList.contains("full");
    const set = (on) => {
      figure.classList.toggle("full", on);
      button.setAttribute("aria-pressed", String(on));
      // A box that scrolls can be scrolled from the keyboard.
      if (on) box.tabIndex = 0;
      else box.removeAttribute("tabindex");
      if (on) {
        const first = svg.querySelector("g.node");
        box.scrollTop = 0;
        box.scrollLeft = 0;
        if (first) {
          const at = first.getBoundingClientRect();
          const inBox = box.getBoundingClientRect();
          box.scrollLeft = Math.max(0, at.left - inBox.left + at.width / 2 - box.clientWidth / 2);
        }
      }
    };
    const check = () => {
      if (box.closest(".stepper")) return; // the stepper shows the chart its own way
      const style = getComputedStyle(box);
      const room = box.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
      const shrunk = natural() > room + 1;
      if (!shrunk && full()) set(false);
      button.hidden = !shrunk && !full();
    };
    button.addEventListener("click", () => {
      set(!full());
      if (full()) box.scrollIntoView({ block: "nearest" });
    });
    addEventListener("resize", check);
    check();
  }
}
