// The terminal's line editor (page/core/line-editor.js), key by key: what
// each key echoes, what it hands the program, and where the cursor ends,
// on an 80-column terminal and across a row's end on a narrow one.
import assert from "node:assert/strict";
import { test } from "node:test";
import {
  freshLine,
  interruptLine,
  lineEditor,
  pressKey,
  splitKeys,
} from "../../page/core/line-editor.js";

const LEFT = "\x1b[D";
const RIGHT = "\x1b[C";
const UP = "\x1b[A";
const DOWN = "\x1b[B";
const HOME = "\x1b[H";
const END = "\x1b[F";
const DELETE = "\x1b[3~";

// Presses keys from an empty line at column `column` of a `cols`-wide
// terminal; the echo of them all, what was handed over, and the end state.
function type(keys, { cols = 80, column = 0, state = lineEditor() } = {}) {
  let echo = "";
  const hand = [];
  for (const key of keys) {
    const done = pressKey(state, key, { cols, column });
    state = done.state;
    echo += done.echo;
    if (done.hand !== null) hand.push(done.hand);
    column = done.column;
  }
  return { echo, hand, state, column, line: state.line.join("") };
}

test("each key's echo, and the line it leaves", () => {
  const cases = [
    // [what, keys, echo, line, cursor]
    ["characters", ["a", "b"], "ab", "ab", 2],
    ["a code point beyond 16 bits is one cell", ["😀", "x"], "😀x", "😀x", 2],
    ["Backspace at the end", ["a", "b", "\x7f"], "ab\b \b", "a", 1],
    ["Backspace (^H) at the start does nothing", ["\b"], "", "", 0],
    ["← then a character inserts", ["a", "c", LEFT, "b"], "ac\bbc\b", "abc", 2],
    ["← past the start does nothing", [LEFT, "a", LEFT, LEFT], "a\b", "a", 0],
    ["→ past the end does nothing", ["a", RIGHT], "a", "a", 1],
    ["Home and End", ["a", "b", "c", HOME, END], "abc\x1b[3D\x1b[3C", "abc", 3],
    ["Delete under the cursor", ["a", "b", HOME, DELETE], "ab\x1b[2Db \x1b[2D", "b", 0],
    ["Delete at the end does nothing", ["a", DELETE], "a", "a", 1],
    ["other control characters do nothing", ["\x01", "\x1b[Z", "a"], "a", "a", 1],
  ];
  for (const [what, keys, echo, line, cursor] of cases) {
    const done = type(keys);
    assert.equal(done.echo, echo, what);
    assert.equal(done.line, line, what);
    assert.equal(done.state.cursor, cursor, what);
    assert.deepEqual(done.hand, [], `${what}: nothing handed over`);
  }
});

test("Enter hands the line over with its line end, Ctrl-D without one, and a fresh line begins", () => {
  const enter = type(["4", "2", LEFT, "\r"]);
  assert.equal(enter.echo, "42\b\x1b[1C\n");
  assert.deepEqual(enter.hand, ["42\n"]);
  assert.equal(enter.line, "");
  assert.equal(enter.column, 0);
  assert.equal(enter.state.origin, -1, "the next line begins where the output leaves the cursor");
  assert.deepEqual(type(["\n"]).hand, ["\n"], "an empty line, \\n as Enter too");
  // Ctrl-D hands over the text before it, or nothing: the end of the input.
  const eof = type(["7", "\x04", "\x04"]);
  assert.deepEqual(eof.hand, ["7", ""]);
  assert.equal(eof.echo, "7");
  assert.equal(eof.column, 1, "the cursor stays after the text");
});

test("↑ and ↓ go through the lines handed over, skipping blanks and repeats, and keep the draft", () => {
  const { state } = type(["1", "\r", " ", "\r", "2", "\r", "2", "\r"]);
  assert.deepEqual(state.history, ["1", "2"]);
  const cases = [
    // [keys, line after them]
    [[UP], "2"],
    [[UP, UP], "1"],
    [[UP, UP, UP], "1"],
    [[UP, DOWN], ""],
    [["d", UP, DOWN], "d"],
    [["d", UP, UP, DOWN, DOWN], "d"],
    [[DOWN], ""],
  ];
  for (const [keys, line] of cases)
    assert.equal(type(keys, { state }).line, line, JSON.stringify(keys));
  // A longer line brought back over a shorter one blanks what is left.
  const { state: two } = type(["1", "2", "3", "\r", "x", "\r"]);
  assert.equal(type(["a", "b", "c", "d", UP], { state: two }).echo, "abcd\x1b[4Dx   \x1b[3D");
});

test("across a row's end the cursor moves up and down a row, and a full row waits to wrap", () => {
  // A 10-column terminal, the prompt leaving the cursor at column 8.
  const at8 = { cols: 10, column: 8 };
  const three = type(["a", "b", "c"], at8);
  assert.equal(three.echo, "abc");
  assert.equal(three.state.at, 11);
  assert.equal(type(["a", "b", "c", HOME], at8).echo, "abc\x1b[1A\x1b[9G");
  assert.equal(type(["a", "b", "c", HOME, END], at8).echo, "abc\x1b[1A\x1b[9G\x1b[1B\x1b[2G");
  // Two characters fill the row: the cursor waits at its end, and ← goes
  // back within the row.
  const full = type(["a", "b"], at8);
  assert.equal(full.state.wrapping, true);
  assert.equal(type(["a", "b", LEFT], at8).echo, "ab\x1b[10G");
  // Output that filled the row leaves the cursor waiting too, and the first
  // character typed wraps it.
  const filled = { cols: 10, column: 10 };
  assert.equal(pressKey(lineEditor(), "\x01", filled).state.wrapping, true);
  assert.equal(type(["x", LEFT], filled).echo, "x\b");
});

test("Ctrl-C ends the line as it stands, with ^C, and keeps the history", () => {
  const { state } = type(["1", "\r", "a", "b", LEFT]);
  const done = interruptLine(state, { cols: 80, column: 0 });
  assert.equal(done.echo, "\x1b[1C^C\n");
  assert.equal(done.plain, "ab^C\n");
  assert.equal(done.state.line.length, 0);
  assert.deepEqual(done.state.history, ["1"]);
  assert.equal(done.state.recalled, 1);
  assert.deepEqual(freshLine(state).line, []);
});

test("typed or pasted text splits into keys: escape sequences whole, code points one each", () => {
  assert.deepEqual(splitKeys("ab\x1b[Dc\x1bOA\x1b[3~😀\r\n\x1b"), [
    "a",
    "b",
    "\x1b[D",
    "c",
    "\x1bOA",
    "\x1b[3~",
    "😀",
    "\r",
    "\n",
    "\x1b",
  ]);
  assert.deepEqual(splitKeys(""), []);
});

test("a terminal's replies (cursor place, device attributes, reports, strings) are one key each, and do nothing", () => {
  const replies = [
    "\x1b[12;5R", // the cursor's place
    "\x1b[?1;2c", // device attributes
    "\x1b[>0;276;0c",
    "\x1b[0n", // device status
    "\x1b[?1000;2$y", // a mode's state
    "\x1b[<0;12;5M", // a click, SGR-encoded
    "\x1b[I", // focus
    "\x1b]11;rgb:0000/0000/0000\x1b\\", // a colour, ended by ST
    "\x1b]10;rgb:ffff/ffff/ffff\x07", // ended by BEL
    "\x1bP1$r0m\x1b\\", // a setting's state
  ];
  for (const reply of replies) {
    assert.deepEqual(splitKeys(`a${reply}b`), ["a", reply, "b"], JSON.stringify(reply));
    const typed = type(["x", reply, "\r"]);
    assert.deepEqual([typed.echo, typed.hand], ["x\n", ["x\n"]], JSON.stringify(reply));
  }
});
