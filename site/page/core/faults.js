// How a run's end is told: the exit status modulo 256, as a shell shows
// it, and for a crash what happened in plain words (Aborted, Division by
// zero, Segmentation fault), the status a shell shows for it and the line
// of main.cpp where it happened. DOM-free: the terminal's Worker
// words a crash, the terminal and the stepper word an exit, and the tests
// do both in Node.
//
// A crash comes from runProgram (core/run.js) as {fault, frames}: fault is
// WebAssembly's word for its trap ("memory access out of bounds"), or, for
// one of the checks that the page's compiler builds an edit with
// (-fsanitize=undefined, whose handlers the run answers), "ubsan:" and the
// check's name ("ubsan:add_overflow", with the type it checked in type);
// "stack" for a stack that ran out; "abort:" and what libc++ said where it
// aborted (it would have thrown); "unavailable:" and a call that the page
// cannot make (system); frames,
// the places in the module of the stack's frames, innermost first, which
// the module's line table (core/lines.js) turns into a line.
import { MEMORY_LIMIT } from "./limits.js";
import { lineAt } from "./lines.js";

/**
 * The exit status as a shell shows it: its low 8 bits (256 is 0, -1 is 255).
 * @param {number} status
 * @returns {number}
 */
export const shellStatus = (status) => ((status % 256) + 256) % 256;

// What a crash is called, and the status a shell shows for its signal. A
// shell calls every crash of status 136 (SIGFPE) a "Floating point
// exception", though no floating point is involved: here it is named for
// what the program did.
const ABORTED = { words: "Aborted", status: 134 };
const DIVISION = { words: "Division by zero", status: 136 };
const QUOTIENT = { words: "Division overflow", status: 136 };
const SEGV = { words: "Segmentation fault", status: 139 };

// Each check's handler (__ubsan_handle_NAME_abort): the signal a native
// build's crash gives for it (a division by zero and a null pointer crash
// a native build; every other check aborts, as the sanitizers' runtime
// does), and what was done.
const checks = {
  add_overflow: [ABORTED, "a signed integer overflowed (+)"],
  sub_overflow: [ABORTED, "a signed integer overflowed (-)"],
  mul_overflow: [ABORTED, "a signed integer overflowed (*)"],
  negate_overflow: [ABORTED, "a signed integer overflowed (unary -)"],
  // The check cannot tell the two apart: nearly always a zero divisor.
  divrem_overflow: [
    DIVISION,
    "an integer was divided by zero (or the most negative number of its type by -1)",
  ],
  shift_out_of_bounds: [ABORTED, "a shift too far (or of a negative number)"],
  out_of_bounds: [ABORTED, "an index out of bounds of its array"],
  local_out_of_bounds: [ABORTED, "an index out of bounds of its array"],
  type_mismatch: [SEGV, "a null pointer was used"],
  pointer_overflow: [SEGV, "pointer arithmetic out of range (or on a null pointer)"],
  // Its place is the last line that ran in the function.
  missing_return: [ABORTED, "after this line, the function reached its end with no return"],
  builtin_unreachable: [ABORTED, "__builtin_unreachable() was reached"],
  load_invalid_value: [ABORTED, "a bool or an enum held a value that it cannot hold"],
  float_cast_overflow: [ABORTED, "a real number too large for the integer it was converted to"],
  vla_bound_not_positive: [ABORTED, "an array's length that is not positive"],
  nonnull_arg: [SEGV, "a null pointer passed where none may be"],
  nonnull_return: [SEGV, "a null pointer returned where none may be"],
  invalid_builtin: [ABORTED, "a builtin function given a value it does not take"],
};

// WebAssembly's traps, as V8 words them (a RangeError for a call stack
// that ran out), and the signal a native build gets instead.
/** @type {[RegExp, {words: string, status: number}, string][]} */
const traps = [
  [/unreachable/, ABORTED, ""],
  [/divide by zero|remainder by zero/, DIVISION, ""],
  [
    /divide result unrepresentable|integer overflow/,
    QUOTIENT,
    "the most negative number of its type was divided by -1, whose answer does not fit it",
  ],
  [
    /call stack|too much recursion/i,
    SEGV,
    "the call stack ran out (a recursion without end, or one deeper than a browser lets a run go: some thousands of calls)",
  ],
  [/memory access out of bounds|table index|null function|signature mismatch/, SEGV, ""],
];

/**
 * The line of main.cpp where a crash happened: that of the innermost frame
 * with a row of main.cpp, or, where that frame's row is a header's (code
 * inlined from the library), the row of main.cpp before it.
 * @param {number[]} frames
 * @param {ReturnType<typeof import("./lines.js").lineTable>} table
 * @returns {number|null}
 */
export function crashLine(frames, table) {
  const ours = (row) => row.line > 0 && /(^|\/)main\.cpp$/.test(row.file);
  for (const offset of frames) {
    const row = lineAt(table, offset);
    if (!row) continue;
    if (ours(row)) return row.line;
    const before = row.before.find(ours);
    if (before) return before.line;
  }
  return null;
}

// libc++ built without exceptions aborts where it would throw, saying what
// it would have thrown (the run's fault "abort:…", never the output).
const unthrown = /(\w+) was thrown in -fno-exceptions mode(?: with message "(.*)")?/;

// What a stack that ran out says (the run's fault "stack"), and a call
// that the page cannot make.
const STACK =
  "the stack ran out (a recursion without end, or one deeper than a browser lets a run go: " +
  "some thousands of calls; or local arrays over the stack's 8 MiB)";
const unavailable = {
  system:
    "system() cannot run a command here: the page runs no other program (no shell, " +
    "no fork, exec or popen), so the run ends at the call",
};

/**
 * What the terminal says of a run that crashed.
 * @param {{fault?: string, frames?: number[], type?: string, message: string, output: Uint8Array}} result
 *   runProgram's
 * @param {ReturnType<typeof import("./lines.js").lineTable>} table  the module's line table, or null
 * @returns {{words: string, status: number, line: number|null, what: string, text: string}}
 *   words: the shell's; text: all of it, a sentence
 */
export function crashReport(result, table) {
  const fault = result.fault ?? result.message;
  let signal = ABORTED;
  let what = "";
  if (fault.startsWith("ubsan:")) {
    const name = fault.slice(6);
    const [kind, words] = checks[name] ?? [ABORTED, name.replace(/_/g, " ")];
    signal = kind;
    what = `undefined behaviour: ${words}`;
    // A long is 32 bits in the page (wasm32), where it is 64 natively.
    if (/^(unsigned )?long$/.test(result.type ?? ""))
      what += `, in a ${result.type}, which is 32 bits here, as an int is (a long long is 64)`;
  } else if (fault === "stack") {
    signal = SEGV;
    what = STACK;
  } else if (fault.startsWith("unavailable:")) {
    signal = ABORTED;
    what = unavailable[fault.slice(12)] ?? `${fault.slice(12)}() cannot work in the page`;
  } else if (fault.startsWith("abort:")) {
    const said = unthrown.exec(fault);
    const text = fault.slice(6);
    if (said?.[1] === "bad_alloc")
      what = `out of memory: the program asked for more than its ${MEMORY_LIMIT / 2 ** 20} MiB`;
    else if (/thread constructor failed/.test(text))
      what = "a std::thread could not start: threads are not available in the page";
    else if (said)
      what =
        `std::${said[1]} was thrown${said[2] !== undefined ? ` ("${said[2]}")` : ""}, ` +
        "and exceptions are off in the page's compiler, so nothing can catch it";
  } else {
    const trap = traps.find(([pattern]) => pattern.test(fault));
    if (trap) [, signal, what] = trap;
    else what = fault;
  }
  const line = crashLine(result.frames ?? [], table);
  const text =
    `${signal.words} (status ${signal.status})` +
    (line ? ` at line ${line}` : "") +
    (what ? `: ${what}.` : ".");
  return { words: signal.words, status: signal.status, line, what, text };
}
