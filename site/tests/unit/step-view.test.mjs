// What a step shows (stepView, page/core/trace.js), on a small table and
// trace made by hand: a read, then a loop that runs twice and ends. Each
// step's words, its variables (changed or not, in scope or not, floats in
// their shortest form), the chart's edge just taken, and the terminal as it
// stood.
import assert from "node:assert/strict";
import { test } from "node:test";
import { stepView } from "../../page/core/trace.js";

const edge = (from, to, label = "") => ({ from, to, label, element: `L_${from}_${to}_0` });
const table = {
  rows: [
    { line: 5, target: "start" },
    { line: 6, target: "read", place: { line: 6, from: 5, to: 16 } },
    { line: 7, target: "cond" },
    { line: 8, target: "body" },
    { line: 10, target: "end" },
  ],
  locals: [
    { name: "num", kind: "signed", size: 4, scope: 1 },
    { name: "x", kind: "float", size: 4, scope: 1 },
    { name: "i", kind: "signed", size: 4, scope: 2 },
  ],
  chart: {
    nodes: {
      start: { label: "main" },
      read: { label: "read num" },
      cond: { label: "i <= 3", decision: true, loop: true, body: ["body"] },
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
const tenth = Math.fround(0.1);
const step = (row, values, via, output, input) => ({
  row,
  line: table.rows[row].line,
  values,
  via,
  output,
  input,
});
const output = new TextEncoder().encode("Num? 1\n2\n");
const trace = {
  state: "exited",
  capped: false,
  output,
  reads: [{ chunk: 0, at: 5 }],
  steps: [
    step(0, [null, null, undefined], ["start"], 0, 0),
    step(1, [null, null, undefined], ["read"], 5, 0),
    step(2, [3, tenth, 1], ["cond"], 5, 1),
    step(3, [3, tenth, 1], ["body"], 5, 1),
    step(3, [3, -0, 2], ["cond", "body"], 7, 1),
    step(4, [3, -0, undefined], ["cond", "end"], 9, 1),
  ],
};
const chunks = [new TextEncoder().encode("3\n"), new Uint8Array()];
const command = "$ build/default/bin/fixture";

test("each step's words, variables, chart and screen", () => {
  const cases = [
    {
      k: 0,
      text: "Step 1 of 6, line 5: num = ?, x = ?",
      locals: [
        ["num", "?", false],
        ["x", "?", false],
      ],
      edge: null,
      screen: `${command}\n`,
    },
    {
      k: 1,
      text: "Step 2 of 6, line 6: num = ?, x = ?",
      edge: "L_start_read_0",
      screen: `${command}\nNum? `,
    },
    {
      k: 2,
      text: "Step 3 of 6, line 7: num = 3, x = 0.1, i = 1",
      locals: [
        ["num", "3", true],
        ["x", "0.1", true],
        ["i", "1", true],
      ],
      edge: "L_read_cond_0",
      screen: `${command}\nNum? 3\n`,
    },
    {
      k: 3,
      text: "Step 4 of 6, line 8: num = 3, x = 0.1, i = 1. i <= 3 is true, so the loop's first pass begins.",
      edge: "L_cond_body_0",
    },
    {
      k: 4,
      text: "Step 5 of 6, line 8: num = 3, x = -0, i = 2. i <= 3 is true, so the loop runs again.",
      locals: [
        ["num", "3", false],
        ["x", "-0", true],
        ["i", "2", true],
      ],
      screen: `${command}\nNum? 3\n1\n`,
    },
    {
      k: 5,
      text: "Step 6 of 6, line 10: num = 3, x = -0. i <= 3 is false, so the loop ends.",
      edge: "L_cond_end_0",
      screen: `${command}\nNum? 3\n1\n2\n`,
    },
  ];
  for (const { k, text, locals, edge, screen } of cases) {
    const view = stepView(table, trace, k, chunks, command);
    assert.equal(view.text, text, `step ${k}`);
    if (locals)
      assert.deepEqual(
        view.locals.map(({ name, value, changed }) => [name, value, changed]),
        locals,
        `step ${k}`,
      );
    if (edge !== undefined) assert.equal(view.edge?.element ?? null, edge, `step ${k}`);
    if (screen !== undefined) assert.equal(view.screen, screen, `step ${k}`);
  }
});

test("the code's place: a row's columns where it has them, the line where not", () => {
  const view = stepView(table, trace, 2, chunks, command);
  assert.deepEqual(view.place, { line: 7, from: null, to: null });
  assert.deepEqual(view.ran, { line: 6, from: 5, to: 16 });
  assert.equal(view.target, "cond");
  assert.equal(stepView(table, trace, 0, chunks, command).ran, null);
});

test("floats in their shortest form, and the values that are not numbers", () => {
  const cases = [
    [tenth, "0.1"],
    [Math.fround(1 / 3), "0.33333334"],
    [0.5, "0.5"],
    [-0, "-0"],
    [Number.NaN, "nan"],
    [Number.POSITIVE_INFINITY, "inf"],
    [Number.NEGATIVE_INFINITY, "-inf"],
  ];
  for (const [value, shown] of cases) {
    const one = { ...trace, steps: [step(2, [1, value, 1], ["cond"], 5, 1)] };
    assert.equal(stepView(table, one, 0, chunks, "").locals[1].value, shown, String(value));
  }
  // An 8-byte integer comes as a string, and is shown as it is.
  const wide = { ...table, locals: [{ name: "n", kind: "signed", size: 8, scope: 1 }] };
  const big = { ...trace, steps: [step(2, ["-9223372036854775808"], ["cond"], 5, 1)] };
  assert.equal(stepView(wide, big, 0, chunks, "").locals[0].value, "-9223372036854775808");
});

test("a capped trace says so at its last step; a waiting one shows the input typed after the read", () => {
  const capped = { ...trace, capped: true };
  assert.equal(
    stepView(table, capped, 5, chunks, command).text,
    "Step 6 of 6, line 10: num = 3, x = -0. i <= 3 is false, so the loop ends. The trace stops here, at 6 steps.",
  );
  assert.equal(
    stepView(table, capped, 0, chunks, command).text,
    "Step 1 of 6, line 5: num = ?, x = ?",
  );
  const early = { ...capped, steps: trace.steps.slice(0, 3) };
  assert.equal(
    stepView(table, early, 2, chunks, command).text,
    "Step 3 of 3, line 7: num = 3, x = 0.1, i = 1. The trace stops here, at 3 steps.",
  );
  // A run that waits at its read: its last step stands at the read, with
  // all that was typed.
  const waiting = {
    ...trace,
    state: "waiting",
    output: output.subarray(0, 5),
    reads: [],
    steps: trace.steps.slice(0, 2),
  };
  const typed = [new TextEncoder().encode("4")];
  assert.equal(stepView(table, waiting, 1, typed, command).screen, `${command}\nNum? 4`);
  assert.equal(stepView(table, waiting, 0, typed, command).screen, `${command}\n`);
});
