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
