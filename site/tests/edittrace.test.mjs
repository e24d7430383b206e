// Stepping through an edit: edited programs built as the page builds an
// edit's traced build (page/editor/edit-trace.js, with the page's own
// compiler, @yowasp/clang, run in Node), and their steps held against
// gdb's on a native build of the same edited file (clang++-22 -std=c++20
// -O0 -g), step by step: the line, the locals in sight, the output so far
// and what waits in stdout's buffer, as site.trace holds the shipped
// programs. The edits are mutations of
// the programs and a few small programs of their own; an edit whose main
// cannot be traced says why in a sentence. Each edit's just-run marks are
// held against gdb too, as site.ran holds the shipped programs'.
//
// The traced builds take seconds each, so they are made in a few worker
// threads at once. Each is built here anew, and kept (build-cache.mjs) for
// the tests that only run such builds (site.flowchart, site.questions).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { availableParallelism, tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { isMainThread, parentPort, Worker, workerData } from "node:worker_threads";
import { nodeClang } from "../build/compiler.mjs";
import { traceProgram } from "../page/core/trace.js";
import { traceEdit } from "../page/editor/edit-trace.js";
import { keepBuild, traceKey } from "./build-cache.mjs";
import { callEdits, edited, edits, traceFlags } from "./edits.mjs";
import { assertSameSteps, gdbSteps, overSteps } from "./gdb.mjs";
import { assertSameRan, gdbRan } from "./gdb_ran.mjs";

// In a worker thread: the traced builds of the sources it is given.
if (!isMainThread) {
  const clang = await nodeClang();
  const run = async (args, files, options) => clang(args, files, options);
  for (const { name, source } of workerData) {
    const made = await traceEdit(run, source, traceFlags, name);
    parentPort.postMessage({ name, made });
  }
  process.exit(0);
}

// Edits whose main cannot be traced, and the sentence the stepper shows.
const untraced = [
  {
    name: "a main that takes argc and argv",
    source: "int main(int argc, char **argv)\n{\n    return argc > 1 && argv[1] ? 0 : 1;\n}\n",
    why: /^This edit cannot be stepped through: it has no main\(\) to step through \(stepping follows int main\(\)\)\.$/,
  },
];

// An edit that runs without end: times_table without its loop's step.
const runaway = {
  name: "times_table without i++",
  source: edited("times_table", ["; i++)", ";)"]),
};

// The native compiler of the gdb builds: Clang 22, as the page's.
const nativeClang = "clang++-22";
const dir = mkdtempSync(path.join(tmpdir(), "edittrace-"));
let built; // name -> traceEdit's result
before(async () => {
  try {
    execFileSync(nativeClang, ["--version"], { stdio: "ignore" });
  } catch {
    assert.fail(
      `${nativeClang} is missing: install Debian's clang-22 (apt-get install clang-22), which builds the edits natively for gdb.`,
    );
  }
  const jobs = [...edits, ...callEdits, ...untraced, runaway].map(({ name, source }) => ({
    name,
    source,
  }));
  const threads = Math.max(1, Math.min(6, availableParallelism() - 1, jobs.length));
  built = new Map();
  await Promise.all(
    Array.from({ length: threads }, (_, t) => {
      const share = jobs.filter((_, i) => i % threads === t);
      return new Promise((resolve, reject) => {
        const worker = new Worker(new URL(import.meta.url), { workerData: share });
        worker.on("message", ({ name, made }) => {
          built.set(name, made);
          const { source } = jobs.find((job) => job.name === name);
          if (made.ok) keepBuild(traceKey(source, traceFlags, name), made);
        });
        worker.on("error", reject);
        worker.on("exit", resolve);
      });
    }),
  );
});
after(() => rmSync(dir, { recursive: true, force: true }));

const encoder = new TextEncoder();

test("edited programs step as gdb steps their native builds: function, line, frames, every value and output, step by step", async () => {
  await Promise.all(
    [...edits, ...callEdits].map(async ({ name, source, inputs }, n) => {
      const made = built.get(name);
      assert.equal(made?.ok, true, `${name}: ${made?.why}`);
      const file = path.join(dir, `edit${n}.cpp`);
      const binary = path.join(dir, `edit${n}`);
      writeFileSync(file, source);
      execFileSync(nativeClang, ["-std=c++20", "-O0", "-g", "-w", file, "-o", binary], {
        stdio: ["ignore", "ignore", "pipe"],
      });
      const module = new WebAssembly.Module(made.wasm);
      for (const input of inputs) {
        const what = `${name}, with input ${JSON.stringify(input)}`;
        const trace = traceProgram(module, made.table, [encoder.encode(input), new Uint8Array()]);
        const gdb = await gdbSteps(binary, input);
        assert.equal(trace.state, "exited", what);
        assert.equal(gdb.capped, false, what);
        assertSameSteps(made.table, trace, gdb, what);
        // Step over, from the first step, is gdb's next from main.
        if (made.table.functions.length > 1) {
          const next = await gdbSteps(binary, input, { command: "next" });
          assertSameSteps(made.table, overSteps(trace), next, `${what}, stepped over`);
        }
        // Typed a line at a time, the run waits in each read (in a function
        // of its own, for some), its last step standing there, as gdb's.
        const lines = input.split(/(?<=\n)/).filter(Boolean);
        for (let typed = 0; typed < lines.length; typed++) {
          const sofar = lines.slice(0, typed).join("");
          const waiting = traceProgram(module, made.table, [encoder.encode(sofar)]);
          if (waiting.state !== "waiting") continue;
          const stopped = await gdbSteps(binary, sofar, { wait: true });
          assert.equal(stopped.waiting, true, `${what}, typed ${JSON.stringify(sofar)}`);
          assertSameSteps(made.table, waiting, stopped, `${what}, typed ${JSON.stringify(sofar)}`);
        }
      }
    }),
  );
});

test("an edit's just-run marks are the lines whose instructions gdb ran between its stops", async () => {
  await Promise.all(
    [...edits, ...callEdits].map(async ({ name, source, inputs }, n) => {
      const made = built.get(name);
      assert.equal(made?.ok, true, `${name}: ${made?.why}`);
      const file = path.join(dir, `ran${n}.cpp`);
      const binary = path.join(dir, `ran${n}`);
      writeFileSync(file, source);
      execFileSync(nativeClang, ["-std=c++20", "-O0", "-g", "-w", file, "-o", binary], {
        stdio: ["ignore", "ignore", "pipe"],
      });
      const module = new WebAssembly.Module(made.wasm);
      for (const input of inputs) {
        const chunks = [encoder.encode(input), new Uint8Array()];
        const trace = traceProgram(module, made.table, chunks);
        const what = `${name}, with input ${JSON.stringify(input)}`;
        assertSameRan(made.table, trace, chunks, await gdbRan(binary, input), what);
      }
    }),
  );
});

test("an edit's table: each function's arguments and locals, a chart of main's code, its own code", () => {
  const helper = built.get("times_table with a helper function");
  assert.deepEqual(
    helper.table.functions.map(({ name }) => name),
    ["main", "times"],
  );
  assert.deepEqual(
    helper.table.locals.map((local) => [local.fn, local.name, local.arg ?? 0]),
    [
      [0, "num", 0],
      [0, "i", 0],
      [0, "c", 0],
      [1, "a", 1],
      [1, "b", 2],
    ],
  );
  // Its chart is drawn from its main alone (the helper's rows light none
  // of it), and lights only what is in it (site.flowchart holds its runs to it).
  assert.match(helper.table.chartSource, /"c = times\(num, i\)"/);
  assert.doesNotMatch(helper.table.chartSource, /return static_cast/);
  for (const row of helper.table.rows)
    if (row.target && !row.target.includes("->")) assert.ok(row.target in helper.table.chart.nodes);
  assert.equal(
    helper.table.source.join("\n"),
    edits.find((edit) => edit.name === helper.table.program).source,
  );
  const search = built.get("a search with a bool, a char and a short");
  assert.deepEqual(
    search.table.locals.map(({ name, shape }) => [name, shape.k, shape.size]),
    [
      ["found", "bool", 1],
      ["mark", "char", 1],
      ["tries", "int", 2],
      ["x", "int", 4],
    ],
  );
});

test("an edit whose main cannot be traced says why, in a sentence", () => {
  for (const { name, why } of untraced) {
    const made = built.get(name);
    assert.equal(made.ok, false, name);
    assert.match(made.why, why, name);
  }
});

test("an edit's run is cut at 10,000 steps, as the shipped program's", () => {
  const made = built.get(runaway.name);
  assert.equal(made.ok, true, made.why);
  const trace = traceProgram(new WebAssembly.Module(made.wasm), made.table, [
    encoder.encode("7\n"),
    new Uint8Array(),
  ]);
  assert.equal(trace.state, "capped");
  assert.equal(trace.steps.length, 10_000);
});
