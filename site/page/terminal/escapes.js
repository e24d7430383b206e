// A program's escape sequences at the terminal: what of them the terminal
// does not answer, and what the screen reader's log leaves out.
//
// A program that writes a hyperlink (OSC 8) gets its text shown, without
// the link: xterm.js would have a click ask to navigate, then open a window.
//
// A program that writes a query (the cursor's place, "\x1b[6n"; what the
// terminal is, "\x1b[c"; a mode's or a setting's state) would have xterm.js
// answer it into onData, where the answer would be taken for keys typed;
// one that turns on mouse reports would have each click typed in, and the
// reader could no longer select text. So the terminal answers no query and
// turns on no mouse or focus reports: the program reads only what is typed.
// (What is typed is keys: the line editor takes a whole escape sequence as
// one key, and does nothing with one it does not know.)

const ESC = "\x1b";

// Mouse tracking and its encodings, and focus reports (DECSET's numbers).
const REPORTS = new Set([9, 1000, 1001, 1002, 1003, 1004, 1005, 1006, 1015, 1016]);

/**
 * Keeps xterm.js from answering a program's queries and from sending
 * mouse or focus reports.
 * @param {{parser: {registerCsiHandler: Function, registerDcsHandler: Function,
 *   registerOscHandler: Function}}} term  an xterm.js Terminal
 */
export function answerNoQueries(term) {
  const { parser } = term;
  const swallow = () => true;
  // Device status (the cursor's place) and device attributes, in each form.
  for (const prefix of ["", "?"]) parser.registerCsiHandler({ prefix, final: "n" }, swallow);
  for (const prefix of ["", ">", "="]) parser.registerCsiHandler({ prefix, final: "c" }, swallow);
  // A mode's state, a setting's state, the window's size and place.
  for (const prefix of ["", "?"])
    parser.registerCsiHandler({ prefix, intermediates: "$", final: "p" }, swallow);
  parser.registerDcsHandler({ intermediates: "$", final: "q" }, swallow);
  parser.registerCsiHandler({ final: "t" }, swallow);
  // A colour asked for ("?") rather than set.
  for (const number of [4, 10, 11, 12, 104, 110, 111, 112])
    parser.registerOscHandler(number, (data) => data.split(";").includes("?"));
  // A hyperlink (OSC 8) is dropped, its text shown plain: a program's
  // output opens no page, window or dialog. xterm.js has no clipboard
  // (OSC 52) without its addon, which the page does not load; a title
  // (OSC 0, 2) changes nothing the page shows.
  parser.registerOscHandler(8, swallow);
  // Mouse and focus reports are not turned on; the other modes set with
  // them are, as before.
  for (const final of ["h", "l"]) {
    parser.registerCsiHandler({ prefix: "?", final }, (params) => {
      const modes = params.map((param) => (Array.isArray(param) ? param[0] : param));
      if (!modes.some((mode) => REPORTS.has(mode))) return false;
      const rest = modes.filter((mode) => !REPORTS.has(mode));
      if (rest.length) term.write(`${ESC}[?${rest.join(";")}${final}`);
      return true;
    });
  }
}

// A whole escape sequence: CSI, OSC, DCS and the other strings, or an
// escape and one character; and the control characters a log has no use for.
const sequence = new RegExp(
  [
    `${ESC}\\[[0-?]*[ -/]*[@-~]`,
    `${ESC}\\][^\\x07${ESC}]*(?:\\x07|${ESC}\\\\)`,
    `${ESC}[P^_X][^${ESC}]*${ESC}\\\\`,
    `${ESC}[ -/]*[0-~]`,
    "[\\x00-\\x08\\x0b-\\x1f\\x7f]",
  ].join("|"),
  "g",
);
// The beginning of a sequence that a later write may end.
const unfinished = new RegExp(
  `${ESC}(?:\\[[0-?]*[ -/]*|\\][^\\x07${ESC}]*|[P^_X][^${ESC}]*|[ -/]*)${ESC}?$`,
);

/**
 * A function that gives the text of a program's output as a screen reader
 * should have it: without escape sequences and control characters other
 * than line ends and tabs. Output comes in pieces: a sequence begun at the
 * end of one is held back until the next ends it.
 * @returns {(text: string) => string}
 */
export function plainOutput() {
  let held = "";
  return (text) => {
    let whole = held + text;
    held = "";
    const begun = unfinished.exec(whole);
    if (begun && begun[0].length <= 1024) {
      held = begun[0];
      whole = whole.slice(0, begun.index);
    }
    return whole.replace(sequence, "");
  };
}
