// The charts drawn from the code (page/core/flowchart.js), held against the
// steps they are lit by: for each shipped program's main.cpp and each edit
// of site/tests/edits.mjs, built as the page builds an edit for stepping
// (page/editor/edit-trace.js, the page's own compiler run in Node), each
// run on its inputs (a guide's sessions and odd input; an edit's own) lights
// only boxes and arrows of its chart, each box after the last along an
// arrow of the chart, and every step of main lights a box or an arrow.
//
// The traced builds take seconds each, so they are made in a few worker
// threads at once, the shipped programs first; an edit's build that
// site.edittrace has made and kept is taken instead (build-cache.mjs): this
// test only runs the builds, which site.edittrace holds against gdb.
import assert from "node:assert/strict";
import { availableParallelism } from "node:os";
import { before, test } from "node:test";
import { isMainThread, parentPort, Worker, workerData } from "node:worker_threads";
import { nodeClang } from "../build/compiler.mjs";
import { stepView, traceProgram } from "../page/core/trace.js";
import { traceEdit } from "../page/editor/edit-trace.js";
import { keptOrMade, traceKey } from "./build-cache.mjs";
import { edits, shipped, traceFlags } from "./edits.mjs";
import { oddInputs, programs, sessions, typedLines } from "./programs.mjs";

if (!isMainThread) {
  let clang = null;
  for (const { name, source } of workerData) {
    const made = await keptOrMade(traceKey(source, traceFlags, name), async () => {
      clang ??= await nodeClang();
      return traceEdit(clang, source, traceFlags, name);
    });
    parentPort.postMessage({ name, made });
  }
  process.exit(0);
}

const jobs = [
  ...programs.map((program) => ({
    name: program,
    source: shipped(program),
    inputs: [
      ...new Set([
        ...sessions(program).map(({ screen }) => `${typedLines(program, screen).join("\n")}\n`),
        ...oddInputs,
      ]),
    ],
  })),
  ...edits.map(({ name, source, inputs }) => ({
    name,
    source,
    inputs: [...new Set([...inputs, ...oddInputs])],
  })),
];

let built; // name -> traceEdit's result
before(async () => {
  const threads = Math.max(1, Math.min(6, availableParallelism() - 1, jobs.length));
  built = new Map();
  await Promise.all(
    Array.from({ length: threads }, (_, t) => {
      const share = jobs
        .filter((_, i) => i % threads === t)
        .map(({ name, source }) => ({ name, source }));
      return new Promise((resolve, reject) => {
        const worker = new Worker(new URL(import.meta.url), { workerData: share });
        worker.on("message", ({ name, made }) => built.set(name, made));
        worker.on("error", reject);
        worker.on("exit", resolve);
      });
    }),
  );
});

const encoder = new TextEncoder();

test("each run lights its chart along the chart's arrows, a box or an arrow at every step", () => {
  for (const { name, inputs } of jobs) {
    const made = built.get(name);
    assert.equal(made?.ok, true, `${name}: ${made?.why}`);
    const { table } = made;
    assert.ok(table.chartSource, `${name}: a chart is drawn`);
    const { nodes, edges } = table.chart;
    const known = (target) =>
      target.includes("->")
        ? edges.some((e) => `${e.from}->${e.to}` === target)
        : Object.hasOwn(nodes, target);
    const joined = (a, b) =>
      edges.some(
        (e) =>
          (e.from === a && e.to === b) ||
          (`${e.from}->${e.to}` === b && e.from === a) ||
          (`${e.from}->${e.to}` === a && e.to === b),
      );
    const module = new WebAssembly.Module(made.wasm);
    for (const input of inputs) {
      const what = `${name} on ${JSON.stringify(input)}`;
      const trace = traceProgram(module, table, [encoder.encode(input), new Uint8Array()]);
      const lit = trace.steps.flatMap((step) => step.via);
      for (const target of lit) assert.ok(known(target), `${what}: ${target} is in the chart`);
      for (let i = 1; i < lit.length; i++)
        assert.ok(
          joined(lit[i - 1], lit[i]),
          `${what}: ${lit[i - 1]} is followed by ${lit[i]}, which no arrow joins\n${table.chartSource}`,
        );
      trace.steps.forEach((step, k) => {
        if (step.end) return;
        const row = table.rows[step.row];
        if (!step.fn) {
          assert.ok(
            row.target,
            `${what}: the step at line ${row.line}, column ${row.column} lights nothing\n${table.chartSource}`,
          );
          return;
        }
        // A step in a function of the program's own (salary_tax's lambda)
        // lights main's box of the call that it is in.
        const call = table.rows[step.frames.at(-1).row];
        assert.ok(call.target, `${what}: the call at line ${call.line} stands for a box`);
        assert.equal(
          stepView(table, trace, k, [], "").target,
          call.target,
          `${what}: step ${k + 1}`,
        );
      });
    }
  }
});
