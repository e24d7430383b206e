// Predict the output's comparison (page/guide/output-diff.js): exact, line
// by line, aligned as a diff aligns, with blanks and the last line end
// counted.
import assert from "node:assert/strict";
import { test } from "node:test";
import { compareOutput, splitLines } from "../../page/guide/output-diff.js";

test("a text's lines and its last line end", () => {
  const cases = [
    ["", [], false],
    ["\n", [""], true],
    ["a", ["a"], false],
    ["a\n", ["a"], true],
    ["a\n\nb", ["a", "", "b"], false],
    ["a\n\n", ["a", ""], true],
  ];
  for (const [text, lines, end] of cases)
    assert.deepEqual(splitLines(text), { lines, end }, JSON.stringify(text));
});

// Each row as kind:expected|predicted, with ~ for a row that differs only in blanks.
const rowsOf = (diff) =>
  diff.rows.map(
    (r) => `${r.kind}${r.blanksOnly ? "~" : ""}:${r.expected ?? "-"}|${r.predicted ?? "-"}`,
  );

test("rows, counts and the summary, for right and wrong predictions", () => {
  const cases = [
    {
      name: "all right",
      expected: "Enter a number\nGOOD NIGHT\n",
      predicted: "Enter a number\nGOOD NIGHT\n",
      rows: ["same:Enter a number|Enter a number", "same:GOOD NIGHT|GOOD NIGHT"],
      allMatch: true,
      summary: /^All 2 lines match\.$/,
    },
    {
      name: "one line wrong",
      expected: "Enter a number\nGOOD NIGHT\n",
      predicted: "Enter a number\nGOOD EVENING\n",
      rows: ["same:Enter a number|Enter a number", "differs:GOOD NIGHT|GOOD EVENING"],
      allMatch: false,
      summary: /^1 of 2 lines match: 1 line differs\.$/,
    },
    {
      name: "a line left out does not shift the rest",
      expected: "a\nb\nc\nd\n",
      predicted: "a\nc\nd\n",
      rows: ["same:a|a", "missing:b|-", "same:c|c", "same:d|d"],
      allMatch: false,
      summary: /^3 of 4 lines match: 1 line of the output not predicted\.$/,
    },
    {
      name: "a line too many",
      expected: "a\nb\n",
      predicted: "a\nx\nb\ny\n",
      rows: ["same:a|a", "extra:-|x", "same:b|b", "extra:-|y"],
      allMatch: false,
      summary: /^2 of 2 lines match: 2 lines predicted that it does not write\.$/,
    },
    {
      name: "blanks at a line's ends are exact, and noted",
      expected: " The value of i is: 0\nEnter age: \n",
      predicted: "The value of i is: 0\nEnter age:\n",
      rows: [
        "differs~: The value of i is: 0|The value of i is: 0",
        "differs~:Enter age: |Enter age:",
      ],
      allMatch: false,
      summary:
        /^0 of 2 lines match: 2 lines differ\. Only blanks differ: a blank at the start of line 1 that you left out and a blank at the end of line 2 that you left out\.$/,
    },
    {
      name: "the prompt line left out: it is missing, and the rest are held against their own",
      expected: "Enter a number\nThe multiplication table is as follows: \n7\n14\n",
      predicted: "The multiplication table is as follows:\n7\n14\n",
      rows: [
        "missing:Enter a number|-",
        "differs~:The multiplication table is as follows: |The multiplication table is as follows:",
        "same:7|7",
        "same:14|14",
      ],
      allMatch: false,
      summary:
        /^2 of 4 lines match: 1 line differs, 1 line of the output not predicted\. Only blanks differ: a blank at the end of line 2 that you left out\.$/,
    },
    {
      name: "of two lines in a gap, a wrong one is paired with the line most like it",
      expected: "Enter a number\nThe value is 5\nend\n",
      predicted: "The value is 6\nend\n",
      rows: ["missing:Enter a number|-", "differs:The value is 5|The value is 6", "same:end|end"],
      allMatch: false,
      summary: /^1 of 3 lines match: 1 line differs, 1 line of the output not predicted\.$/,
    },
    {
      name: "blanks added, and blanks between words",
      expected: "Enter age:\na b\n",
      predicted: "  Enter age:\na  b\n",
      rows: ["differs~:Enter age:|  Enter age:", "differs~:a b|a  b"],
      allMatch: false,
      summary:
        /Only blanks differ: 2 blanks at the start of line 1 that the program does not write and other blanks between the words of line 2 than the program writes\.$/,
    },
    {
      name: "no last line end in the output, one in the prediction",
      expected: "The value of i is: 4\nLabel is encountered",
      predicted: "The value of i is: 4\nLabel is encountered\n",
      rows: [
        "same:The value of i is: 4|The value of i is: 4",
        "same:Label is encountered|Label is encountered",
      ],
      allMatch: false,
      summary:
        /^All 2 lines match\. The program's last line has no line end; your prediction ends with one\.$/,
    },
    {
      name: "a last line end in the output, none in the prediction",
      expected: "GOOD NIGHT\n",
      predicted: "GOOD NIGHT",
      rows: ["same:GOOD NIGHT|GOOD NIGHT"],
      allMatch: false,
      summary: /does not \(press Enter after it\)\.$/,
    },
    {
      name: "an empty line is a line",
      expected: "a\n\nb\n",
      predicted: "a\nb\n",
      rows: ["same:a|a", "missing:|-", "same:b|b"],
      allMatch: false,
      summary: /^2 of 3 lines match/,
    },
    {
      name: "nothing written, nothing predicted",
      expected: "",
      predicted: "",
      rows: [],
      allMatch: true,
      summary: /^The program wrote nothing, as you predicted\.$/,
    },
    {
      name: "nothing written, something predicted",
      expected: "",
      predicted: "hello\n",
      rows: ["extra:-|hello"],
      allMatch: false,
      summary: /^The program wrote nothing: 1 line predicted/,
    },
    {
      name: "nothing predicted",
      expected: "a\nb\n",
      predicted: "",
      rows: ["missing:a|-", "missing:b|-"],
      allMatch: false,
      summary: /^0 of 2 lines match: 2 lines of the output not predicted\.$/,
    },
  ];
  for (const c of cases) {
    const diff = compareOutput(c.expected, c.predicted);
    assert.deepEqual(rowsOf(diff), c.rows, c.name);
    assert.equal(diff.allMatch, c.allMatch, c.name);
    assert.match(diff.summary, c.summary, c.name);
    assert.equal(diff.matched, c.rows.filter((r) => r.startsWith("same")).length, c.name);
  }
});

test("each row gives its line in the output and in the prediction", () => {
  const diff = compareOutput("a\nb\nc\n", "a\nx\nc\ny\n");
  assert.deepEqual(
    diff.rows.map((r) => [r.kind, r.expectedLine, r.predictedLine]),
    [
      ["same", 1, 1],
      ["differs", 2, 2],
      ["same", 3, 3],
      ["extra", null, 4],
    ],
  );
});

test("a long output is compared in bounded time, by position", () => {
  const lines = Array.from({ length: 5000 }, (_, i) => `line ${i}`);
  const predicted = [...lines];
  predicted[10] = "wrong";
  const started = performance.now();
  const diff = compareOutput(`${lines.join("\n")}\n`, `${predicted.join("\n")}\n`);
  assert.ok(performance.now() - started < 2000, "took too long");
  assert.equal(diff.matched, 4999);
  assert.equal(diff.differs, 1);
});
