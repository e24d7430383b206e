// gdb's steps through a program's main, for holding the site's tracer
// against: gdb_steps.py run on the native debug build (clang++ -O0 -g).
import { execFile } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { root } from "./programs.mjs";

export const debugDir = path.resolve(root, process.env.DEBUG_DIR ?? "build/wasm/debug/bin");
const script = path.join(root, "site/tests/gdb_steps.py");

/**
 * Runs the debug build of program under gdb on input (a string or a Buffer)
 * and returns gdb_steps.py's result: { steps: [{ line, locals, output }],
 * capped, waiting, exitStatus? }, each local { name, type, value, bits? },
 * value null while not assigned, output a latin1 string
 * (Buffer.from(output, "latin1")). With wait, input is what has been typed
 * so far: the run stops where it reads past it, as at a terminal it would
 * wait (waiting is then true), its last step standing in that read.
 */
export async function gdbSteps(program, input, { wait = false } = {}) {
  const dir = mkdtempSync(path.join(tmpdir(), "gdb-steps-"));
  try {
    const files = { STEPS_INPUT: "input", STEPS_OUTPUT: "output", STEPS_RESULT: "result.json" };
    for (const key in files) files[key] = path.join(dir, files[key]);
    writeFileSync(files.STEPS_INPUT, input);
    await new Promise((resolve, reject) => {
      execFile(
        "gdb",
        ["-nx", "-batch", "-q", "-x", script, path.join(debugDir, program)],
        {
          env: { ...process.env, ...files, STEPS_WAIT: wait ? "1" : "0" },
          timeout: 60000,
          maxBuffer: 64 << 20,
        },
        (error, _stdout, stderr) => {
          if (error)
            reject(
              new Error(`gdb on ${program} ended with ${error.signal ?? error.code}:\n${stderr}`),
            );
          else resolve();
        },
      );
    });
    return JSON.parse(readFileSync(files.STEPS_RESULT, "utf8"));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
