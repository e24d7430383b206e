// What the tests of edits share: an edit compiled as the page compiles it
// (the page's own Clang, run in Node by compiler.mjs's nodeClang, with the
// flags, files and sections that the page's compiler Worker uses), run as
// the page runs it (core/run.js, and the crash worded as the terminal's
// Worker words it), and the same code built and run natively.
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import {
  compileFlags,
  lineSections,
  linkFiles,
  linkFlags,
  nodeClang,
  warningFlags,
} from "../build/compiler.mjs";
import { parseDiagnostics, stripColours } from "../page/core/diagnostics.js";
import { crashReport, shellStatus } from "../page/core/faults.js";
import { keepSections, lineTable } from "../page/core/lines.js";
import { runProgram } from "../page/core/run.js";

let clang = null;

/**
 * An edit compiled as the page's compiler Worker compiles it (without the
 * precompiled header, which changes how fast, not what).
 * @param {string} source  main.cpp
 * @returns {Promise<{ok: boolean, wasm: Uint8Array|null, diagnostics: string,
 *   errors: import("../page/core/diagnostics.js").Diagnostic[]}>}
 */
export async function compileEdit(source) {
  clang ??= nodeClang();
  const run = await clang;
  try {
    const out = await run(
      [...compileFlags, ...warningFlags, "main.cpp", "-o", "main.wasm", ...linkFlags],
      { "main.cpp": source, ...linkFiles },
    );
    return {
      ok: true,
      wasm: keepSections(out["main.wasm"], lineSections),
      diagnostics: "",
      errors: [],
    };
  } catch (error) {
    const diagnostics = stripColours(error.message.split("\n").slice(1).join("\n"));
    return { ok: false, wasm: null, diagnostics, errors: parseDiagnostics(diagnostics) };
  }
}

/**
 * An edit's module run as the terminal's Worker runs it, with all of input
 * and then its end: the result, and for a crash its report.
 * @param {Uint8Array} wasm
 * @param {string} [input]
 * @returns {{state: string, status: number, output: string,
 *   report: ReturnType<typeof crashReport>|null}}
 *   status, as the terminal shows it (modulo 256, or the crash's)
 */
export function runEdit(wasm, input = "") {
  const result = runProgram(new WebAssembly.Module(wasm), [
    new TextEncoder().encode(input),
    new Uint8Array(),
  ]);
  const report = result.state === "crashed" ? crashReport(result, lineTable(wasm)) : null;
  return {
    state: result.state,
    status: report ? report.status : shellStatus(result.status),
    output: new TextDecoder().decode(result.output),
    report,
  };
}

/**
 * The code built natively and run on input from a pipe, under a time
 * limit: plain (clang++-22 -O0, which a learner's terminal would run) or
 * with the sanitizers (g++'s address and undefined-behaviour sanitizers,
 * stopping at the first finding: Debian's clang-22 has no runtime of them).
 * @param {string} source
 * @param {string} [input]
 * @param {{sanitized?: boolean}} [options]
 * @returns {{status: number, stdout: string, stderr: string}}
 *   status, as a shell has it (128 + the signal's number for a signal)
 */
export function runNativeEdit(source, input = "", { sanitized = false } = {}) {
  const dir = mkdtempSync(path.join(tmpdir(), "edit-"));
  try {
    writeFileSync(path.join(dir, "main.cpp"), source);
    const program = path.join(dir, "main");
    const [compiler, flags] = sanitized
      ? ["g++", ["-fsanitize=address,undefined", "-fno-sanitize-recover=all"]]
      : ["clang++-22", []];
    const built = spawnSync(
      compiler,
      ["-std=c++20", "-O0", "-g", "-w", ...flags, "main.cpp", "-o", program],
      { cwd: dir, encoding: "utf8", timeout: 60000 },
    );
    if (built.status !== 0) throw new Error(`${compiler} failed:\n${built.stderr}`);
    const ran = spawnSync(program, {
      cwd: dir,
      input,
      encoding: "utf8",
      timeout: 10000,
      // No core dumps, and ASan's report without colour.
      env: { ...process.env, ASAN_OPTIONS: "color=never:detect_leaks=0" },
    });
    if (ran.error) throw ran.error;
    const signals = { SIGABRT: 6, SIGFPE: 8, SIGSEGV: 11, SIGILL: 4, SIGBUS: 7 };
    return {
      status: ran.signal ? 128 + (signals[ran.signal] ?? 0) : ran.status,
      stdout: ran.stdout,
      stderr: ran.stderr,
    };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
