// The stepper's "just run" marks are what ran: for every program, on its
// guide's sessions, on odd input and on the inputs that take the programs
// down their paths (the site's build checks the chart's edges on them), the
// lines that stepView marks as run
// since the step before (its ran) are, step for step, the lines of main
// whose instructions gdb ran between its stops on the native debug build
// (clang++-22 -O0 -g), stepping by instructions (gdb_ran.py): a lone jump
// left out, such as the join after an if-else chain, which the line table
// gives the last branch's line, unless the run stood at it (a break, a goto).
// gdb steps by instructions slowly: of the inputs that take the traced build
// down the same path (the same rows run, between the same steps), only the
// first is run under gdb; site.trace holds the steps themselves to gdb's.
import { readFileSync } from "node:fs";
import path from "node:path";
import test from "node:test";
import vm from "node:vm";
import { gunzipSync } from "node:zlib";
import { pathInputs } from "../build/trace.mjs";
import { traceProgram } from "../page/core/trace.js";
import { assertSameRan, gdbRan } from "./gdb_ran.mjs";
import {
  oddInputs as odd,
  programs,
  runNative,
  runWasm,
  sessions,
  siteDir,
  typedLines,
} from "./programs.mjs";

const encoder = new TextEncoder();

// A built trace file (PROGRAM.trace.js) read as the page reads it.
function traced(file) {
  const context = {};
  vm.runInNewContext(readFileSync(file, "utf8"), context);
  const { wasmGzip, table } = context.site.files.trace;
  return { module: new WebAssembly.Module(gunzipSync(Buffer.from(wasmGzip, "base64"))), table };
}

for (const program of programs) {
  test(program, async () => {
    const { module, table } = traced(path.join(siteDir, `${program}.trace.js`));
    const guide = sessions(program).map(
      ({ screen }) => `${typedLines(program, screen).join("\n")}\n`,
    );
    const paths = new Map(); // a traced run's rows, step by step -> its first input
    for (const input of new Set([...guide, ...odd, ...pathInputs])) {
      // (salary_tax's libc++ reads some odd reals differently: site.native)
      if (!runWasm(program, input).output.equals(runNative(program, input).output)) continue;
      const chunks = [encoder.encode(input), new Uint8Array()];
      const trace = traceProgram(module, table, chunks);
      const key = JSON.stringify(trace.steps.map((step) => [step.row, step.ran]));
      if (!paths.has(key)) paths.set(key, { input, chunks, trace });
    }
    await Promise.all(
      [...paths.values()].map(async ({ input, chunks, trace }) => {
        const gdb = await gdbRan(program, input);
        assertSameRan(table, trace, chunks, gdb, `${program} with input ${JSON.stringify(input)}`);
      }),
    );
  });
}
