// gdb's steps through a program's main, for holding the site's tracer
// against: gdb_steps.py run on the native debug build (clang++-22 -O0 -g).
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { FRAMES_KEPT, inSightOrder, stepOver } from "../page/core/trace.js";
import { valueText } from "../page/core/values.js";
import { root } from "./programs.mjs";

export const debugDir = path.resolve(root, process.env.DEBUG_DIR ?? "build/wasm/debug/bin");
const script = path.join(root, "site/tests/gdb_steps.py");

/**
 * Runs the debug build of program (or the build at an absolute path) under gdb on input (a string or a Buffer)
 * and returns gdb_steps.py's result: { steps: [{ line, locals, output,
 * pending }], capped, waiting, exitStatus? }, each local { name, type, value,
 * bits? }, value null while not assigned, output what reached the terminal
 * (standard output is a pseudo-terminal, and nothing is flushed at a stop)
 * and pending what waits in stdout's buffer, latin1 strings
 * (Buffer.from(output, "latin1")). With wait, input is what has been typed
 * so far: the run stops where it reads past it, as at a terminal it would
 * wait (waiting is then true), its last step standing in that read. With
 * command "next", gdb steps over the program's calls (main's steps alone).
 */
export async function gdbSteps(program, input, { wait = false, command = "step" } = {}) {
  const dir = mkdtempSync(path.join(tmpdir(), "gdb-steps-"));
  try {
    const files = { STEPS_INPUT: "input", STEPS_OUTPUT: "output", STEPS_RESULT: "result.json" };
    for (const key in files) files[key] = path.join(dir, files[key]);
    writeFileSync(files.STEPS_INPUT, input);
    await new Promise((resolve, reject) => {
      execFile(
        "gdb",
        ["-nx", "-batch", "-q", "-x", script, path.resolve(debugDir, program)],
        {
          env: { ...process.env, ...files, STEPS_WAIT: wait ? "1" : "0", STEPS_COMMAND: command },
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

// A float local's value by its bits, exactly; any other as it is.
const float = (bits) => new Float32Array(new Uint32Array([bits]).buffer)[0];
// (A double's bits do not fit in a JSON number: its value, a Python float, is exact.)
const gdbValue = (local) =>
  local.value === null
    ? null
    : local.bits !== undefined && !/double/.test(local.type)
      ? float(local.bits)
      : local.value;

// Our steps and gdb's, compared step for step: the function, the line, the
// frames (each one's function and line, innermost first), each frame's
// arguments and locals in sight, what reached the terminal and what waits
// in stdout's buffer: the first that differs fails. A function is told by
// the line it is defined on. A run that exited ends, in ours, with a step
// past main's return that holds the exit status, which gdb gives as the
// program exits. A char's and a bool's words are held against gdb's own.
export function assertSameSteps(table, trace, gdb, what) {
  const output = Buffer.from(trace.output);
  const steps = trace.steps.filter((step) => !step.end);
  const ended = trace.steps.filter((step) => step.end);
  if (trace.state === "exited") {
    assert.equal(ended.length, 1, `${what}: one end step`);
    assert.equal(trace.steps.at(-1), ended[0], `${what}: the end step is the last`);
    assert.equal(ended[0].output, trace.output.length, `${what}: the end step's output`);
    assert.equal(trace.status, gdb.exitStatus, `${what}: the exit status`);
  } else {
    assert.equal(ended.length, 0, `${what}: no end step`);
  }
  const functions = table.functions ?? [{ line: null }];
  const shapeOf = (local) => local.shape ?? { k: local.kind === "float" ? "float" : local.kind };
  // (A 64-bit integer is our decimal string, and gdb's JSON number.)
  const number = (v) => (typeof v === "string" && /^-?\d+$/.test(v) ? Number(v) : v);
  const ourLocals = (values) =>
    inSightOrder(table, values).map((i) => ({
      name: table.locals[i].name,
      value: number(values[i]),
    }));
  const frameOf = (frame) => ({
    fline: functions[frame.fn]?.line ?? null,
    line: table.rows[frame.row].line,
    locals: ourLocals(frame.values),
  });
  const ours = steps.map((step) => ({
    line: step.line,
    fline: functions[step.fn ?? 0]?.line ?? null,
    locals: ourLocals(step.values),
    frames: (step.frames ?? [{ fn: 0, row: step.row, values: step.values }]).map(frameOf),
    output: output.subarray(0, step.output).toString("latin1"),
    pending: Buffer.from(step.pending).toString("latin1"),
  }));
  // A step keeps the innermost FRAMES_KEPT - 1 frames and main's.
  const kept = (frames) =>
    frames.length > FRAMES_KEPT ? [...frames.slice(0, FRAMES_KEPT - 1), frames.at(-1)] : frames;
  const theirLocals = (locals) =>
    locals.map((local) => ({ name: local.name, value: gdbValue(local) }));
  const theirs = gdb.steps.map((step) => ({
    line: step.line,
    fline: table.functions ? step.fline : null,
    locals: theirLocals(step.locals),
    frames: kept(step.frames ?? [{ fline: step.fline, line: step.line, locals: step.locals }]).map(
      (frame) => ({
        fline: table.functions ? frame.fline : null,
        line: frame.line,
        locals: theirLocals(frame.locals),
      }),
    ),
    output: step.output,
    pending: step.pending,
  }));
  const first = theirs.findIndex((step, i) => JSON.stringify(step) !== JSON.stringify(ours[i]));
  if (first >= 0 || ours.length !== theirs.length) {
    const at = first >= 0 ? first : Math.min(ours.length, theirs.length);
    assert.deepEqual(
      ours[at],
      theirs[at],
      `${what}: step ${at + 1} of ${theirs.length} (ours has ${ours.length})`,
    );
  }
  // A char's and a bool's words, as the page writes them, are gdb's.
  gdb.steps.forEach((step, k) => {
    for (const local of step.locals) {
      if (local.text === undefined) continue;
      const i = table.locals.findIndex(
        (l, j) => l.name === local.name && steps[k].values[j] !== undefined,
      );
      assert.equal(
        valueText(shapeOf(table.locals[i]), steps[k].values[i]),
        local.text,
        `${what}: step ${k + 1}: ${local.name}'s words`,
      );
    }
  });
}

/**
 * The steps that Step over (gdb's next) goes through from a trace's first
 * step, as a trace of their own, to hold against gdb's next.
 */
export function overSteps(trace) {
  const chain = [0];
  while (chain.at(-1) < trace.steps.length - 1) chain.push(stepOver(trace, chain.at(-1)));
  return { ...trace, steps: chain.map((k) => trace.steps[k]) };
}
