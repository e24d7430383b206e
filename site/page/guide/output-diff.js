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
// the lines after it differ; between two lines in common, as many of the
// program's and the prediction's other lines as can be are paired, in
// order, each with the one most like it ("differs": a line that differs
// only in blanks is paired with its own, not with the line before it), and
// what is left over is "missing" (written, not predicted) or "extra"
// (predicted, not written). A prediction that leaves out the prompt line
// has that line missing, and the rest matched against their own lines.

/**
 * @typedef {{kind: "same"|"differs"|"missing"|"extra", expected: string|null,
 *   predicted: string|null, expectedLine: number|null, predictedLine: number|null,
 *   blanksOnly: boolean, blanks: string[]}} DiffRow  blanks: for a line that
 *   differs only in blanks, how, in words ("a blank at the end of line 2
 *   that you left out")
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

// How alike two lines are, from 0 to 1: 1 if they differ only in blanks,
// else the share of their words in common.
function likeness(x, y) {
  if (squeeze(x) === squeeze(y)) return 1;
  const words = (line) => squeeze(line).toLowerCase().split(" ").filter(Boolean);
  const left = words(x);
  const right = words(y);
  if (!left.length || !right.length) return 0;
  const counts = new Map();
  for (const word of left) counts.set(word, (counts.get(word) ?? 0) + 1);
  let common = 0;
  for (const word of right) {
    if (counts.get(word) > 0) {
      common++;
      counts.set(word, counts.get(word) - 1);
    }
  }
  return (2 * common) / (left.length + right.length);
}

// Pairs, in order, of the lines between two lines in common (a[i0..i1),
// b[j0..j1)): as many as can be, and of those the most alike. Past
// MAX_CELLS, paired by position.
function gapPairs(a, i0, i1, b, j0, j1) {
  const n = i1 - i0;
  const m = j1 - j0;
  const pairs = [];
  if (n * m > MAX_CELLS || n === 0 || m === 0) {
    for (let k = 0; k < Math.min(n, m); k++) pairs.push([i0 + k, j0 + k]);
    return pairs;
  }
  // A pair scores 1 and its likeness, so that more pairs always win.
  const width = m + 1;
  const best = new Float64Array((n + 1) * width);
  const score = (i, j) => 1 + likeness(a[i0 + i], b[j0 + j]);
  for (let i = n - 1; i >= 0; i--) {
    for (let j = m - 1; j >= 0; j--) {
      best[i * width + j] = Math.max(
        score(i, j) + best[(i + 1) * width + j + 1],
        best[(i + 1) * width + j],
        best[i * width + j + 1],
      );
    }
  }
  let i = 0;
  let j = 0;
  while (i < n && j < m) {
    if (best[i * width + j] === score(i, j) + best[(i + 1) * width + j + 1]) {
      pairs.push([i0 + i++, j0 + j++]);
    } else if (best[i * width + j] === best[(i + 1) * width + j]) i++;
    else j++;
  }
  return pairs;
}

// How two lines that differ only in blanks differ, in words, for the
// program's line `line`.
function blankWords(expected, predicted, line) {
  const edge = (text, pattern) => pattern.exec(text)[0].length;
  const said = [];
  for (const [where, pattern] of [
    ["start", /^[ \t]*/],
    ["end", /[ \t]*$/],
  ]) {
    const more = edge(expected, pattern) - edge(predicted, pattern);
    const blanks = plural(Math.abs(more), "blank", "blanks").replace(/^1 /, "a ");
    if (more > 0) said.push(`${blanks} at the ${where} of line ${line} that you left out`);
    if (more < 0)
      said.push(`${blanks} at the ${where} of line ${line} that the program does not write`);
  }
  const inner = (text) => text.trim().match(/[ \t]+/g) ?? [];
  if (inner(expected).join("|") !== inner(predicted).join("|"))
    said.push(`other blanks between the words of line ${line} than the program writes`);
  if (!said.length) said.push(`other blanks on line ${line}`); // tabs for blanks
  return said;
}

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
  const row = (kind, i, j) => {
    const blanksOnly = kind === "differs" && squeeze(a[i]) === squeeze(b[j]);
    rows.push({
      kind,
      expected: i === null ? null : a[i],
      predicted: j === null ? null : b[j],
      expectedLine: i === null ? null : i + 1,
      predictedLine: j === null ? null : j + 1,
      blanksOnly,
      blanks: blanksOnly ? blankWords(a[i], b[j], i + 1) : [],
    });
  };
  let i = 0;
  let j = 0;
  for (const [ci, cj] of [...commonLines(a, b), [a.length, b.length]]) {
    for (const [pi, pj] of [...gapPairs(a, i, ci, b, j, cj), [ci, cj]]) {
      while (i < pi) row("missing", i++, null);
      while (j < pj) row("extra", null, j++);
      if (pi < ci) row("differs", i++, j++);
    }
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
      blanks: rows.flatMap((r) => r.blanks),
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
  if (d.blanks.length) {
    const [last, ...others] = d.blanks.slice().reverse();
    const list = others.length ? `${others.reverse().join(", ")} and ${last}` : last;
    text += ` Only blanks differ: ${list}.`;
  }
  if (d.endDiffers)
    text += d.endExpected
      ? " The program ends its last line with a line end; your prediction does not (press Enter after it)."
      : " The program's last line has no line end; your prediction ends with one.";
  return text;
}
