// Stepping is a debugger's stepping: for every program, on its guide's
// sessions and on odd input, the traced build (run in Node through the
// page's own core/run.js and core/trace.js) stops where gdb's `next` stops in the
// native debug build (clang++-22 -O0 -g), step for step: the same line, the
// same locals with the same values (unassigned alike), the same output
// written out so far and the same text waiting in stdout's buffer, byte for
// byte (gdb's program writes to a pseudo-terminal, and nothing is flushed
// at a stop).
import assert from "node:assert/strict";
import path from "node:path";
import test from "node:test";
import { stepView, traceProgram } from "../page/core/trace.js";
import { assertSameSteps, gdbSteps, overSteps } from "./gdb.mjs";
import {
  oddInputs as odd,
  plantDir,
  programs,
  runNative,
  runWasm,
  sessions,
  siteDir,
  traced,
  typedLines,
} from "./programs.mjs";

const encoder = new TextEncoder();

// What has been typed when a run waits for its next line: each of the
// lines' beginnings, short of all of them.
const typedSoFar = (lines) => lines.map((_, n) => lines.slice(0, n).map((line) => `${line}\n`));

for (const program of programs) {
  test(program, async () => {
    const { module, table } = traced(path.join(siteDir, `${program}.trace.js`));
    const guide = sessions(program).map(
      ({ screen }) => `${typedLines(program, screen).join("\n")}\n`,
    );
    const inputs = [...new Set([...guide, ...odd])];
    // Where the browser build reads a number differently (salary_tax's
    // libc++, held against the native build in site.native), its steps
    // differ too.
    const same = (input) => {
      if (runWasm(program, input).output.equals(runNative(program, input).output)) return true;
      assert.equal(program, "salary_tax", `the builds differ on ${JSON.stringify(input)}`);
      return false;
    };
    const checked = await Promise.all(
      inputs.map(async (input) => {
        if (!same(input)) return 0;
        const chunks = [encoder.encode(input), new Uint8Array()];
        const trace = traceProgram(module, table, chunks);
        const gdb = await gdbSteps(program, input);
        const what = `${program} with input ${JSON.stringify(input)}`;
        assert.equal(trace.state, "exited", what);
        assert.equal(gdb.capped, false, what);
        assert.equal(gdb.waiting, false, what);
        assertSameSteps(table, trace, gdb, what);
        // Step over keeps main's steps, gdb's next (salary_tax's lambda passed over).
        if (table.functions.length > 1) {
          const next = await gdbSteps(program, input, { command: "next" });
          assertSameSteps(table, overSteps(trace), next, `${what}, stepped over`);
        }
        return 1;
      }),
    );
    assert.ok(checked.reduce((a, b) => a + b) > 0);

    // A run waiting for its next line, typed one line at a time: its last
    // step stands in the read, with the locals as that read has left them
    // (a >> b that has read a), as gdb shows them stopped there.
    const typed = sessions(program).flatMap(({ screen }) =>
      typedSoFar(typedLines(program, screen)),
    );
    const unique = [...new Map(typed.map((lines) => [lines.join(""), lines])).values()];
    const waited = await Promise.all(
      unique.map(async (lines) => {
        const input = lines.join("");
        if (!same(input)) return 0;
        const trace = traceProgram(
          module,
          table,
          lines.map((line) => encoder.encode(line)),
        );
        const gdb = await gdbSteps(program, input, { wait: true });
        const what = `${program} waiting after ${JSON.stringify(input)}`;
        assert.equal(trace.state, gdb.waiting ? "waiting" : "exited", what);
        assertSameSteps(table, trace, gdb, what);
        return gdb.waiting ? 1 : 0;
      }),
    );
    if (unique.length) assert.ok(waited.reduce((a, b) => a + b) > 0, `${program}: no run waited`);
  });
}

test("a run without end is traced to 10,000 steps, and the trace says so", () => {
  const { module, table } = traced(path.join(plantDir, "runaway.trace.js"));
  const chunks = [encoder.encode("7\n"), new Uint8Array()];
  const trace = traceProgram(module, table, chunks);
  assert.equal(trace.state, "capped");
  assert.equal(trace.steps.length, 10000);
  assert.match(
    stepView(table, trace, 9999, chunks, "").text,
    /^Step 10000 of 10000, line \d+: .*The trace stops here, at 10,000 steps/,
  );
});

test("a run that waits for input is traced up to its read, where its locals stand", () => {
  const { module, table } = traced(path.join(siteDir, "compare_two.trace.js"));
  const chunks = [encoder.encode("5\n")];
  const trace = traceProgram(module, table, chunks);
  assert.equal(trace.state, "waiting");
  const last = stepView(
    table,
    trace,
    trace.steps.length - 1,
    chunks,
    "$ build/default/bin/compare_two",
  );
  // std::cin >> a >> b has read a, and waits for b.
  assert.match(last.text, /, line 10: a = 5, b = 0\. The run waits here for input\.$/);
  assert.equal(last.screen, "$ build/default/bin/compare_two\nEnter two numbers\n5\n");
  const stopped = stepView(table, { ...trace, stopped: true }, trace.steps.length - 1, chunks, "");
  assert.match(
    stopped.text,
    /Ctrl-C stopped the run here, as it waited for input \(exit status 130\)\.$/,
  );
});
