// The trace-table worksheet's rows, blanks, range and HTML
// (page/core/worksheet.js), on a small run made by hand and stepped by the
// stepper's own stepView: a prompt that waits in the output buffer, a
// read, a loop that runs twice and ends, and the program's end.
import assert from "node:assert/strict";
import { test } from "node:test";
import { stepView } from "../../page/core/trace.js";
import {
  chartScale,
  rangeWords,
  SHEET_MAX,
  sheetMarkup,
  sheetRange,
  sheetRows,
} from "../../page/core/worksheet.js";

const encode = (text) => new TextEncoder().encode(text);
const edge = (from, to, label = "") => ({ from, to, label, element: `L_${from}_${to}_0` });
const table = {
  rows: [
    { line: 5, target: "start" },
    { line: 6, target: "read" },
    { line: 7, target: "cond" },
    { line: 8, target: "body" },
    { line: 10, target: "end" },
  ],
  source: [
    "// fixture",
    "#include <iostream>",
    "",
    "int main()",
    "{",
    '    int num; std::cout << "Num? "; std::cin >> num;',
    "    for (int i = 1; i <= num && i < 3; i++)",
    '        std::cout << i << "<" << std::endl;',
    "",
    "    return 0;",
    "}",
  ],
  locals: [
    { name: "num", kind: "signed", size: 4, scope: 1 },
    { name: "i", kind: "signed", size: 4, scope: 2 },
  ],
  chart: {
    nodes: {
      start: { label: "main" },
      read: { label: "read num" },
      cond: { label: "i <= num && i < 3", decision: true, loop: true, body: ["body"] },
      body: { label: "write i" },
      end: { label: "return 0" },
    },
    edges: [
      edge("start", "read"),
      edge("read", "cond"),
      edge("cond", "body", "yes"),
      edge("body", "cond"),
      edge("cond", "end", "no"),
    ],
  },
};
const step = (row, values, via, output, pending = "") => ({
  row,
  line: table.rows[row].line,
  values,
  via,
  output,
  input: 1,
  pending: encode(pending),
});
// The prompt waits in the buffer at step 2, and is written out by the read.
const trace = {
  state: "exited",
  status: 0,
  capped: false,
  output: encode("Num? 1<\n2<\n"),
  reads: [{ chunk: 0, at: 5 }],
  steps: [
    step(0, [null, undefined], ["start"], 0),
    step(1, [null, undefined], ["read"], 0, "Num? "),
    step(2, [5, 1], ["cond"], 5),
    step(3, [5, 1], ["body"], 5),
    step(3, [5, 2], ["cond", "body"], 8),
    step(4, [5, undefined], ["cond", "end"], 11),
    { end: true, row: -1, line: 0, values: [undefined, undefined], via: [], output: 11, input: 1 },
  ],
};
const chunks = [encode("5\n"), new Uint8Array()];
const view = (k) => stepView(table, trace, k, chunks, "$ fixture");
const rows = (blanks, from = 1, to = trace.steps.length) =>
  sheetRows({ table, trace, view, from, to, blanks });

test("a row per step: the line, the values, the output and the decision are the step's own", () => {
  const model = rows("changes");
  assert.deepEqual(model.columns, ["num", "i"]);
  assert.equal(model.cut, false);
  // [line, values (text, or null out of sight; * a blank), output, decision (* a blank)]
  const expected = [
    [5, ["?", null], "", ""],
    [6, ["?", null], "*Num? ", ""],
    [7, ["*5", "*1"], "", ""],
    [8, ["5", "1"], "", "*i <= num && i < 3 is true, so the loop's first pass begins"],
    [8, ["5", "*2"], "*1<\n", "*i <= num && i < 3 is true, so the loop runs again"],
    [10, ["5", null], "*2<\n", "*i <= num && i < 3 is false, so the loop of line 7 ends"],
    [null, [null, null], "", "The program has ended, with exit status 0."],
  ];
  const star = (cell) => (cell.blank ? "*" : "") + cell.text;
  assert.deepEqual(
    model.rows.map((row) => [
      row.line,
      row.values.map((value) => value && star(value)),
      star(row.output),
      star(row.decision),
    ]),
    expected,
  );
  assert.deepEqual(
    model.rows.map((row) => row.step),
    [1, 2, 3, 4, 5, 6, 7],
  );
  assert.equal(model.rows[6].end, true);
});

test("every value blank, but what is out of sight and the run's end", () => {
  const model = rows("all");
  for (const row of model.rows) {
    for (const value of row.values) if (value) assert.equal(value.blank, true);
    assert.equal(row.output.blank, true);
    assert.equal(row.decision.blank, !row.end);
  }
  assert.equal(model.rows[0].values[1], null);
});

test("the range: the first 60 steps by default, the learner's choice checked", () => {
  const cases = [
    [[172], { from: 1, to: 60, error: null }],
    [[37], { from: 1, to: 37, error: null }],
    [[172, "61", "120"], { from: 61, to: 120, error: null }],
    [[172, "100", ""], { from: 100, to: 159, error: null }],
    [[172, 90, 80], { from: 80, to: 90, error: null }],
    [[172, "0", "10"], { from: 1, to: 60, error: /whole numbers from 1 to 172/ }],
    [[172, "1", "173"], { from: 1, to: 60, error: /whole numbers/ }],
    [[172, "2.5", "10"], { from: 1, to: 60, error: /whole numbers/ }],
    [[172, "abc", "10"], { from: 1, to: 60, error: /whole numbers/ }],
    [[10000, "1", String(SHEET_MAX + 1)], { from: 1, to: 60, error: /at most 500 steps/ }],
    [[10000, "1", String(SHEET_MAX)], { from: 1, to: SHEET_MAX, error: null }],
  ];
  for (const [args, want] of cases) {
    const got = sheetRange(...args);
    const at = JSON.stringify(args);
    assert.equal(got.from, want.from, at);
    assert.equal(got.to, want.to, at);
    if (want.error) assert.match(got.error, want.error, at);
    else assert.equal(got.error, null, at);
  }
  // A cut sheet holds its range alone, and says so.
  const cut = rows("changes", 3, 5);
  assert.deepEqual(
    cut.rows.map((row) => row.step),
    [3, 4, 5],
  );
  assert.equal(cut.rows[0].values[0].changed, true, "a change is the step's, whatever the range");
  assert.equal(rangeWords(cut), "Steps 3 to 5 of 7");
  assert.equal(rangeWords(rows("all")), "All 7 steps");
  assert.equal(rangeWords({ from: 1, to: 60, count: 1172, cut: true }), "Steps 1 to 60 of 1,172");
});

test("a chart is shrunk to the page while its text stays 9 pt or more, else it is given in words", () => {
  const cases = [
    [{ width: 600, height: 500 }, 1], // compare_two's: at its natural size
    [{ width: 658, height: 1000 }, 907 / 1000], // tall: to the page's height, text 12.7 px
    [{ width: 1653, height: 867 }, null], // salary_tax's: 5.9 px text at the page's width
    [{ width: 806, height: 1145 }, null], // grade_points's: 11.1 px at the page's height
    [{ width: 0, height: 10 }, null],
  ];
  for (const [size, want] of cases) {
    const got = chartScale(size);
    if (want === null) assert.equal(got, null, JSON.stringify(size));
    else assert.ok(Math.abs(got - want) < 0.001, `${JSON.stringify(size)}: ${got}`);
  }
});

test("the sheet's HTML: the code numbered, blanks empty, and the key, on a page of its own, with every value", () => {
  const model = rows("changes");
  const html = sheetMarkup({
    program: "fixture",
    edited: false,
    input: "5\n",
    source: table.source,
    model,
    state: trace.state,
    chart: { kind: "words", words: ["<code>main</code>, then go to 2."] },
  });
  const [sheet, key] = html.split('<div class="sheet-key">');
  assert.ok(key, "the key comes after the sheet, in a part of its own");
  const cells = (part, kind) => part.match(new RegExp(`<td class="${kind}[^"]*">`, "g")) ?? [];
  const blanks = model.rows.reduce(
    (n, row) =>
      n +
      row.values.filter((value) => value?.blank).length +
      Number(row.output.blank) +
      Number(row.decision.blank),
    0,
  );
  assert.equal(blanks, 9);
  assert.equal(cells(sheet, "sheet-fill").length, blanks, "each blank is an empty cell");
  assert.equal(cells(key, "sheet-fill").length, 0, "the key leaves nothing blank");
  assert.equal(cells(key, "sheet-answer").length, blanks, "the key marks the sheet's blanks");
  for (const answer of [
    "<code>5</code>",
    "<code>2</code>",
    "<code>1&lt;↵\n</code>",
    "loop runs again",
  ])
    assert.ok(key.includes(answer), answer);
  assert.equal((sheet.match(/<tr>|<tr class/g) ?? []).length, 1 + 7, "a head row and a row a step");
  // The code, numbered, its text escaped; the input shown with its line end.
  assert.match(
    sheet,
    /<span class="sheet-ln">8<\/span><code> {8}std::cout &lt;&lt; i &lt;&lt; &quot;&lt;&quot;/,
  );
  assert.match(sheet, /Input typed: <code>5↵\n<\/code>/);
  assert.match(sheet, /All 7 steps/);
  assert.match(
    sheet,
    /<ol class="sheet-chart-words">\n<li><code>main<\/code>, then go to 2\.<\/li>/,
  );

  const cut = sheetMarkup({
    program: "fixture",
    edited: true,
    input: "",
    source: table.source,
    model: rows("all", 2, 4),
    state: "waiting",
    chart: { kind: "drawn", note: "The chart drawn from your edit's code." },
  });
  assert.match(
    cut,
    /Steps 2 to 4 of 7 \(the rest of the run is left out\)\. The run waits for input at its last step, step 7\./,
  );
  assert.match(cut, /your edit of <code>fixture<\/code>/);
  assert.match(cut, /Input typed: none/);
  assert.match(cut, /<div class="sheet-chart-box"><\/div>/);
});

test("where the program has functions of its own, a column says which each step is in, and a function's variables are named by it", () => {
  const table = {
    functions: [{ name: "main" }, { name: "square" }],
    locals: [
      { fn: 0, name: "n" },
      { fn: 1, name: "x" },
    ],
  };
  const shown = [
    {
      fn: 0,
      line: 5,
      frames: [{ name: "main" }],
      locals: [{ name: "n", value: "3", changed: false }],
    },
    {
      fn: 1,
      line: 2,
      frames: [{ name: "square" }, { name: "main" }],
      locals: [{ name: "x", value: "3", changed: false }],
    },
    {
      fn: 0,
      line: 6,
      frames: [{ name: "main" }],
      locals: [{ name: "n", value: "9", changed: true }],
    },
  ].map((view) => ({ decision: null, text: "", ...view }));
  const trace = { steps: shown.map(() => ({ output: 0 })), output: new Uint8Array() };
  const model = sheetRows({
    table,
    trace,
    view: (k) => shown[k],
    from: 1,
    to: 3,
    blanks: "changes",
  });
  assert.deepEqual(model.columns, ["n", "square: x"]);
  assert.deepEqual(
    model.rows.map((row) => [row.frame, row.values.map((v) => v?.text ?? null)]),
    [
      ["main", ["3", null]],
      ["square", [null, "3"]],
      ["main", ["9", null]],
    ],
  );
  assert.match(
    sheetMarkup({
      program: "p",
      edited: true,
      input: "",
      source: [],
      model,
      chart: { kind: "none" },
    }),
    /<th scope="col" class="sheet-col-frame">Function<\/th>/,
  );
});
