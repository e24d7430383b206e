// The lines of main that ran between gdb's stops, for holding the stepper's
// "just run" marks against: gdb_ran.py run on the native debug build
// (clang++-22 -O0 -g), the build that gdb_steps.py steps.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { stepView } from "../page/core/trace.js";
import { debugDir } from "./gdb.mjs";
import { root } from "./programs.mjs";

const script = path.join(root, "site/tests/gdb_ran.py");

/**
 * Runs the debug build of program (or the build at an absolute path) under
 * gdb on input (a string or a Buffer), and returns gdb_ran.py's result:
 * { steps: [{ line, ran }], end?: { ran } }, a step's ran the lines of main
 * whose instructions ran since the stop before (a lone jump left out, unless
 * the run stood at it), end's from the last stop until main returned.
 */
export async function gdbRan(program, input) {
  const dir = mkdtempSync(path.join(tmpdir(), "gdb-ran-"));
  try {
    const files = { RAN_INPUT: path.join(dir, "input"), RAN_RESULT: path.join(dir, "result.json") };
    writeFileSync(files.RAN_INPUT, input);
    await new Promise((resolve, reject) => {
      execFile(
        "gdb",
        ["-nx", "-batch", "-q", "-x", script, path.resolve(debugDir, program)],
        { env: { ...process.env, ...files }, timeout: 60000, maxBuffer: 64 << 20 },
        (error, _stdout, stderr) => {
          if (error)
            reject(
              new Error(`gdb on ${program} ended with ${error.signal ?? error.code}:\n${stderr}`),
            );
          else resolve();
        },
      );
    });
    return JSON.parse(readFileSync(files.RAN_RESULT, "utf8"));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

const lines = (list) => [...new Set(list)].sort((a, b) => a - b);

// The lines that stepView marks as just run at each step of a trace that
// exited, and those that gdb ran between its stops, compared step for step
// (the steps' lines first, which site.trace holds to gdb's own steps).
export function assertSameRan(table, trace, chunks, gdb, what) {
  assert.equal(trace.state, "exited", what);
  assert.ok(gdb.end, `${what}: gdb's run ended`);
  const theirs = [...gdb.steps, { line: 0, ...gdb.end }];
  assert.deepEqual(
    trace.steps.map((step) => step.line),
    theirs.map((step) => step.line),
    `${what}: the steps' lines`,
  );
  trace.steps.forEach((_, k) => {
    const ran = stepView(table, trace, k, chunks, "").ran;
    assert.deepEqual(
      lines(ran.map((place) => place.line)),
      lines(theirs[k].ran),
      `${what}: the lines run before step ${k + 1} of ${trace.steps.length}`,
    );
  });
}
