// Predict, then check: the questions that a step of a run asks before it is
// shown, made from the step alone (stepView's view of it, core/trace.js),
// so that they follow any input and any edit, and their answers are the
// step's own values, which site.trace holds against gdb. DOM-free: the
// stepper asks them (stepper/predict.js), and Node's tests check them.
//
// Going forward to step k asks, in the order the code does them:
//   - for each local that the step changes (and that was in sight at the
//     step before): its new value, typed;
//   - at a decision: which way it goes, out of each of its ways, told in
//     the words that the step itself says (stepView's choice), with the
//     condition and the values of the locals it names;
//   - where the step writes out text to the terminal: that text, typed;
//   - where the program has functions of its own and the step is in
//     another call than the step before (a call made, or one returned
//     from): which function runs next, out of the program's functions.

/**
 * @typedef {{kind: "value", name: string, prompt: string, answer: string}
 *   | {kind: "decision", prompt: string, condition: string, ways: string[], labels: string[],
 *     answer: number, call?: true}
 *   | {kind: "output", prompt: string, answer: string, lines: number}} Question
 */

/**
 * The questions that going forward to a step asks.
 * @param {import("./types.js").StepView} view  stepView's view of the step
 * @param {?import("./types.js").StepView} before  stepView's view of the step before, or null at the first
 * @returns {Question[]}
 */
export function questionsFor(view, before) {
  if (!before) return [];
  const questions = [];
  const inSight = new Set(before.locals.map((local) => local.name));
  for (const local of view.locals) {
    if (!local.changed || local.value === "?" || !inSight.has(local.name)) continue;
    questions.push({
      kind: "value",
      name: local.name,
      prompt: `${local.name} changes. What is its new value?`,
      answer: local.value,
    });
  }
  if (view.choice && view.choice.taken >= 0) {
    const { line, condition, ways, labels, taken } = view.choice;
    const named = new Set(condition.match(/[A-Za-z_]\w*/g) ?? []);
    const values = view.locals
      .filter((local) => named.has(local.name))
      .map((local) => `${local.name} = ${local.value}`);
    const where = values.length ? `, where ${values.join(", ")}` : "";
    questions.push({
      kind: "decision",
      prompt: `Line ${line}: ${condition}${where}. Which way does it go?`,
      condition,
      ways,
      labels,
      answer: taken,
    });
  }
  // A call made, or one returned from: which function runs next.
  const now = view.frames?.[0];
  const was = before.frames?.[0];
  if (view.functions?.length > 1 && now && was && now.id !== was.id) {
    const names = view.functions;
    questions.push({
      kind: "decision",
      call: true,
      prompt: `Line ${before.line} in ${was.name}: which function runs next?`,
      condition: "which function runs next",
      ways: names.map((name) => `${name} runs next`),
      labels: names,
      answer: names.indexOf(now.name),
    });
  }
  const wrote = view.wrote ?? "";
  if (wrote.trim()) {
    const answer = wrote.replace(/\r?\n$/, "");
    const lines = answer.split("\n").length;
    questions.push({
      kind: "output",
      prompt:
        lines > 1
          ? `The program writes ${lines} lines to the terminal. What do they say? (Type them one after another, with a space between.)`
          : "The program writes to the terminal. What does the terminal show?",
      answer,
      lines,
    });
  }
  return questions;
}

// A line's end and the blanks before it are not the learner's to type.
const tidy = (text) =>
  String(text)
    .replace(/\r\n?/g, "\n")
    .replace(/[ \t]+\n/g, "\n")
    .replace(/\s+$/, "");

const integer = /^[+-]?\d+$/;

/**
 * Whether an answer is right: a way's index for a decision; typed text for
 * a value (the same number, however written: 7, +7, 7.0; a bool's true or
 * false; a char's number or character; an array's, a string's or a
 * struct's words, blanks aside) or an output (the
 * same text, blanks at its end aside; lines one after another with a blank
 * between, for a text of several lines).
 * @param {Question} question
 * @param {string|number} given
 * @returns {boolean}
 */
export function isRight(question, given) {
  if (question.kind === "decision") return Number(given) === question.answer;
  const typed = String(given).trim();
  if (question.kind === "value") {
    const answer = question.answer;
    if (typed === answer) return true;
    // A bool as true or false (or 1 or 0); a char by its number, its
    // character quoted or not, or both ("65 'A'", 65, 'A', A).
    const truth = { true: "1", false: "0" }[answer];
    if (truth) return typed.toLowerCase() === answer || typed === truth;
    const char = /^(-?\d+) '(.*)'$/.exec(answer);
    if (char)
      return (
        [char[1], `'${char[2]}'`, char[2]].includes(typed) || typed.replace(/\s+/g, " ") === answer
      );
    // Any other value in words ({7, 3, 9}, "Ada"): the same, blanks aside.
    if (/^[{"&]/.test(answer)) return typed.replace(/\s+/g, "") === answer.replace(/\s+/g, "");
    if (integer.test(typed) && integer.test(answer)) return BigInt(typed) === BigInt(answer);
    const named = { inf: Infinity, "-inf": -Infinity };
    const number = (text) =>
      text in named ? named[text] : text === "" ? Number.NaN : Number(text);
    return number(typed) === number(answer); // nan is never equal, so only "nan" is right for it
  }
  const answer = tidy(question.answer);
  const text = tidy(given).replace(/^\n+/, "");
  return text === answer || text === answer.replace(/\n/g, " ");
}

/**
 * A question's answer in words, as the reveal says it, short: a decision's
 * why is the step's own words, which are shown and said with it.
 * @param {Question} question
 * @returns {string}
 */
export function answerWords(question) {
  if (question.kind === "decision" && question.call)
    return `${question.labels[question.answer]} runs next.`;
  if (question.kind === "decision") {
    const label = question.labels[question.answer];
    const branch = /^(yes|no)\b/.exec(label);
    if (branch) return `${question.condition} is ${branch[1] === "yes" ? "true" : "false"}.`;
    return label === "no case" ? "it matches no case." : `it goes to ${label}.`;
  }
  if (question.kind === "value") return `${question.name} is now ${question.answer}.`;
  return `the terminal shows "${question.answer}".`;
}

/**
 * A run's score, in words: "7 of 9 right at the first try".
 * @param {{right: number, asked: number}} score
 * @returns {string}
 */
export function scoreWords({ right, asked }) {
  return `${right} of ${asked} right at the first try`;
}

/**
 * Whether score a is better than b (b may be null): a greater share right,
 * or as great a share of more questions.
 * @param {{right: number, asked: number}} a
 * @param {?{right: number, asked: number}} b
 * @returns {boolean}
 */
export function isBetter(a, b) {
  if (!a.asked) return false;
  if (!b?.asked) return true;
  const share = a.right * b.asked - b.right * a.asked;
  return share > 0 || (share === 0 && a.asked > b.asked);
}
