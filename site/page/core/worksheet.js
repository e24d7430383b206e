// A trace-table worksheet of a run, DOM-free: its rows, which cells are
// left blank to fill, the range of steps it holds, whether the chart can be
// printed legibly, and its HTML (the sheet, then its answer key on a page
// of its own). page/worksheet/worksheet.js puts it in the page and prints
// it; site/tests/unit/worksheet.test.mjs tests it.
//
// A row is a step as the stepper shows it (stepView's, core/trace.js): the
// line about to run (and, where the program has functions of its own, the
// function it is in), the variables as they stand there, what the
// program wrote since the step before, and the decision or jump that led
// there. Its values are stepView's own; nothing is worked out again here
// but the output of the step, read from the trace's bytes.

/** The steps a sheet holds unless the learner chooses others: the first 60. */
export const SHEET_STEPS = 60;
/** The most steps one sheet holds (some 20 printed pages). */
export const SHEET_MAX = 500;
/** The smallest text a printed sheet has, in CSS pixels: 12 px, 9 pt. */
export const MIN_TEXT_PX = 12;
/** A chart's labels at its natural size, in pixels (core/chart-style.js's fontSize). */
export const CHART_TEXT_PX = 14;
/**
 * The room a chart has on a printed page, in CSS pixels: the width of A4
 * within 12 mm margins (186 mm; Letter is wider), and the height of Letter
 * within them less a heading (240 mm; A4 is taller).
 */
export const CHART_ROOM = { width: (186 * 96) / 25.4, height: (240 * 96) / 25.4 };

/** The blanks a learner may choose. */
export const BLANKS = {
  all: "every value",
  changes: "only decisions and changes",
};

/**
 * The range of steps of a sheet, 1-based and inclusive, from what the
 * learner chose (numbers, or text of a form's field): the first SHEET_STEPS
 * steps by default, within the run, at most SHEET_MAX of them.
 * @param {number} count  the run's steps
 * @param {number|string|null} [from]
 * @param {number|string|null} [to]
 * @returns {{from: number, to: number, error: string|null}}
 *   error says why the choice cannot be used (from and to are then the defaults)
 */
export function sheetRange(count, from = null, to = null) {
  const given = (value) => (value === null || value === "" ? null : Number(value));
  let first = given(from) ?? 1;
  let last = given(to) ?? Math.min(count, first + SHEET_STEPS - 1);
  const fallback = { from: 1, to: Math.min(count, SHEET_STEPS) };
  const whole = (n) => Number.isInteger(n) && n >= 1 && n <= count;
  if (!whole(first) || !whole(last))
    return { ...fallback, error: `The steps must be whole numbers from 1 to ${count}.` };
  if (first > last) [first, last] = [last, first];
  if (last - first + 1 > SHEET_MAX)
    return {
      ...fallback,
      error: `A sheet holds at most ${SHEET_MAX} steps: choose a shorter range.`,
    };
  return { from: first, to: last, error: null };
}

/**
 * How much a chart is shrunk to fit a printed page, or null where its text
 * would then be under MIN_TEXT_PX (the sheet gives the chart in words).
 * @param {{width: number, height: number}} size  its natural size, in pixels
 * @param {{width: number, height: number}} [room]
 * @returns {number|null}  the scale, 1 at most
 */
export function chartScale({ width, height }, room = CHART_ROOM) {
  if (!(width > 0 && height > 0)) return null;
  const scale = Math.min(1, room.width / width, room.height / height);
  return scale * CHART_TEXT_PX >= MIN_TEXT_PX ? scale : null;
}

// What the program wrote between two steps, as its writes gave it (what
// reached the terminal and what waits in the output buffer alike): the
// bytes of the output stream from the first step's end to the second's.
function wroteBetween(trace, before, step) {
  const end = (s) => s.output + (s.pending?.length ?? 0);
  const from = before ? end(before) : 0;
  const to = end(step);
  if (to <= from) return "";
  const stream = new Uint8Array(to);
  stream.set(trace.output.subarray(0, Math.min(step.output, to)));
  if (step.pending?.length) stream.set(step.pending, step.output);
  return new TextDecoder().decode(stream.subarray(from, to));
}

/**
 * The sheet's rows, for steps from to to (1-based, inclusive).
 * @param {{table?: {locals: {name: string}[]}, trace: {steps: object[], output: Uint8Array, state?: string, capped?: boolean},
 *   view: (k: number) => {line: number, locals: {name: string, value: string, changed: boolean}[],
 *   decision: string|null, text: string}, from: number, to: number, blanks: "all"|"changes"}} run
 *   view: stepView of the run's step k (from 0)
 * @returns {{columns: string[], rows: object[], count: number, from: number, to: number,
 *   blanks: string, cut: boolean}}
 *   each row {step, line, frame (the function the step is in, where the
 *   program has functions of its own), end, values: ({text, blank, changed}|null)[] by column (null: not in
 *   sight at that step), output: {text, blank}, decision: {text, blank}}
 */
export function sheetRows({ table, trace, view, from, to, blanks }) {
  const steps = trace.steps;
  const count = steps.length;
  const views = [];
  for (let k = from - 1; k < to; k++) views.push(view(k));
  // A column for each variable in sight at some step of the range, in the
  // order the stepper lists them (the order of the locals); where the
  // program has functions of its own, a function's are named by it
  // ("square: x"), and a column says which function each step is in.
  const functions = table?.functions ?? [];
  const withCalls = functions.length > 1;
  const fnOf = (shown) => (withCalls && shown.fn ? shown.fn : 0);
  const keyOf = (shown, name) => (fnOf(shown) ? `${functions[fnOf(shown)].name}: ${name}` : name);
  const columns = [];
  for (const shown of views)
    for (const local of shown.locals) {
      const key = keyOf(shown, local.name);
      if (!columns.includes(key)) columns.push(key);
    }
  if (table?.locals) {
    const place = (key) =>
      table.locals.findIndex(
        (local) =>
          (local.fn ? `${functions[local.fn]?.name}: ${local.name}` : local.name) ===
          key.replace(/ \(line \d+\)$/, ""),
      );
    columns.sort((a, b) => place(a) - place(b));
  }
  const all = blanks === "all";
  const rows = views.map((shown, i) => {
    const k = from - 1 + i;
    const step = steps[k];
    const values = columns.map((key) => {
      // The innermost variable of that name, where two are in sight.
      const local = shown.locals.findLast((l) => keyOf(shown, l.name) === key);
      if (!local) return null;
      return { text: local.value, changed: local.changed, blank: all || local.changed };
    });
    const wrote = wroteBetween(trace, k > 0 ? steps[k - 1] : null, step);
    const ended = step.end ? shown.text.replace(/^Step [\d,]+ of [\d,]+: /, "") : null;
    const decision = ended
      ? { text: ended.charAt(0).toUpperCase() + ended.slice(1), blank: false }
      : { text: shown.decision ?? "", blank: all || shown.decision !== null };
    return {
      step: k + 1,
      line: step.end ? null : shown.line,
      frame: withCalls && !step.end ? (shown.frames?.[0]?.name ?? null) : null,
      end: Boolean(step.end),
      values,
      output: { text: wrote, blank: all || wrote !== "" },
      decision,
    };
  });
  return { columns, rows, count, from, to, blanks, cut: from > 1 || to < count, withCalls };
}

const escapeHtml = (text) =>
  String(text).replace(
    /[&<>"]/g,
    (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;" })[c],
  );

// Text as the sheet prints it: each line end shown as ↵ (and kept).
const shownText = (text) => escapeHtml(text).replace(/\n/g, "↵\n");

/**
 * What the sheet says of its range: "Steps 1 to 60 of 172", or "All 37 steps".
 * @param {{from: number, to: number, count: number, cut: boolean}} model
 * @returns {string}
 */
export function rangeWords({ from, to, count, cut }) {
  const n = (k) => k.toLocaleString("en");
  return cut ? `Steps ${n(from)} to ${n(to)} of ${n(count)}` : `All ${n(count)} steps`;
}

// The table of steps, as a sheet (blanks empty) or as its key (every value,
// the sheet's blanks in bold).
function stepsTable(model, key) {
  const none = '<span class="sheet-none">—</span>';
  const cell = (text, blank, extra = "") => {
    if (blank && !key) return `<td class="sheet-fill${extra}"></td>`;
    const body = text === "" ? none : text;
    return `<td class="${blank ? "sheet-answer" : "sheet-given"}${extra}">${body}</td>`;
  };
  const head = [
    '<th scope="col" class="sheet-col-step">Step</th>',
    '<th scope="col" class="sheet-col-line">Line</th>',
    ...(model.withCalls ? ['<th scope="col" class="sheet-col-frame">Function</th>'] : []),
    ...model.columns.map((name) => `<th scope="col"><code>${escapeHtml(name)}</code></th>`),
    '<th scope="col" class="sheet-col-output">Output</th>',
    '<th scope="col" class="sheet-col-decision">Decision or jump</th>',
  ].join("");
  const body = model.rows
    .map((row) => {
      const values = row.values.map((value) =>
        value === null
          ? `<td class="sheet-given">${none}</td>`
          : cell(`<code>${escapeHtml(value.text)}</code>`, value.blank),
      );
      const output = row.output.text ? `<code>${shownText(row.output.text)}</code>` : "";
      return (
        `<tr${row.end ? ' class="sheet-end"' : ""}>` +
        `<th scope="row">${row.step}</th>` +
        `<td>${row.line ?? "end"}</td>` +
        (model.withCalls
          ? `<td>${row.frame ? `<code>${escapeHtml(row.frame)}</code>` : none}</td>`
          : "") +
        values.join("") +
        cell(output, row.output.blank, " sheet-output") +
        cell(escapeHtml(row.decision.text), row.decision.blank, " sheet-decision") +
        "</tr>"
      );
    })
    .join("\n");
  const caption = key
    ? `The answer key: ${rangeWords(model).toLowerCase()}, the sheet's blanks in bold`
    : `The trace table: ${rangeWords(model).toLowerCase()}`;
  return (
    `<table class="sheet-steps sheet-columns-${model.columns.length}">` +
    `<caption>${caption}</caption>\n<thead><tr>${head}</tr></thead>\n<tbody>\n${body}\n</tbody></table>\n`
  );
}

/**
 * The worksheet's HTML: its head (the program, the input, the range), the
 * code with its line numbers, the chart's place (or the chart in words),
 * the table to fill in, then the answer key, which begins a page.
 * @param {{program: string, edited: boolean, input: string, source: string[],
 *   model: ReturnType<typeof sheetRows>, state?: string,
 *   chart: {kind: "drawn"|"words"|"none", words?: string[], note?: string}}} sheet
 *   chart: "drawn", the chart to put in .sheet-chart-box; "words", its items' HTML
 *   (core/chart.js's chartWords); note, what the chart is, if it is not the code's own
 * @returns {string}
 */
export function sheetMarkup({ program, edited, input, source, model, state, chart }) {
  const what = edited ? `your edit of <code>${program}</code>` : `<code>${program}</code>`;
  const range = rangeWords(model);
  const typed = input === "" ? "none" : `<code>${shownText(input)}</code>`;
  const steps = model.count.toLocaleString("en");
  const waits =
    state === "waiting"
      ? ` The run waits for input at its last step, step ${steps}.`
      : state === "capped"
        ? ` The run goes on past ${steps} steps: its trace stops there.`
        : "";
  const about =
    `<p class="sheet-about"><span>Input typed: ${typed}</span> ` +
    `<span>${range}${model.cut ? " (the rest of the run is left out)" : ""}.${waits}</span> ` +
    `<span>Blanks: ${BLANKS[model.blanks]}.</span></p>\n`;
  const how =
    '<p class="sheet-how">Each row is a step of the run, as the page\'s stepper shows it: ' +
    "the line about to run, each variable's value as it stands there " +
    '(<code>?</code>: not yet given a value; <span class="sheet-none">—</span>: not in sight ' +
    "or nothing), what the program wrote since the step before (↵: a line end), and the " +
    "decision or jump that led there. Fill in each empty box.</p>\n";
  const code = source
    .map(
      (text, i) =>
        `<div class="sheet-line"><span class="sheet-ln">${i + 1}</span><code>${escapeHtml(text) || " "}</code></div>`,
    )
    .join("\n");
  const note = chart.note ? `<p class="sheet-chart-note">${chart.note}</p>\n` : "";
  let chartPart = "";
  if (chart.kind === "drawn") {
    chartPart = `<div class="sheet-chart-box"></div>\n`;
  } else if (chart.kind === "words") {
    chartPart =
      '<p class="sheet-chart-note">The chart is too large to print at a size that reads well, so here it is in words: each box, numbered in the order the program meets them, and where it leads.</p>\n' +
      `<ol class="sheet-chart-words">\n${(chart.words ?? []).map((item) => `<li>${item}</li>`).join("\n")}\n</ol>\n`;
  }
  const chartSection =
    chart.kind === "none"
      ? ""
      : `<section class="sheet-chart" aria-label="The chart">\n<h3>The chart</h3>\n${note}${chartPart}</section>\n`;
  return (
    '<div class="sheet-page">\n' +
    `<h2>Trace table: ${what}</h2>\n${about}` +
    '<p class="sheet-name">Name: <span class="sheet-write"></span> Date: <span class="sheet-write"></span></p>\n' +
    how +
    `<section class="sheet-code" aria-label="The code">\n<h3>The code</h3>\n<div class="sheet-listing">\n${code}\n</div>\n</section>\n` +
    chartSection +
    `<section class="sheet-table" aria-label="The trace table">\n${stepsTable(model, false)}</section>\n` +
    "</div>\n" +
    '<div class="sheet-key">\n' +
    `<h2>Answer key: ${what}</h2>\n${about}` +
    `${stepsTable(model, true)}</div>\n`
  );
}
