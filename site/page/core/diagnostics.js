// What clang said, read into one record a diagnostic.

// ANSI's colour escapes (ESC [ … m), as clang and the terminal write them.
const colours = new RegExp(`${String.fromCharCode(27)}\\[[0-9;]*m`, "g");

/**
 * The text without its colour escapes.
 * @param {string} text
 * @returns {string}
 */
export const stripColours = (text) => text.replace(colours, "");

/**
 * @typedef {{line: number|null, column: number|null, message: string,
 *   severity: "error"|"warning"|"note"}} Diagnostic
 */

/**
 * Each diagnostic, from clang's text with its colours taken out: FILE:
 * LINE:COLUMN: SEVERITY: MESSAGE, or wasm-ld's or the driver's, which name
 * no place in the code. A fatal error is an error; a place in a file other
 * than main.cpp (a header) stays in the message, with line and column null.
 * @param {string} text
 * @returns {Diagnostic[]}
 */
export function parseDiagnostics(text) {
  const errors = [];
  for (const line of stripColours(text).split("\n")) {
    const match = /^(.*?):(\d+):(\d+): (fatal error|error|warning|note): (.*)$/.exec(line);
    const other = /^(?:(?:wasm-ld|clang\+\+|clang): )?(fatal error|error|warning): (.*)$/.exec(
      line,
    );
    if (match) {
      const inMain = match[1] === "main.cpp";
      errors.push({
        line: inMain ? Number(match[2]) : null,
        column: inMain ? Number(match[3]) : null,
        message: inMain ? match[5] : `${match[1]}:${match[2]}:${match[3]}: ${match[5]}`,
        severity: match[4] === "fatal error" ? "error" : match[4],
      });
    } else if (other) {
      errors.push({
        line: null,
        column: null,
        message: other[2],
        severity: other[1] === "fatal error" ? "error" : other[1],
      });
    }
  }
  return errors;
}
