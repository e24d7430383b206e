// How the build fails: with a message that says what is wrong, and no stack.
import fs from "node:fs";

export class BuildError extends Error {}

export function fail(message) {
  throw new BuildError(message);
}

// Reads a file as text, or as bytes with encoding null.
export function readFile(file, what, encoding = "utf8") {
  try {
    return fs.readFileSync(file, encoding);
  } catch (error) {
    fail(`cannot read ${what} ${file}: ${error.message}`);
  }
}
