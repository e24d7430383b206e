// The stepper's controls and what they say: Step through (with its status,
// under the terminal), Back to the terminal and Esc, the step buttons
// (First, Previous, Next, Last; Step over and Step out where the program
// has functions of its own), the slider and the keys (← → Home End; O, U),
// the Code and Chart tabs of a narrow screen, the note on the run as a
// whole in the stepper's head, and a step's words (under the buttons, and
// the live region that a screen reader hears).
//
// It decides nothing: each control calls what stepper.js gives it (start,
// preload, leave, move, goTo, paneChosen), and stepper.js tells it which
// step is shown (showStep) and what to say.

/** @typedef {"first" | "prev" | "next" | "last" | "over" | "out"} Move */

/**
 * @param {{stepper: HTMLElement, start: () => void, preload: () => void,
 *   leave: () => void, move: (name: Move) => void, goTo: (k: number) => void,
 *   paneChosen: () => void, ownsKey: (target: EventTarget) => boolean}} options
 *   stepper: the stepper's section; start, preload: Step through clicked,
 *   and the pointer or the focus on it; leave: Back to the terminal or Esc
 *   (the focus then goes to Step through); move: a step button or its key;
 *   goTo: the slider moved to a step; paneChosen: a tab chosen (and once,
 *   at first); ownsKey: whether a key's target keeps its keys (a
 *   question's field)
 */
export function createControls({
  stepper,
  start,
  preload,
  leave,
  move,
  goTo,
  paneChosen,
  ownsKey,
}) {
  const $ = (/** @type {string} */ id) => document.getElementById(id);
  const startButton = /** @type {HTMLButtonElement} */ ($("step-start"));
  const status = $("step-status");
  const note = $("step-note");
  const text = $("step-text");
  const said = $("step-said");
  const slider = /** @type {HTMLInputElement} */ ($("step-slider"));
  /** @type {Record<Move, HTMLElement>} */
  const buttons = {
    first: $("step-first"),
    prev: $("step-prev"),
    next: $("step-next"),
    last: $("step-last"),
    over: $("step-over"),
    out: $("step-out"),
  };

  let calls = false; // whether the run's program has functions of its own
  startButton.addEventListener("click", () => start());
  // The files load, and the Worker compiles the traced build (an edit's is
  // made first), as soon as the pointer or the focus reaches Step through
  // (page.js also preloads the files once the page is idle), so that the
  // click has only the run to trace.
  for (const type of ["pointerenter", "focus"]) startButton.addEventListener(type, () => preload());

  const leaveToStart = () => {
    leave();
    startButton.focus();
  };
  $("step-leave").addEventListener("click", leaveToStart);
  stepper.addEventListener("keydown", (event) => {
    if (event.key === "Escape") leaveToStart();
  });

  for (const name of /** @type {Move[]} */ (Object.keys(buttons))) {
    buttons[name].addEventListener("click", () => {
      if (buttons[name].getAttribute("aria-disabled") !== "true") move(name);
    });
  }
  slider.addEventListener("input", () => goTo(Number(slider.value)));
  /** @type {Record<string, Move>} */
  const keys = { ArrowLeft: "prev", ArrowRight: "next", Home: "first", End: "last" };
  // Step over and Step out, where the program has functions of its own.
  const callKeys = { o: "over", O: "over", u: "out", U: "out" };
  // The keys work from any control of the stepper (its head's switch and
  // buttons too), but where the focused element needs them itself: the
  // slider, the tabs, a text field, a box that scrolls (the code, the
  // chart, the terminal, the variables), and a question's field and ways.
  // N takes the focus to Next, from anywhere in the stepper.
  const keepsKeys = (/** @type {EventTarget | null} */ target) =>
    !(target instanceof Element) ||
    ownsKey(target) ||
    target.matches(
      'input:not([type="checkbox"]), textarea, select, [role="tab"], ' +
        '[contenteditable]:not([contenteditable="false"]), [tabindex]:not(button, a, input)',
    );
  stepper.addEventListener("keydown", (event) => {
    if (event.defaultPrevented || event.altKey || event.ctrlKey || event.metaKey) return;
    if (event.shiftKey || event.isComposing || keepsKeys(event.target)) return;
    if (event.key === "n" || event.key === "N") {
      event.preventDefault();
      buttons.next.focus();
      return;
    }
    const name = keys[event.key] ?? (calls ? callKeys[event.key] : undefined);
    if (!name) return;
    event.preventDefault();
    move(name);
  });

  // On a narrow screen the code and the chart are tabs.
  const tabs = [$("step-tab-code"), $("step-tab-chart")];
  /** @param {HTMLElement} tab */
  function choose(tab) {
    for (const other of tabs) {
      const chosen = other === tab;
      other.setAttribute("aria-selected", String(chosen));
      other.tabIndex = chosen ? 0 : -1;
    }
    stepper.dataset.pane = tab === tabs[0] ? "code" : "chart";
    paneChosen();
  }
  for (const tab of tabs) {
    tab.addEventListener("click", () => choose(tab));
    tab.addEventListener("keydown", (event) => {
      if (event.key !== "ArrowLeft" && event.key !== "ArrowRight") return;
      event.preventDefault();
      const other = tabs[1 - tabs.indexOf(tab)];
      choose(other);
      other.focus();
    });
  }
  choose(tabs[0]);

  return {
    /** The step's words (under the buttons), the live region, and Next: predict.js's too. */
    text,
    said,
    next: buttons.next,

    /** Whether Step through may be clicked (it is disabled while the terminal cannot run). */
    canStart: () => !startButton.disabled,

    /**
     * What Step through says, beside it: an error in its colour.
     * @param {string} message
     * @param {boolean} [error]
     */
    say(message, error = false) {
      status.textContent = message;
      status.classList.toggle("error", error);
    },

    /**
     * A run is stepped through: its steps on the slider, and what is said of
     * it as a whole ("" for nothing), in the stepper's head.
     * @param {number} count
     * @param {string} runWords
     * @param {boolean} [withCalls]  the program has functions of its own:
     *   Step over and Step out are offered
     */
    newRun(count, runWords, withCalls = false) {
      calls = withCalls;
      $("step-calls").hidden = !withCalls;
      $("step-call-keys").hidden = !withCalls;
      slider.max = String(count - 1);
      note.textContent = runWords;
      note.hidden = !runWords;
    },

    /**
     * Step k of count is shown: the slider at it, the buttons that lead
     * nowhere disabled, and its words; said, those that the live region
     * says, or null to leave it as it is.
     * @param {number} k
     * @param {number} count
     * @param {string} words
     * @param {string | null} saidWords
     */
    showStep(k, count, words, saidWords) {
      text.textContent = words;
      if (saidWords !== null) said.textContent = saidWords;
      slider.value = String(k);
      slider.setAttribute("aria-valuetext", `Step ${k + 1} of ${count}`);
      buttons.first.setAttribute("aria-disabled", String(k === 0));
      buttons.prev.setAttribute("aria-disabled", String(k === 0));
      buttons.next.setAttribute("aria-disabled", String(k === count - 1));
      buttons.last.setAttribute("aria-disabled", String(k === count - 1));
      buttons.over.setAttribute("aria-disabled", String(k === count - 1));
      buttons.out.setAttribute("aria-disabled", String(k === count - 1));
    },

    /** The focus on Next, the stepper not scrolled for it. */
    focusNext() {
      buttons.next.focus({ preventScroll: true });
    },
  };
}
