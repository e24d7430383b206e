// What a step shows (stepView, page/core/trace.js), on a small table and
// trace made by hand: a read, then a loop that runs twice and ends. Each
// step's words, its variables (changed or not, in scope or not, floats in
// their shortest form), the chart's edge just taken, and the terminal as it
// stood; then the words of loops' passes and of jumps on small charts, the
// run's end, and what a screen reader hears of a step.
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
  source: [
    "// fixture",
    "#include <iostream>",
    "",
    "int main()",
    "{",
    '    int num; std::cout << "Num? "; std::cin >> num; // a comment that makes the line long',
    "    for (int i = 1; i <= 3; i++)",
    "        std::cout << i << std::endl;",
    "",
    "    return 0;",
    "}",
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
      text: "Step 6 of 6, line 10: num = 3, x = -0. i <= 3 is false, so the loop of line 7 ends.",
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
  assert.deepEqual(view.ran, [{ line: 6, from: 5, to: 16 }]);
  assert.equal(view.target, "cond");
  assert.deepEqual(stepView(table, trace, 0, chunks, command).ran, []);
});

test("what just ran: every part of a line that ran since the step before", () => {
  // times_table's for header (line 12) and power_steps' line 6, their rows
  // and places as the site's build links them to the chart.
  const part = (line, from, to) => ({ line, from, to });
  const rows = [
    { line: 12, column: 12, place: part(12, 10, 14) }, // 0: i = 1
    { line: 12, column: 19, place: part(12, 17, 23) }, // 1: i <= 10
    { line: 15, column: 11, place: null }, // 2: the body
    { line: 12, column: 27, place: part(12, 26, 28) }, // 3: i++
    { line: 6, column: 9, place: part(6, 9, 13) }, // 4: n = 0
    { line: 6, column: 16, place: part(6, 16, 31) }, // 5: cnt = 0
    { line: 6, column: 25, place: part(6, 16, 31) }, // 6: mul = 1
    { line: 8, column: 5, place: null }, // 7: the prompt
    { line: 9, column: 5, place: null }, // 8: a row of line 9
    { line: 9, column: 14, place: null }, // 9: another of line 9
    { line: 12, column: 1, place: part(12, null, null) }, // 10: all of line 12
    { line: 12, column: 5, place: null }, // 11: the for's own jump, at its keyword
  ];
  const small = { ...table, rows, locals: [] };
  const cases = [
    ["the for's start and its test", [0], [0, 1], [part(12, 10, 14), part(12, 17, 23)]],
    ["its step and its test", [3], [3, 1], [part(12, 17, 23), part(12, 26, 28)]],
    ["power_steps' line 6: all three", [4], [4, 5, 6], [part(6, 9, 13), part(6, 16, 31)]],
    ["a line without parts, once", [7], [8, 9], [part(9, null, null)]],
    [
      "a whole line takes in its parts",
      [2],
      [2, 1, 10],
      [part(12, null, null), part(15, null, null)],
    ],
    ["the for's own jump marks nothing", [0], [0, 11, 1], [part(12, 10, 14), part(12, 17, 23)]],
  ];
  for (const [what, first, ran, expected] of cases) {
    const steps = [
      { row: first[0], line: rows[first[0]].line, values: [], via: [], output: 0, ran: [] },
      { row: 7, line: 8, values: [], via: [], output: 0, ran },
    ];
    const view = stepView(small, { ...trace, steps }, 1, chunks, command);
    assert.deepEqual(view.ran, expected, what);
  }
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

test("a capped trace says so at its last step; a waiting one, or one Ctrl-C stopped, too, with the input typed after the read", () => {
  const capped = { ...trace, capped: true };
  assert.equal(
    stepView(table, capped, 5, chunks, command).text,
    "Step 6 of 6, line 10: num = 3, x = -0. i <= 3 is false, so the loop of line 7 ends. The trace stops here, at 6 steps.",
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
  assert.equal(
    stepView(table, waiting, 1, typed, command).text,
    "Step 2 of 2, line 6: num = ?, x = ?. The run waits here for input.",
  );
  assert.equal(
    stepView(table, { ...waiting, stopped: true }, 1, typed, command).text,
    "Step 2 of 2, line 6: num = ?, x = ?. Ctrl-C stopped the run here, as it waited for input (exit status 130).",
  );
  assert.equal(
    stepView(table, waiting, 0, typed, command).text,
    "Step 1 of 2, line 5: num = ?, x = ?",
  );
});

test("a run that exited ends with a step that says so, with its exit status", () => {
  const end = { row: -1, line: 0, end: true, values: [undefined, undefined, undefined], via: [] };
  const ended = {
    ...trace,
    status: 3,
    steps: [...trace.steps, { ...end, output: output.length, input: 1 }],
  };
  const view = stepView(table, ended, 6, chunks, command);
  assert.equal(view.text, "Step 7 of 7: the program has ended, with exit status 3.");
  assert.equal(view.said, "Step 7 of 7: the program has ended, with exit status 3.");
  assert.equal(view.place, null);
  assert.deepEqual(view.ran, [{ line: 10, from: null, to: null }]);
  assert.deepEqual(view.locals, []);
  assert.equal(view.screen, `${command}\nNum? 3\n1\n2\n`);
  // The step before it is as it was.
  assert.equal(
    stepView(table, ended, 5, chunks, command).text.split(". ")[0],
    "Step 6 of 7, line 10: num = 3, x = -0",
  );
});

// A chart of its own, its rows one a target (lines: each target's line),
// and a trace through it that passes vias, a step each.
function mini(nodes, edges, lines, vias) {
  const ids = Object.keys(lines);
  const rows = ids.map((id) => ({ line: lines[id], target: id }));
  const chartNodes = Object.fromEntries(
    Object.entries(nodes).map(([id, node]) => [id, { decision: false, loop: false, ...node }]),
  );
  return {
    table: { rows, locals: [], chart: { nodes: chartNodes, edges } },
    trace: {
      state: "exited",
      capped: false,
      output: new Uint8Array(),
      reads: [],
      steps: vias.map((via) => ({
        row: ids.indexOf(via.at(-1)),
        line: lines[via.at(-1)],
        values: [],
        via,
        output: 0,
        input: 0,
      })),
    },
  };
}

test("a loop's passes, and the jumps out of a loop, a case or a pass, in words", () => {
  const loop = (body) => ({ label: "j >= 0", decision: true, loop: true, body });
  const write = (what) => ({ label: `write ${what}` });
  const cases = [
    {
      name: "a loop whose test is a step of its own runs again, not for the first time",
      nodes: {
        init: { label: "j = 2" },
        test: loop(["body", "step"]),
        body: write("j"),
        step: { label: "j--" },
        done: write("done"),
      },
      edges: [
        edge("init", "test"),
        edge("test", "body", "yes"),
        edge("body", "step"),
        edge("step", "test"),
        edge("test", "done", "no"),
      ],
      lines: { init: 3, test: 4, body: 5, step: 6, done: 8 },
      vias: [
        ["init"],
        ["test"],
        ["body"],
        ["step"],
        ["test"],
        ["body"],
        ["step"],
        ["test"],
        ["done"],
      ],
      said: {
        2: "j >= 0 is true, so the loop's first pass begins",
        5: "j >= 0 is true, so the loop runs again",
        8: "j >= 0 is false, so the loop of line 4 ends",
      },
    },
    {
      name: "break ends the loop it is in",
      nodes: {
        test: loop(["equal", "step"]),
        equal: { label: "i == j", decision: true },
        hit: write("equal"),
        step: { label: "j--" },
        after: write("after"),
      },
      edges: [
        edge("test", "equal", "yes"),
        edge("test", "after", "no"),
        edge("equal", "hit", "yes"),
        edge("equal", "step", "no"),
        edge("step", "test"),
        edge("hit", "after", "break"),
      ],
      lines: { test: 4, equal: 5, hit: 6, "hit->after": 7, step: 4, after: 9 },
      vias: [["test"], ["equal"], ["hit"], ["hit->after"], ["after"]],
      said: { 3: null, 4: "break: the loop of line 4 ends, so next: write after" },
    },
    {
      name: "break in a switch ends the switch, in a loop or not",
      nodes: {
        select: { label: "switch (i)", decision: true },
        one: write("one"),
        done: { label: "return 0" },
      },
      edges: [edge("select", "one", "case 1"), edge("one", "done", "break")],
      lines: { select: 3, one: 4, "one->done": 5, done: 7 },
      vias: [["select"], ["one"], ["one->done"], ["done"]],
      said: { 1: "i is 1, so it goes to case 1", 3: "break: the switch ends, so next: return 0" },
    },
    {
      name: "continue skips the rest of the pass of the innermost loop",
      nodes: {
        outer: { ...loop(["test", "hit", "step", "bump"]), label: "i <= 2" },
        test: loop(["hit", "step"]),
        hit: write("equal"),
        step: { label: "j--" },
        bump: { label: "i++" },
      },
      edges: [
        edge("outer", "test", "yes"),
        edge("test", "hit", "yes"),
        edge("test", "bump", "no"),
        edge("hit", "step", "continue"),
        edge("step", "test"),
        edge("bump", "outer"),
      ],
      lines: { outer: 3, test: 4, hit: 5, "hit->step": 6, step: 4, bump: 3 },
      vias: [["outer"], ["test"], ["hit"], ["hit->step"], ["step"]],
      said: { 4: "continue: the rest of this pass of the loop of line 4 is skipped, so next: j--" },
    },
    {
      name: "a case without break falls through into the next",
      nodes: {
        select: { label: "switch (i)", decision: true },
        one: write("one"),
        two: write("two"),
      },
      edges: [
        edge("select", "one", "case 1"),
        edge("select", "two", "default"),
        edge("one", "two", "[[fallthrough]]"),
      ],
      lines: { select: 3, one: 4, two: 6 },
      vias: [["select"], ["one"], ["two"]],
      said: { 2: "No break, so it falls through into default: next, write two" },
    },
    {
      name: "goto out of a loop ends it",
      nodes: {
        test: { ...loop(["five", "step"]), label: "i <= 10" },
        five: { label: "i == 5", decision: true },
        step: { label: "i++" },
        stop: { label: "stop: write end" },
      },
      edges: [
        edge("test", "five", "yes"),
        edge("test", "stop", "no"),
        edge("five", "stop", "yes: goto stop"),
        edge("five", "step", "no"),
        edge("step", "test"),
      ],
      lines: { test: 9, five: 10, "five->stop": 11, step: 9, stop: 14 },
      vias: [["test"], ["five"], ["five->stop"], ["stop"]],
      said: {
        2: "i == 5 is true, so goto stop: next, stop: write end",
        3: "goto stop: the loop of line 9 ends, so next: stop: write end",
      },
    },
  ];
  for (const { name, nodes, edges, lines, vias, said } of cases) {
    const { table: t, trace: run } = mini(nodes, edges, lines, vias);
    for (const [k, words] of Object.entries(said)) {
      const view = stepView(t, run, Number(k), [], "");
      assert.equal(view.decision, words, `${name}: step ${Number(k) + 1}`);
      if (words) assert.ok(view.text.endsWith(`. ${words}.`), `${name}: step ${Number(k) + 1}`);
    }
  }
});

test("what a screen reader hears of a step: its line and code, the decision, what changed, what it wrote", () => {
  const said = (k, run = trace) => stepView(table, run, k, chunks, command).said;
  assert.equal(said(0), 'Step 1 of 6, line 5, "{": num = no value yet, x = no value yet.');
  // The code and the output quoted are cut at 60 characters.
  assert.equal(
    said(1),
    'Step 2 of 6, line 6, "int num; std::cout << "Num? "; std::cin >> num; // a comment…": num = no value yet, x = no value yet; wrote "Num?".',
  );
  assert.equal(
    said(2),
    'Step 3 of 6, line 7, "for (int i = 1; i <= 3; i++)": num = 3 (changed), x = 0.1 (changed), i = 1 (changed).',
  );
  assert.equal(
    said(4),
    'Step 5 of 6, line 8, "std::cout << i << std::endl;": i <= 3 is true, so the loop runs again; num = 3, x = -0 (changed), i = 2 (changed); wrote "1".',
  );
  const long = {
    ...trace,
    output: new TextEncoder().encode(`Num? ${"7".repeat(70)}\n`),
    steps: trace.steps.map((step, k) => (k === 4 ? { ...step, output: 76 } : step)),
  };
  assert.equal(
    said(4, long),
    `Step 5 of 6, line 8, "std::cout << i << std::endl;": i <= 3 is true, so the loop runs again; num = 3, x = -0 (changed), i = 2 (changed); wrote "${"7".repeat(60)}…".`,
  );
  // Text that waits in the output buffer is told apart from the terminal's.
  const pending = new TextEncoder().encode("Sum: ");
  const buffered = {
    ...trace,
    steps: trace.steps.map((step, k) => (k === 3 ? { ...step, pending } : step)),
  };
  const view = stepView(table, buffered, 3, chunks, command);
  assert.equal(view.pending, "Sum: ");
  assert.equal(view.screen, `${command}\nNum? 3\n`);
  assert.match(
    view.said,
    /; num = 3, x = 0\.1, i = 1; not yet written, in the output buffer: "Sum:"\.$/,
  );
  assert.equal(stepView(table, buffered, 4, chunks, command).pending, "");
  const capped = { ...trace, capped: true };
  assert.match(
    said(5, capped),
    /so the loop of line 7 ends; num = 3, x = -0; wrote "2"\. The trace stops here, at 6 steps\.$/,
  );
});

test("step over and step out, as gdb's next and finish, over the steps' frames", async () => {
  const { stepOver, stepOut } = await import("../../page/core/trace.js");
  // main (frame 0) calls fact (1), which calls fact (2), which returns; then main ends.
  const frames = [0, 0, 1, 1, 2, 2, 1, 0, 0, -1];
  const depths = [1, 1, 2, 2, 3, 3, 2, 1, 1, 0];
  const trace = { steps: frames.map((frame, i) => ({ frame, depth: depths[i] })) };
  const table = [
    // [from, over, out]
    [0, 1, 9],
    [1, 7, 9],
    [2, 3, 7],
    [3, 6, 7],
    [4, 5, 6],
    [5, 6, 6],
    [6, 7, 7],
    [8, 9, 9],
  ];
  for (const [from, over, out] of table) {
    assert.equal(stepOver(trace, from), over, `over from ${from}`);
    assert.equal(stepOut(trace, from), out, `out from ${from}`);
  }
});
