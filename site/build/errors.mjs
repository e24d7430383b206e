// How the build fails: with a message that says what is wrong, and no stack.
import fs from "node:fs";

/** An error of the build's input, told by its message alone. */
export class BuildError extends Error {}

/**
 * Stops the build with message.
 * @param {string} message
 * @returns {never}
 */
export function fail(message) {
  throw new BuildError(message);
}

/**
 * Reads a file as text, or as bytes with encoding null; fails, saying what
 * the file is, when it cannot.
 * @param {string} file
 * @param {string} what  what the file is, for the message
 * @param {BufferEncoding | null} [encoding]
 * @returns {string | Buffer}
 */
export function readFile(file, what, encoding = "utf8") {
  try {
    return fs.readFileSync(file, encoding);
  } catch (error) {
    fail(`cannot read ${what} ${file}: ${error.message}`);
  }
}
