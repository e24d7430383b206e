// What the pages say, where the same words are said by more than one part.

/**
 * The message for a file of the page that could not be loaded.
 * @param {string} what  what could not be loaded ("The program", "Stepping", …)
 * @param {string} file  the file, as the site names it ("assets/trace.js")
 * @returns {string}
 */
export const fileMissing = (what, file) =>
  `${what} could not be loaded: a file of this page is missing (${file}). ` +
  "Build the site again, or copy the whole folder.";

/** Said where the browser has no WebAssembly or no Workers. */
export const noWebAssembly =
  "This browser cannot run WebAssembly, so the program cannot run here. " +
  "Every other part of the page still reads as it should.";

/**
 * A run stopped at the time limit.
 * @param {number} ms  the limit
 * @param {string} [what]  what was stopped, after "so": "it was stopped" by default
 */
export const ranTooLong = (ms, what = "it was stopped") =>
  `The program ran for ${ms / 1000} s without ending, so ${what}.`;

/**
 * A run stopped at the output limit.
 * @param {number} bytes  the limit
 */
export const wroteTooMuch = (bytes) =>
  `The program wrote more than ${bytes / 1024} KiB, so it was stopped.`;

/**
 * A sentence of the page's own, laid out for a terminal cols wide: each
 * line broken between words, at the last blank that leaves the line at
 * most cols cells, never inside a word (a word longer than a row is the
 * only thing the terminal breaks). The blank at a break is dropped.
 * @param {string} text  lines separated by "\n", with no escapes
 * @param {number} cols  the terminal's width
 * @returns {string}
 */
export function wrapWords(text, cols) {
  return text
    .split("\n")
    .map((line) => {
      const rows = [];
      let row = null;
      for (const word of line.split(" ")) {
        const joined = row === null ? word : `${row} ${word}`;
        if (row !== null && row !== "" && Array.from(joined).length > cols) {
          rows.push(row);
          row = word;
        } else row = joined;
      }
      rows.push(row);
      return rows.join("\n");
    })
    .join("\n");
}
