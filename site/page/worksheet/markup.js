// The worksheet's HTML, written at build time (site/build/pages.mjs);
// DOM-free. "Print a trace table" in the stepper's head (given to
// stepperMarkup as its head, after Copy link) opens a dialog where the
// learner chooses the blanks and the steps; the sheet itself is made into
// its section (worksheet.js) only to be printed, and shows only in print.

/** The button in the stepper's head. @type {string} */
export const worksheetButtonMarkup =
  '<button type="button" id="sheet-open" class="sheet-open" aria-haspopup="dialog">Print a trace table</button>\n';

/**
 * The dialog of the sheet's choices, and the section the sheet is printed from.
 * @returns {string}
 */
export function worksheetMarkup() {
  const blank = (value, label, hint, checked) =>
    `<label class="sheet-choice"><input type="radio" name="sheet-blanks" value="${value}"${checked ? " checked" : ""} aria-describedby="sheet-blanks-${value}-hint"> ${label}</label>\n` +
    `<span class="sheet-choice-hint" id="sheet-blanks-${value}-hint">${hint}</span>\n`;
  return `<dialog id="sheet-dialog" class="sheet-dialog" aria-labelledby="sheet-dialog-title" aria-describedby="sheet-dialog-about">
<form id="sheet-form" class="sheet-form" novalidate>
<h2 id="sheet-dialog-title">Print a trace table</h2>
<p id="sheet-dialog-about">A worksheet of this run: its code and chart, and a table with a row per step to fill in, then an answer key on a page of its own. It prints on A4 or Letter.</p>
<fieldset>
<legend>Blanks to fill</legend>
${blank("changes", "Only decisions and changes", "the values that each step changes, what it writes, and which way each decision goes", true)}${blank("all", "Every value", "each variable, the output and the decision at every step", false)}</fieldset>
<fieldset>
<legend>Steps</legend>
<p class="sheet-range">
<label for="sheet-from">From step</label> <input type="number" id="sheet-from" name="from" min="1" step="1" inputmode="numeric" required aria-describedby="sheet-count">
<label for="sheet-to">to step</label> <input type="number" id="sheet-to" name="to" min="1" step="1" inputmode="numeric" required aria-describedby="sheet-count">
</p>
<p id="sheet-count" class="sheet-count"></p>
</fieldset>
<p id="sheet-error" class="sheet-error" role="alert"></p>
<div class="sheet-actions">
<button type="submit" id="sheet-print" class="sheet-print">Print</button>
<button type="button" id="sheet-cancel">Cancel</button>
</div>
</form>
</dialog>
<section id="sheet" class="sheet" aria-label="Trace table worksheet"></section>
`;
}
