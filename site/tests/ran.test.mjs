import path from "node:path";
import test from "node:test";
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
  traced,
  typedLines,
} from "./programs.mjs";

const encoder = new TextEncoder();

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
