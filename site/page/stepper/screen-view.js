// The stepper's terminal at a step: the text that had reached the terminal
// (a step's StepView screen), and under it what waits, not yet written, in
// the output buffer (its pending).
//
// A long run's text has thousands of lines, too many to lay out again at
// every step: it is kept in blocks of SCREEN_BLOCK whole lines, which the
// browser lays out only when they are in sight (content-visibility), and a
// step changes only the blocks after the text it shares with the step
// before (the text of a later step begins with that of an earlier one).
//
// It does not know the trace, nor the terminal's own screen (terminal/).

const SCREEN_BLOCK = 64;

/**
 * @param {{screen: HTMLElement, pending: HTMLElement, pendingText: HTMLElement}} options
 *   screen: the stepper's screen (a pre); pending: the line under it, with
 *   pendingText, where the buffer's text goes
 */
export function createScreenView({ screen, pending, pendingText }) {
  let screenText = ""; // the text shown
  /** @type {{element: HTMLElement, end: number}[]} */
  const screenBlocks = []; // each block's end in screenText
  const screenTail = document.createElement("span");
  screen.append(screenTail);

  /** @param {string} next */
  function showScreen(next) {
    if (next === screenText) return;
    let shared = 0;
    if (next.startsWith(screenText)) shared = screenText.length;
    else if (screenText.startsWith(next)) shared = next.length;
    else while (shared < next.length && next[shared] === screenText[shared]) shared++;
    while (screenBlocks.length && screenBlocks[screenBlocks.length - 1].end > shared)
      screenBlocks.pop().element.remove();
    let at = screenBlocks.length ? screenBlocks[screenBlocks.length - 1].end : 0;
    for (;;) {
      let end = at;
      let linesInBlock = 0;
      for (; linesInBlock < SCREEN_BLOCK; linesInBlock++) {
        const found = next.indexOf("\n", end);
        if (found < 0) break;
        end = found + 1;
      }
      if (linesInBlock < SCREEN_BLOCK) break;
      const element = document.createElement("span");
      element.className = "screen-block";
      element.textContent = next.slice(at, end);
      screenTail.before(element);
      screenBlocks.push({ element, end });
      at = end;
    }
    screenTail.textContent = next.slice(at);
    screenText = next;
    screen.scrollTop = screen.scrollHeight;
  }

  /**
   * Shows a step's terminal: its text, and what waits in the buffer ("" for nothing).
   * @param {string} text
   * @param {string} buffered
   */
  function show(text, buffered) {
    showScreen(text);
    pending.hidden = !buffered;
    pendingText.textContent = buffered;
  }

  return { show };
}
