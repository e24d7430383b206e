// "Print a trace table": a printable worksheet of the run being stepped
// through. The button in the stepper's head opens a dialog (a modal
// <dialog>: keyboard and screen reader alike, Esc closes it) where the
// learner chooses the blanks (every value, or only the decisions and the
// changes) and the steps (the first 60 unless chosen); Print makes the
// sheet (core/worksheet.js: the code, the chart, the table, then the
// answer key on a page of its own) into the page's own section #sheet and
// prints the page with window.print(). While the html element has the
// class printing-sheet, print shows that section alone (worksheet.css);
// afterprint takes the class and the sheet away. Nothing opens a window,
// nothing inline runs: it works from file:// and under the pages' policy.
//
// The sheet's rows are the stepper's own steps (its stepView), its chart a
// copy of the chart the stepper shows (the guide's, or the one drawn from
// an edit's code), shrunk to the page where its text stays 9 pt or more,
// else given in words.
//
// Events, on the object createWorksheet returns (an EventTarget):
//   "sheet-made"  the sheet is made, to be printed (detail {from, to, count, blanks})
import { chartWords } from "../core/chart.js";
import {
  chartScale,
  SHEET_MAX,
  SHEET_STEPS,
  sheetMarkup,
  sheetRange,
  sheetRows,
} from "../core/worksheet.js";

/**
 * @typedef {{table: object, trace: object, chunks: Uint8Array[], view: (k: number) => object,
 *   chart: HTMLElement|null, edited: boolean}} SteppedRun
 */

/**
 * Makes the worksheet's controls (worksheet/markup.js) work.
 * @param {{program: string, run: () => SteppedRun|null, words: HTMLElement|null}} options
 *   run: the run being stepped through, or null; words: the guide's chart in
 *   words (its list), for a chart too large to print
 * @returns {EventTarget & {open(): void, make(choice: {blanks?: string, from?: number, to?: number}): object|null}}
 */
export function createWorksheet({ program, run, words }) {
  const api = new EventTarget();
  const $ = (id) => document.getElementById(id);
  const openButton = $("sheet-open");
  const dialog = $("sheet-dialog");
  const form = $("sheet-form");
  const fromField = $("sheet-from");
  const toField = $("sheet-to");
  const countNote = $("sheet-count");
  const error = $("sheet-error");
  const sheet = $("sheet");

  let fieldsFor = null; // the trace the fields were last set for
  function open() {
    const now = run();
    if (!now) return;
    const count = now.trace.steps.length;
    if (fieldsFor !== now.trace) {
      fieldsFor = now.trace;
      const { from, to } = sheetRange(count);
      fromField.value = String(from);
      toField.value = String(to);
    }
    fromField.max = toField.max = String(count);
    const steps = count.toLocaleString("en");
    countNote.textContent =
      count > SHEET_STEPS
        ? `The run has ${steps} steps: the sheet holds the first ${SHEET_STEPS} unless you choose others (${SHEET_MAX} at most).`
        : `The run has ${steps} steps: the sheet holds them all unless you choose fewer.`;
    error.textContent = "";
    for (const field of [fromField, toField]) field.removeAttribute("aria-invalid");
    dialog.showModal();
    // The focus on the blanks chosen, as Tab would reach their group.
    form.querySelector("input[name=sheet-blanks]:checked")?.focus();
  }

  // The chart for the sheet: a copy of the one the stepper shows, with
  // nothing lit, or its words where it would print too small.
  function chartFor(now) {
    const box = now.chart;
    const svg = box?.querySelector("svg");
    const drawnFromEdit = Boolean(box?.classList.contains("chart-drawn"));
    const note =
      now.edited && !drawnFromEdit
        ? "No chart could be drawn from this edit's code: this is the chart of the shipped code."
        : now.edited
          ? "The chart drawn from your edit's code."
          : "";
    if (!svg) return { chart: { kind: "none" }, svg: null };
    const width = parseFloat(svg.style.getPropertyValue("--chart-width")) || 0;
    const view = svg.viewBox?.baseVal;
    const height = view?.width ? (width * view.height) / view.width : 0;
    const scale = chartScale({ width, height });
    if (scale !== null) {
      const copy = svg.cloneNode(true);
      for (const lit of copy.querySelectorAll(".current, .taken"))
        lit.classList.remove("current", "taken");
      copy.style.setProperty("--sheet-chart-width", `${Math.floor(width * scale)}px`);
      return { chart: { kind: "drawn", note }, svg: copy };
    }
    const items =
      drawnFromEdit && now.table.chartSource
        ? chartWords(now.table.chartSource, program)
        : [...(words?.children ?? [])].map((item) => item.innerHTML);
    return { chart: { kind: "words", words: items, note }, svg: null };
  }

  // Makes the sheet, ready to print; null when no run is stepped through.
  function make({ blanks = "changes", from = null, to = null } = {}) {
    const now = run();
    if (!now) return null;
    const count = now.trace.steps.length;
    const range = sheetRange(count, from, to);
    const model = sheetRows({
      table: now.table,
      trace: now.trace,
      view: now.view,
      from: range.from,
      to: range.to,
      blanks: blanks === "all" ? "all" : "changes",
    });
    const decoder = new TextDecoder();
    const input = now.chunks.map((chunk) => decoder.decode(chunk)).join("");
    const { chart, svg } = chartFor(now);
    sheet.innerHTML = sheetMarkup({
      program,
      edited: now.edited,
      input,
      source: now.table.source ?? [],
      model,
      state: now.trace.capped ? "capped" : now.trace.state,
      chart,
    });
    if (svg) sheet.querySelector(".sheet-chart-box").append(svg);
    document.documentElement.classList.add("printing-sheet");
    api.dispatchEvent(
      new CustomEvent("sheet-made", {
        detail: { from: model.from, to: model.to, count, blanks: model.blanks },
      }),
    );
    return model;
  }

  let printing = false;
  form.addEventListener("submit", (event) => {
    event.preventDefault();
    const now = run();
    if (!now) {
      dialog.close();
      return;
    }
    const range = sheetRange(now.trace.steps.length, fromField.value, toField.value);
    for (const field of [fromField, toField])
      field.setAttribute("aria-invalid", String(Boolean(range.error)));
    if (range.error) {
      error.textContent = range.error;
      fromField.focus();
      return;
    }
    const blanks = form.elements.namedItem("sheet-blanks").value;
    dialog.close();
    make({ blanks, from: range.from, to: range.to });
    printing = true;
    window.print();
  });
  addEventListener("afterprint", () => {
    if (!printing) return;
    printing = false;
    document.documentElement.classList.remove("printing-sheet");
    sheet.textContent = "";
    openButton.focus();
  });
  $("sheet-cancel").addEventListener("click", () => dialog.close());
  openButton.addEventListener("click", open);

  Object.assign(api, { open, make });
  return api;
}
