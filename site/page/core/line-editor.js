// The terminal's line editor, as a terminal's line discipline and a shell's
// line editor have it: echo, Backspace, Delete, Enter, Ctrl-D, the arrows,
// Home and End within the line, and ↑ and ↓ through the lines handed over
// before. DOM-free, and pure: a key and the state before give the state
// after and what to do, which the terminal does.
//
// The line is a list of characters (code points, a cell each) with a cursor
// in it. Its cells are counted from the start of the terminal's row it
// begins on (origin: the column the output left the cursor at), so that
// moving across a row's end goes up or down a row. The terminal's cursor
// stands at cell `at`; after a write that filled a row to its end it waits
// there for the next character to wrap it (`wrapping`).

/**
 * @typedef {{line: string[], cursor: number, origin: number, at: number,
 *   wrapping: boolean, history: string[], recalled: number, draft: string[]}} LineState
 *   origin is -1 until the line's first key; recalled is the line of history
 *   that ↑ and ↓ have brought back (history.length: none); draft, the line
 *   as it was before ↑
 * @typedef {{cols: number, column: number}} Screen  the terminal's width, and
 *   the column the output left its cursor at
 * @typedef {{state: LineState, echo: string, plain: string, hand: string|null,
 *   column: number}} KeyResult  echo: what to write to the terminal; plain:
 *   what to add to its log; hand: the text to hand the program, or null;
 *   column: where the terminal's cursor stands after the echo
 */

/** @returns {LineState} an empty line, with no history */
export function lineEditor() {
  return {
    line: [],
    cursor: 0,
    origin: -1,
    at: 0,
    wrapping: false,
    history: [],
    recalled: 0,
    draft: [],
  };
}

/**
 * A fresh line, the history kept, ↑ starting from its end.
 * @param {LineState} state
 * @returns {LineState}
 */
export function freshLine(state) {
  return { ...state, line: [], cursor: 0, origin: -1, recalled: state.history.length };
}

const cells = (text) => Array.from(text).length;

// A working copy of the state, with the moves the keys are made of.
function editing(state, { cols, column }) {
  const s = { ...state, line: state.line.slice(), history: state.history.slice() };
  let echo = "";
  if (s.origin < 0) {
    s.origin = s.at = column;
    s.wrapping = s.at > 0 && s.at % cols === 0;
  }
  const put = (text) => {
    const n = cells(text);
    echo += text;
    s.at += n;
    if (n) s.wrapping = s.at % cols === 0;
  };
  const moveTo = (cell) => {
    if (cell === s.at) return;
    const fromRow = s.wrapping ? s.at / cols - 1 : Math.floor(s.at / cols);
    const toRow = Math.floor(cell / cols);
    const dx = (cell % cols) - (s.at % cols);
    if (!s.wrapping && fromRow === toRow) {
      echo += dx === -1 ? "\b" : dx < 0 ? `\x1b[${-dx}D` : `\x1b[${dx}C`;
    } else {
      const dy = toRow - fromRow;
      echo += `${dy < 0 ? `\x1b[${-dy}A` : dy > 0 ? `\x1b[${dy}B` : ""}\x1b[${(cell % cols) + 1}G`;
    }
    s.at = cell;
    s.wrapping = false;
  };
  // Writes the line from index `from` to its end, blanking `extra` cells
  // after it, and puts the cursor back at the line's cursor.
  const redraw = (from, extra = 0) => {
    put(s.line.slice(from).join("") + " ".repeat(extra));
    moveTo(s.origin + s.cursor);
  };
  const setLine = (characters) => {
    const old = s.line.length;
    moveTo(s.origin);
    s.line = characters.slice();
    s.cursor = s.line.length;
    redraw(0, Math.max(0, old - s.line.length));
  };
  // A line end: the terminal's cursor goes to the start of the next row.
  const endRow = () => {
    echo += "\n";
    s.at = 0;
    s.wrapping = false;
  };
  return { s, put, moveTo, redraw, setLine, endRow, echo: () => echo };
}

/**
 * What a key does: a character, or the escape sequence of an arrow, Home,
 * End or Delete; "\r" (or "\n") is Enter, "\x04" Ctrl-D, "\x7f" (or "\b")
 * Backspace. Other control characters and escapes do nothing.
 * @param {LineState} state
 * @param {string} key
 * @param {Screen} screen
 * @returns {KeyResult}
 */
export function pressKey(state, key, screen) {
  const e = editing(state, screen);
  const { s } = e;
  let plain = "";
  let hand = null;
  let ended = false;
  if (key === "\r" || key === "\n") {
    e.moveTo(s.origin + s.line.length);
    const text = s.line.join("");
    if (text.trim() && text !== s.history[s.history.length - 1]) s.history.push(text);
    e.endRow();
    plain = `${text}\n`;
    hand = `${text}\n`;
    ended = true;
  } else if (key === "\x04") {
    e.moveTo(s.origin + s.line.length);
    plain = s.line.join("");
    hand = plain; // the text before it, or nothing: the end of the input
    ended = true;
  } else if (key === "\x7f" || key === "\b") {
    if (s.cursor > 0) {
      e.moveTo(s.origin + s.cursor - 1);
      s.line.splice(--s.cursor, 1);
      e.redraw(s.cursor, 1);
    }
  } else if (key === "\x1b[3~") {
    if (s.cursor < s.line.length) {
      s.line.splice(s.cursor, 1);
      e.redraw(s.cursor, 1);
    }
  } else if (key === "\x1b[D" || key === "\x1bOD") {
    if (s.cursor > 0) e.moveTo(s.origin + --s.cursor);
  } else if (key === "\x1b[C" || key === "\x1bOC") {
    if (s.cursor < s.line.length) e.moveTo(s.origin + ++s.cursor);
  } else if (key === "\x1b[H" || key === "\x1bOH" || key === "\x1b[1~") {
    s.cursor = 0;
    e.moveTo(s.origin);
  } else if (key === "\x1b[F" || key === "\x1bOF" || key === "\x1b[4~") {
    s.cursor = s.line.length;
    e.moveTo(s.origin + s.cursor);
  } else if (key === "\x1b[A" || key === "\x1bOA") {
    if (s.recalled > 0) {
      if (s.recalled === s.history.length) s.draft = s.line.slice();
      e.setLine(Array.from(s.history[--s.recalled]));
    }
  } else if (key === "\x1b[B" || key === "\x1bOB") {
    if (s.recalled < s.history.length) {
      e.setLine(++s.recalled === s.history.length ? s.draft : Array.from(s.history[s.recalled]));
    }
  } else if (key >= " ") {
    s.line.splice(s.cursor++, 0, key);
    e.put(key);
    e.redraw(s.cursor);
  }
  return { state: ended ? freshLine(s) : s, echo: e.echo(), plain, hand, column: s.at };
}

/**
 * Ctrl-C: the line ends as it stands, with ^C, and a fresh one begins.
 * @param {LineState} state
 * @param {Screen} screen
 * @returns {{state: LineState, echo: string, plain: string}}
 */
export function interruptLine(state, screen) {
  const e = editing(state, screen);
  e.moveTo(e.s.origin + e.s.line.length);
  const text = e.s.line.join("");
  return { state: freshLine(e.s), echo: `${e.echo()}^C\n`, plain: `${text}^C\n` };
}

// A key: an escape sequence, whole (CSI with any parameters, SS3, or a
// string such as OSC or DCS: what a terminal's reply would be, never taken
// for the characters in it), or one code point.
const ESC = String.fromCharCode(27);
const keyPattern = new RegExp(
  `${ESC}(?:\\[[0-?]*[ -/]*[@-~]|O[A-Za-z]|\\][^\\x07${ESC}]*(?:\\x07|${ESC}\\\\)|[P^_X][^${ESC}]*${ESC}\\\\)?|[\\s\\S]`,
  "uy",
);

/**
 * The keys in a text typed or pasted, as pressKey takes them.
 * @param {string} text
 * @returns {string[]}
 */
export function splitKeys(text) {
  const keys = [];
  keyPattern.lastIndex = 0;
  for (let found = keyPattern.exec(text); found; found = keyPattern.exec(text)) keys.push(found[0]);
  return keys;
}
