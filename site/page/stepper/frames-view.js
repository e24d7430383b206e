// The stepper's call stack: a list of the frames running at a step,
// innermost first, each "NAME, line L" (square, line 5, then main, line
// 12), as a button that picks the frame whose variables the table shows
// (the step's own frame unless another is picked). It is shown only where
// the program has functions of its own.
//
// It does not know the trace: it is given a step's StepView frames.

/** @typedef {import("../core/types.js").StepView["frames"]} Frames */

/**
 * @param {{box: HTMLElement, list: HTMLOListElement, picked: (i: number) => void}} options
 *   box: what holds the list (hidden where there are no functions); list:
 *   #step-frames; picked: a frame was picked, by its place in the list
 */
export function createFramesView({ box, list, picked }) {
  /** @type {string} */
  let shownKey = "";

  /**
   * @param {Frames} frames
   * @param {number} chosen  the frame whose variables are shown
   * @param {boolean} withCalls  whether the program has functions of its own
   * @param {number} [leftOut]  the calls left out between the innermost kept and main's
   */
  function show(frames, chosen, withCalls, leftOut = 0) {
    box.hidden = !withCalls;
    const key = `${frames.map((f) => `${f.id}:${f.name}:${f.line}`).join(",")}|${chosen}|${leftOut}`;
    if (key === shownKey) return;
    shownKey = key;
    list.textContent = "";
    frames.forEach((frame, i) => {
      if (i === frames.length - 1 && leftOut) {
        const item = document.createElement("li");
        item.className = "step-frames-left-out";
        item.textContent = `… ${leftOut.toLocaleString("en")} calls more, not kept`;
        list.append(item);
      }
      const item = document.createElement("li");
      const button = document.createElement("button");
      button.type = "button";
      button.className = "step-frame";
      button.textContent = `${frame.name}, line ${frame.line}`;
      if (i === chosen) button.setAttribute("aria-current", "true");
      button.addEventListener("click", () => picked(i));
      item.append(button);
      list.append(item);
    });
    if (!frames.length) {
      const item = document.createElement("li");
      item.textContent = "None: the program has ended.";
      list.append(item);
    }
  }

  return { show };
}
