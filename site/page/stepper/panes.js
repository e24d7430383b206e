// What the stepper's code pane and chart pane share: the note left where
// the page's code or chart was while it is in the stepper, and bringing an
// element of a pane into sight. Holds no state.

/**
 * The note left in the page where its code or its chart was, while it is
 * in the stepper.
 * @param {string} what  "The code", "The flowchart"
 * @returns {HTMLParagraphElement}
 */
export function movedNote(what) {
  const note = document.createElement("p");
  note.className = "moved-note";
  note.innerHTML = `${what} is in the <a href="#stepper">stepper</a> while a run is stepped through.`;
  return note;
}

/**
 * Shows a pane's element, if it is out of sight, in the middle of the pane.
 * @param {HTMLElement} pane
 * @param {Element | null} element  nothing is done without one
 * @param {number} [top]  the height of what is held at the pane's top (the zoom bar)
 */
export function reveal(pane, element, top = 0) {
  if (!element) return;
  const box = pane.getBoundingClientRect();
  if (box.height === 0) return; // a tab not shown
  const at = element.getBoundingClientRect();
  const margin = Math.min(40, box.height / 4);
  if (at.top < box.top + top + margin || at.bottom > box.bottom - margin) {
    pane.scrollTop += at.top - box.top - top - (box.height - top - at.height) / 2;
  }
  if (at.left < box.left || at.right > box.right) {
    pane.scrollLeft += at.left - box.left - (box.width - at.width) / 2;
  }
}
