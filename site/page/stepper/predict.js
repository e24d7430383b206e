// Predict, then check: with the switch in the stepper's head on, going
// forward (Next, or →) to a step that has questions (core/questions.js,
// made from the step alone) asks them, one after another, before the step
// is shown: a decision's way with a button for each, a value or an output
// typed in a field (Enter checks it). A wrong answer may be tried again;
// Skip shows the answer. Once the step's questions are answered or
// skipped, the step is shown, and the feedback says why, in the step's own
// words. Moving back (First, Previous) and jumping (Last, the slider, a
// link's step) show steps without asking, and a step already asked in this
// run is not asked again. A move but Next closes a question open, and its
// step is asked again the next time Next reaches it, unless some of its
// questions were answered.
//
// The run's score ("7 of 9 right at the first try") is shown beside the
// switch; once a run has been stepped to its end with questions asked, the
// best score for the program is kept in this browser (localStorage, where
// storage is allowed), with a button to clear it.
//
// What a screen reader hears goes to the stepper's own live region (said),
// feedback and step together, so that the two are not said over each other;
// the questions are form controls labelled by their prompt, and the focus
// moves to each question as it is asked, and back to Next once the step is
// shown.
import { answerWords, isBetter, isRight, questionsFor, scoreWords } from "../core/questions.js";

const KEY = "control-flow-examples:predict-best:";

// The best score kept for a program, or null (none, or no storage here).
function readBest(program) {
  try {
    const best = JSON.parse(localStorage.getItem(KEY + program) ?? "null");
    return Number.isInteger(best?.right) && Number.isInteger(best?.asked) && best.asked > 0
      ? { right: best.right, asked: best.asked }
      : null;
  } catch {
    return null; // storage is off in this browser: no best is kept
  }
}
function writeBest(program, score) {
  try {
    if (score) localStorage.setItem(KEY + program, JSON.stringify(score));
    else localStorage.removeItem(KEY + program);
  } catch {
    // storage is off or full: the best lasts as long as the page
  }
}

/**
 * Predict mode, in the stepper's elements (stepper/markup.js).
 * @param {{program: string, said: HTMLElement, text: HTMLElement, next: HTMLElement,
 *   resized: () => void, emit: (type: string, detail: object) => void}} options
 *   said: the stepper's live region; text: the step's words, which the
 *   questions' outcome goes before once the step is shown; next: the Next button, where the focus
 *   goes back to; resized: called once a question takes its room (the
 *   panes above it are then smaller); emit: the stepper's events ("question-asked" {step, kind},
 *   "question-answered" {step, kind, right, skipped})
 */
export function createPredict({ program, said, text, next, resized, emit }) {
  const $ = (/** @type {string} */ id) => document.getElementById(id);
  const toggle = /** @type {HTMLInputElement} */ ($("predict-on"));
  const scoreShown = $("predict-score");
  const scoreText = $("predict-score-text");
  const bestBox = $("predict-best");
  const bestText = $("predict-best-text");
  const clear = $("predict-clear");
  const form = $("predict-form");
  const prompt = $("predict-prompt");
  const ways = $("predict-ways");
  const typed = $("predict-typed");
  const field = /** @type {HTMLInputElement} */ ($("predict-answer"));
  const skip = $("predict-skip");
  const feedback = $("predict-feedback");
  const stepper = $("stepper");

  let score = { right: 0, asked: 0 };
  let asked = new Set(); // the steps asked in this run
  let open = null; // {step, questions, at, tries, reveal}
  // The best, as kept in storage or, where storage is off, in this page.
  let best = readBest(program);

  function showScore() {
    scoreShown.hidden = !toggle.checked;
    scoreText.textContent = score.asked ? `${scoreWords(score)}.` : "no questions answered yet.";
    bestBox.hidden = !best;
    if (best) bestText.textContent = `Your best here: ${scoreWords(best)}.`;
  }

  function tell(words) {
    feedback.hidden = !words;
    feedback.textContent = words;
  }

  // Asks open's question at, or, once all are answered, shows the step.
  function askCurrent() {
    const question = open.questions[open.at];
    if (!question) {
      const { reveal, words, step } = open;
      asked.add(step);
      open = null;
      form.hidden = true;
      stepper.classList.remove("asking");
      tell("");
      reveal(words);
      return;
    }
    open.tries = 0;
    prompt.textContent = question.prompt;
    form.dataset.kind = question.kind;
    ways.textContent = "";
    ways.hidden = question.kind !== "decision";
    typed.hidden = question.kind === "decision";
    form.hidden = false;
    stepper.classList.add("asking");
    if (question.kind === "decision") {
      question.ways.forEach((words, i) => {
        const button = document.createElement("button");
        button.type = "button";
        button.className = "predict-way";
        button.textContent = words;
        button.addEventListener("click", () => {
          if (button.getAttribute("aria-disabled") === "true") return;
          answer(i, button);
        });
        ways.append(button);
      });
    } else field.value = "";
    resized(); // the panes above, smaller now, show the step's line again
    if (question.kind === "decision")
      /** @type {HTMLElement | null} */ (ways.firstElementChild)?.focus();
    else field.focus();
    emit("question-asked", { step: open.step, kind: question.kind });
  }

  // One question answered (or skipped, given null).
  function answer(given, button) {
    const question = open.questions[open.at];
    const skipped = given === null;
    const right = !skipped && isRight(question, given);
    if (!right && !skipped) {
      open.tries++;
      const words =
        open.tries > 1 ? "Still not right: try again, or Skip." : "Not right: try again, or Skip.";
      tell(words);
      said.textContent = words;
      if (button) {
        button.setAttribute("aria-disabled", "true");
        button.classList.add("wrong");
      } else field.select();
      emit("question-answered", { step: open.step, kind: question.kind, right, skipped });
      return;
    }
    score.asked++;
    if (right && open.tries === 0) score.right++;
    showScore();
    const words = `${skipped ? "Skipped: the answer is that" : "Right:"} ${answerWords(question)}`;
    open.words = open.words ? `${open.words} ${words}` : words;
    emit("question-answered", { step: open.step, kind: question.kind, right, skipped });
    open.at++;
    if (open.at < open.questions.length) {
      tell(words);
      said.textContent = words;
    }
    askCurrent();
  }

  form.addEventListener("submit", (event) => {
    event.preventDefault();
    if (!open || form.dataset.kind === "decision") return;
    if (field.value.trim()) answer(field.value, null);
    else {
      tell("Type your answer, or Skip.");
      said.textContent = "Type your answer, or Skip.";
    }
  });
  skip.addEventListener("click", () => {
    if (open) answer(null, null);
  });
  toggle.addEventListener("change", () => {
    if (!toggle.checked) cancel();
    showScore();
  });
  clear.addEventListener("click", () => {
    best = null;
    writeBest(program, null);
    showScore();
    said.textContent = "Your best score here is cleared.";
    toggle.focus();
  });

  /** Closes the question asked, if one is, without showing its step. */
  function cancel() {
    if (!open) return;
    const focused = form.contains(document.activeElement);
    if (open.at > 0) asked.add(open.step); // its answers so far are counted: not asked again
    open = null;
    form.hidden = true;
    stepper.classList.remove("asking");
    tell("");
    if (focused) next.focus();
  }

  /**
   * Going forward to step k (views() gives stepView's views of it and of
   * the step before, asked only in predict mode): asks its questions, if
   * predict mode is on and it has any, then calls reveal(words); else
   * calls reveal(null) at once.
   * @param {number} k
   * @param {() => [import("../core/types.js").StepView, import("../core/types.js").StepView]} views
   * @param {(words: string | null) => void} reveal
   */
  function forward(k, views, reveal) {
    if (open) {
      // A question is open: the focus goes back to it.
      const way = /** @type {HTMLElement | null} */ (
        form.querySelector(".predict-way:not([aria-disabled='true'])")
      );
      (way ?? field).focus();
      return;
    }
    const questions = toggle.checked && !asked.has(k) ? questionsFor(...views()) : [];
    if (!questions.length) {
      reveal(null);
      return;
    }
    open = { step: k, questions, at: 0, tries: 0, words: "", reveal };
    askCurrent();
  }

  /**
   * Once the step that forward went to is shown: says what its questions
   * came to (words, or null where none were asked) before the step's own
   * words; at the run's last step (last), keeps the run's score if it is
   * the best yet.
   * @param {string | null} words
   * @param {boolean} last
   */
  function revealed(words, last) {
    if (words) {
      const result = document.createElement("strong");
      result.className = "predict-result";
      result.textContent = words;
      text.prepend(result, " ");
      said.textContent = `${words} ${said.textContent}`;
      next.focus();
    }
    if (last && toggle.checked && isBetter(score, best)) {
      best = { ...score };
      writeBest(program, best);
      showScore();
    }
  }

  /** A new run is stepped through: its score starts again. */
  function newRun() {
    cancel();
    score = { right: 0, asked: 0 };
    asked = new Set();
    showScore();
  }

  showScore();
  return {
    forward,
    revealed,
    cancel,
    newRun,
    /** Whether a question is open. */
    get asking() {
      return open !== null;
    },
    /** Whether the keyboard event's target is a question's control. */
    owns: (target) => form.contains(target),
    get score() {
      return { ...score };
    },
  };
}
