// Predict the output: what the learner predicted held against what the
// program wrote, line by line. DOM-free (the page's prediction.js shows it;
// Node's tests call it).
//
// The comparison is exact: a line matches only if every character does,
// blanks at its start and end included, and the output's last line end
// counts too (a program may end without one). A line that differs only in
// blanks (at its ends, or how many between its words) is marked so, for a
// note; it still differs.
//
// The lines are aligned as a diff aligns them (the longest run of lines in
// common, in order), so that one line left out or added does not make all
// the lines after it differ; between two lines in common, the program's and
// the prediction's other lines are paired in order ("differs"), and what is
// left over is "missing" (written, not predicted) or "extra" (predicted, not
// written).

/**
 * @typedef {{kind: "same"|"differs"|"missing"|"extra", expected: string|null,
 *   predicted: string|null, expectedLine: number|null, predictedLine: number|null,
 *   blanksOnly: boolean}} DiffRow
 * @typedef {{rows: DiffRow[], lines: number, matched: number, differs: number,
 *   missing: number, extra: number, endExpected: boolean, endPredicted: boolean,
 *   endDiffers: boolean, allMatch: boolean, summary: string}} OutputDiff
 */

/**
 * A text's lines, without their line ends, and whether its last line has
 * one. "" has no lines; "a\n" and "a" have one, with and without its end.
 * @param {string} text
 * @returns {{lines: string[], end: boolean}}
 */
export function splitLines(text) {
  if (text === "") return { lines: [], end: false };
  const lines = text.split("\n");
  const end = lines.at(-1) === "";
  if (end) lines.pop();
  return { lines, end };
}

const squeeze = (line) => line.replace(/[ \t]+/g, " ").trim();

// Pairs of indices (i in a, j in b) of a longest common run of equal
// lines, in order. Past MAX_CELLS, lines are paired only by position (a
// long output is compared as it stands, in bounded time).
const MAX_CELLS = 4_000_000;
function commonLines(a, b) {
  if (a.length * b.length > MAX_CELLS) {
    const pairs = [];
    for (let i = 0; i < Math.min(a.length, b.length); i++) if (a[i] === b[i]) pairs.push([i, i]);
    return pairs;
  }
  const width = b.length + 1;
  const best = new Uint32Array((a.length + 1) * width);
  for (let i = a.length - 1; i >= 0; i--) {
    for (let j = b.length - 1; j >= 0; j--) {
      best[i * width + j] =
        a[i] === b[j]
          ? best[(i + 1) * width + j + 1] + 1
          : Math.max(best[(i + 1) * width + j], best[i * width + j + 1]);
    }
  }
  const pairs = [];
  let i = 0;
  let j = 0;
  while (i < a.length && j < b.length) {
    if (a[i] === b[j]) {
      pairs.push([i++, j++]);
    } else if (best[(i + 1) * width + j] >= best[i * width + j + 1]) i++;
    else j++;
  }
  return pairs;
}

const plural = (n, one, many) => `${n} ${n === 1 ? one : many}`;

/**
 * The program's output (expected) and the learner's prediction, compared
 * line by line.
 * @param {string} expected  what the program wrote
 * @param {string} predicted  what the learner typed
 * @returns {OutputDiff}
 */
export function compareOutput(expected, predicted) {
  const want = splitLines(expected);
  const got = splitLines(predicted);
  const a = want.lines;
  const b = got.lines;
  /** @type {DiffRow[]} */
  const rows = [];
  const row = (kind, i, j) =>
    rows.push({
      kind,
      expected: i === null ? null : a[i],
      predicted: j === null ? null : b[j],
      expectedLine: i === null ? null : i + 1,
      predictedLine: j === null ? null : j + 1,
      blanksOnly: kind === "differs" && squeeze(a[i]) === squeeze(b[j]),
    });
  let i = 0;
  let j = 0;
  for (const [ci, cj] of [...commonLines(a, b), [a.length, b.length]]) {
    while (i < ci && j < cj) row("differs", i++, j++);
    while (i < ci) row("missing", i++, null);
    while (j < cj) row("extra", null, j++);
    if (ci < a.length) row("same", i++, j++);
  }
  const count = (kind) => rows.filter((r) => r.kind === kind).length;
  const matched = count("same");
  const differs = count("differs");
  const missing = count("missing");
  const extra = count("extra");
  const endDiffers = a.length > 0 && b.length > 0 && want.end !== got.end;
  const allMatch = matched === rows.length && !endDiffers;
  return {
    rows,
    lines: a.length,
    matched,
    differs,
    missing,
    extra,
    endExpected: want.end,
    endPredicted: got.end,
    endDiffers,
    allMatch,
    summary: summarise({
      lines: a.length,
      predictedLines: b.length,
      matched,
      differs,
      missing,
      extra,
      endDiffers,
      endExpected: want.end,
      blanks: rows.filter((r) => r.blanksOnly).length,
    }),
  };
}

// The result in a sentence or two, as the live region says it.
function summarise(d) {
  if (d.lines === 0 && d.predictedLines === 0)
    return "The program wrote nothing, as you predicted.";
  const parts = [];
  if (d.lines === 0) parts.push("The program wrote nothing");
  else if (d.matched === d.lines && d.differs + d.missing + d.extra === 0)
    parts.push(`All ${plural(d.lines, "line", "lines")} match`);
  else parts.push(`${d.matched} of ${plural(d.lines, "line", "lines")} match`);
  const wrong = [
    d.differs && `${plural(d.differs, "line differs", "lines differ")}`,
    d.missing && `${plural(d.missing, "line", "lines")} of the output not predicted`,
    d.extra && `${plural(d.extra, "line", "lines")} predicted that it does not write`,
  ].filter(Boolean);
  let text = parts[0];
  if (wrong.length) text += `: ${wrong.join(", ")}`;
  text += ".";
  if (d.blanks) text += ` ${plural(d.blanks, "line differs", "lines differ")} only in blanks.`;
  if (d.endDiffers)
    text += d.endExpected
      ? " The program ends its last line with a line end; your prediction does not (press Enter after it)."
      : " The program's last line has no line end; your prediction ends with one.";
  return text;
}
