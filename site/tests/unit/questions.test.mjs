// Predict, then check (page/core/questions.js): the questions that going
// forward to a step asks, made from stepView's views of a small run made by
// hand (a read, then a loop that runs twice and ends, and a switch), and
// how answers are checked and scores compared. That the answers are the
// steps' own on the real programs is questions.test.mjs's.
import assert from "node:assert/strict";
import { test } from "node:test";
import {
  answerWords,
  isBetter,
  isRight,
  questionsFor,
  scoreWords,
} from "../../page/core/questions.js";
import { stepView } from "../../page/core/trace.js";

const edge = (from, to, label = "") => ({ from, to, label, element: `L_${from}_${to}_0` });
const table = {
  rows: [
    { line: 5, target: "start" },
    { line: 6, target: "read" },
    { line: 7, target: "cond" },
    { line: 8, target: "body" },
    { line: 10, target: "pick" },
    { line: 11, target: "one" },
    { line: 13, target: "end" },
  ],
  source: [],
  locals: [
    { name: "num", kind: "signed", size: 4, scope: 1 },
    { name: "i", kind: "signed", size: 4, scope: 2 },
  ],
  chart: {
    nodes: {
      start: { label: "main" },
      read: { label: "read num" },
      cond: { label: "i <= num", decision: true, loop: true, body: ["body"] },
      body: { label: "write i" },
      pick: { label: "switch (num)", decision: true },
      one: { label: 'write "one"' },
      other: { label: 'write "other"' },
      end: { label: "return 0" },
    },
    edges: [
      edge("start", "read"),
      edge("read", "cond"),
      edge("cond", "body", "yes"),
      edge("body", "cond"),
      edge("cond", "pick", "no"),
      edge("pick", "one", "case 1"),
      edge("pick", "other", "default"),
      edge("one", "end"),
      edge("other", "end"),
    ],
  },
};
const encoder = new TextEncoder();
const output = encoder.encode("Num? 1\none\n");
const step = (row, values, via, written) => ({
  row,
  line: table.rows[row].line,
  values,
  via,
  output: written,
  input: 1,
});
const trace = {
  state: "exited",
  output,
  reads: [{ chunk: 0, at: 5 }],
  steps: [
    step(0, [null, undefined], ["start"], 0),
    step(1, [null, undefined], ["read"], 0),
    step(2, [1, undefined], ["cond"], 5), // the prompt written at the read; num read
    step(3, [1, 1], ["cond", "body"], 5), // i = 1, the first pass
    step(4, [1, undefined], ["cond", "pick"], 7), // i++: 2, the loop ends (i out of sight)
    step(5, [1, undefined], ["pick", "one"], 7),
    step(6, [1, undefined], ["end"], 11),
  ],
};
const chunks = [encoder.encode("1\n"), new Uint8Array()];
const views = trace.steps.map((_, k) => stepView(table, trace, k, chunks, ""));
const asked = (k) => questionsFor(views[k], k > 0 ? views[k - 1] : null);

test("each step's questions: its changes, its decision, then its output", () => {
  const brief = (q) =>
    q.kind === "decision"
      ? [q.kind, q.prompt, q.ways, q.answer]
      : [q.kind, q.kind === "value" ? q.name : q.lines, q.answer];
  const cases = [
    [0, []], // the first step is shown as the stepper opens: nothing to predict
    [1, []], // nothing changed, nothing written
    [
      2,
      [
        ["value", "num", "1"],
        ["output", 1, "Num? "],
      ],
    ],
    [
      3,
      [
        // i comes into sight with the loop, and is not asked (no value to see before)
        [
          "decision",
          "Line 7: i <= num, where num = 1, i = 1. Which way does it go?",
          [
            "i <= num is true, so the loop's first pass begins",
            "i <= num is false, so the loop of line 7 ends",
          ],
          0,
        ],
      ],
    ],
    [
      4,
      [
        [
          "decision",
          "Line 7: i <= num, where num = 1. Which way does it go?",
          [
            "i <= num is true, so the loop runs again",
            "i <= num is false, so the loop of line 7 ends",
          ],
          1,
        ],
        ["output", 1, "1"],
      ],
    ],
    [
      5,
      [
        [
          "decision",
          "Line 10: switch (num), where num = 1. Which way does it go?",
          ["num is 1, so it goes to case 1", "num matches no case, so it goes to default"],
          0,
        ],
      ],
    ],
    [6, [["output", 1, "one"]]],
  ];
  for (const [k, expected] of cases) assert.deepEqual(asked(k).map(brief), expected, `step ${k}`);
  // The taken way is the decision's own words, as the step says it.
  assert.equal(asked(4)[0].ways[asked(4)[0].answer], views[4].decision);
  assert.equal(answerWords(asked(4)[0]), "i <= num is false.");
  assert.equal(answerWords(asked(5)[0]), "it goes to case 1.");
  assert.equal(answerWords(asked(2)[0]), "num is now 1.");
  assert.equal(answerWords(asked(2)[1]), 'the terminal shows "Num? ".');
});

test("an output of several lines is typed one line after another", () => {
  const two = {
    ...trace,
    output: encoder.encode("Num? 1\none\ntwo\n"),
    steps: trace.steps.map((s, k) => (k === 6 ? { ...s, output: 15 } : s)),
  };
  const view = stepView(table, two, 6, chunks, "");
  const [question] = questionsFor(view, views[5]);
  assert.equal(question.lines, 2);
  assert.match(question.prompt, /writes 2 lines/);
  assert.ok(isRight(question, "one two"));
  assert.ok(isRight(question, "one\ntwo\n"));
  assert.ok(!isRight(question, "onetwo"));
});

test("answers: a value however written, an output to its last blank, a way by its index", () => {
  const value = (answer) => ({ kind: "value", name: "x", answer });
  const out = { kind: "output", answer: "The table is as follows: ", lines: 1 };
  const way = { kind: "decision", ways: ["yes", "no"], answer: 1 };
  const cases = [
    [value("7"), "7", true],
    [value("7"), " +7 ", true],
    [value("7"), "7.0", true],
    [value("7"), "8", false],
    [value("7"), "", false],
    [value("-9223372036854775808"), "-9223372036854775808", true],
    [value("9223372036854775807"), "9223372036854775806", false], // no rounding to a double
    [value("0.1"), ".1", true],
    [value("-0"), "-0", true],
    [value("inf"), "inf", true],
    [value("nan"), "nan", true],
    [value("nan"), "0", false],
    [out, "The table is as follows:", true],
    [out, "The table is as follows: \n", true],
    [out, "the table is as follows:", false],
    [out, "", false],
    [way, 1, true],
    [way, "1", true],
    [way, 0, false],
  ];
  for (const [question, given, right] of cases)
    assert.equal(
      isRight(question, given),
      right,
      `${JSON.stringify(given)} for ${question.answer}`,
    );
});

test("scores: in words, and the better of two", () => {
  assert.equal(scoreWords({ right: 7, asked: 9 }), "7 of 9 right at the first try");
  const cases = [
    [{ right: 1, asked: 1 }, null, true],
    [{ right: 0, asked: 0 }, null, false], // nothing asked is no score
    [{ right: 2, asked: 3 }, { right: 3, asked: 5 }, true],
    [{ right: 3, asked: 5 }, { right: 2, asked: 3 }, false],
    [{ right: 4, asked: 4 }, { right: 2, asked: 2 }, true], // as good, of more
    [{ right: 2, asked: 2 }, { right: 2, asked: 2 }, false],
  ];
  for (const [a, b, better] of cases)
    assert.equal(isBetter(a, b), better, `${JSON.stringify(a)} over ${JSON.stringify(b)}`);
});

test("a value is right however it is written: a bool, a char, and values in words", () => {
  const value = (answer) => ({ kind: "value", name: "v", prompt: "", answer });
  for (const [answer, right, wrong] of [
    ["true", ["true", "True", "1"], ["false", "0", "yes"]],
    ["false", ["false", "0"], ["true", "1"]],
    ["65 'A'", ["65 'A'", "65", "'A'", "A"], ["66", "B", "'a'"]],
    ["{7, 3, 9}", ["{7, 3, 9}", "{7,3,9}"], ["{7, 9, 3}", "7, 3, 9"]],
    ['"Ada"', ['"Ada"'], ["Ada", '"ada"']],
    ["&a[1]", ["&a[1]", "& a[1]"], ["&a[2]", "a[1]"]],
  ]) {
    for (const typed of right) assert.ok(isRight(value(answer), typed), `${typed} for ${answer}`);
    for (const typed of wrong)
      assert.ok(!isRight(value(answer), typed), `not ${typed} for ${answer}`);
  }
});
