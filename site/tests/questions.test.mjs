// Predict, then check: for every program, on its guide's sessions and on odd
// input, and for a few edits on their own inputs, every question that going
// forward to a step asks (core/questions.js, from stepView's views) has for
// its answer the step's own values: the traced build's, run in Node through
// the page's own core/run.js and core/trace.js, which site.trace and
// site.edittrace hold against gdb. A value asked is the local's value at
// the step; a decision's way is the edge the run took out of it (and, where
// its condition reads as plain arithmetic of the locals, the way that
// condition gives); an output is the text the step wrote out. And every
// change in sight and every text written out is asked.
import assert from "node:assert/strict";
import test from "node:test";
import vm from "node:vm";
import { nodeClang } from "../build/compiler.mjs";
import { isRight, questionsFor } from "../page/core/questions.js";
import { stepView, traceProgram } from "../page/core/trace.js";
import { traceEdit } from "../page/editor/edit-trace.js";
import { keptOrMade, traceKey } from "./build-cache.mjs";
import { edits, traceFlags } from "./edits.mjs";
import { oddInputs, programs, sessions, traced, typedLines } from "./programs.mjs";

const encoder = new TextEncoder();
const decoder = new TextDecoder();

// A local's value as the trace holds it, against its shown answer.
function sameValue(local, raw, answer) {
  if (typeof raw === "string") return answer === raw; // 64 bits, or any value that is no number, as text
  if (local.kind === "bool") return answer === ["false", "true"][raw];
  if (local.shape?.k === "char") return answer.startsWith(`${raw} '`);
  if (local.kind === "float") {
    if (Number.isNaN(raw)) return answer === "nan";
    const read = { inf: Infinity, "-inf": -Infinity }[answer] ?? Number(answer);
    return Object.is(local.size === 4 ? Math.fround(read) : read, raw);
  }
  return Number(answer) === raw;
}

// The truth of a condition of plain arithmetic on the locals (a > b,
// i % 2 == 0), or undefined for any other.
function truthOf(condition, values) {
  if (!/^[\w\s<>=!%+\-*/&|().]+$/.test(condition)) return undefined;
  const names = condition.match(/[A-Za-z_]\w*/g) ?? [];
  if (!names.every((name) => typeof values[name] === "number")) return undefined;
  const js = condition.replace(/\b([A-Za-z_]\w*)\b/g, (name) => `(${values[name]})`);
  return Boolean(vm.runInNewContext(js));
}

// Holds every question of every step of a run to the run's own steps;
// returns how many questions of each kind were asked.
function checkRun(table, trace, chunks, what) {
  const { chart } = table;
  const locals = [...table.locals]; // an array of this realm (the table was made in a vm context)
  const kinds = { value: 0, decision: 0, output: 0 };
  let before = stepView(table, trace, 0, chunks, "");
  for (let k = 1; k < trace.steps.length; k++) {
    const at = `${what}, step ${k + 1}`;
    const view = stepView(table, trace, k, chunks, "");
    const step = trace.steps[k];
    const last = trace.steps[k - 1];
    const questions = questionsFor(view, before);
    for (const question of questions) {
      kinds[question.kind]++;
      assert.ok(isRight(question, question.answer), `${at}: its own answer is right`);
    }

    // Each local changed in sight, its new value; and only those.
    const changed = locals
      .map((local, i) => ({ local, i }))
      .filter(
        ({ i }) =>
          step.values[i] !== undefined &&
          step.values[i] !== null &&
          last.values[i] !== undefined &&
          !Object.is(step.values[i], last.values[i]),
      );
    const values = questions.filter((q) => q.kind === "value");
    assert.deepEqual(
      values.map((q) => q.name),
      changed.map(({ local }) => local.name),
      `${at}: the locals asked`,
    );
    values.forEach((q, n) => {
      const { local, i } = changed[n];
      assert.ok(sameValue(local, step.values[i], q.answer), `${at}: ${q.name} = ${q.answer}`);
    });

    // A decision's way: the edge out of it that the run took.
    // A call made or returned from: the function of the step's own frame.
    const calls = questions.filter((q) => q.call);
    const changedCall =
      before.frames?.[0] && step.frames?.[0] && before.frames[0].id !== step.frames[0].id;
    assert.equal(
      calls.length,
      table.functions?.length > 1 && changedCall ? 1 : 0,
      `${at}: a call asked`,
    );
    for (const q of calls)
      assert.equal(
        q.labels[q.answer],
        table.functions[step.fn].name,
        `${at}: the function that runs next`,
      );
    const decisions = questions.filter((q) => q.kind === "decision" && !q.call);
    assert.ok(decisions.length <= 1, `${at}: one decision`);
    for (const q of decisions) {
      const node = view.choice.node;
      const ways = chart.edges.filter((e) => e.from === node);
      assert.equal(q.ways.length, ways.length, `${at}: a way for each edge out of ${node}`);
      const taken = ways[q.answer];
      const path = [last.end ? null : table.rows[last.row].target, ...step.via];
      const went = path.some(
        (id, i) =>
          id === node && (path[i + 1] === taken.to || path[i + 1] === `${node}->${taken.to}`),
      );
      assert.ok(went, `${at}: the run went ${node} -> ${taken.to} (${taken.label})`);
      const shown = Object.fromEntries(
        locals.map((local, i) => [local.name, step.values[i]]).filter(([, v]) => v != null),
      );
      const branch = /^(yes|no)\b/.exec(taken.label);
      const truth = branch ? truthOf(chart.nodes[node].label, shown) : undefined;
      if (truth !== undefined)
        assert.equal(truth, branch[1] === "yes", `${at}: ${chart.nodes[node].label}`);
      const switched = /^switch \((\w+)\)$/.exec(chart.nodes[node].label);
      if (switched && typeof shown[switched[1]] === "number") {
        const value = shown[switched[1]];
        const cases = ways.map((e) => /^case (-?\d+)$/.exec(e.label)?.[1]).map(Number);
        const expected = cases.includes(value) ? `case ${value}` : /^(default|no case)$/;
        if (typeof expected === "string") assert.equal(taken.label, expected, at);
        else assert.match(taken.label, expected, at);
      }
    }
    assert.equal(decisions.length, view.choice ? 1 : 0, `${at}: a decision is asked`);

    // The text the step wrote out, when it wrote any.
    const waits = trace.state === "waiting" && k === trace.steps.length - 1;
    const wrote = decoder.decode(
      trace.output.subarray(last.output, waits ? trace.output.length : step.output),
    );
    const outputs = questions.filter((q) => q.kind === "output");
    if (wrote.trim()) {
      assert.equal(outputs.length, 1, `${at}: the output is asked`);
      assert.equal(`${outputs[0].answer}\n`, wrote.endsWith("\n") ? wrote : `${wrote}\n`, at);
    } else assert.equal(outputs.length, 0, `${at}: nothing written, nothing asked`);
    before = view;
  }
  return kinds;
}

const add = (a, b) => ({
  value: a.value + b.value,
  decision: a.decision + b.decision,
  output: a.output + b.output,
});

for (const program of programs) {
  test(program, () => {
    const { module, table } = traced(program);
    const guide = sessions(program).map(
      ({ screen }) => `${typedLines(program, screen).join("\n")}\n`,
    );
    let kinds = { value: 0, decision: 0, output: 0 };
    for (const input of new Set([...guide, ...oddInputs])) {
      const chunks = [encoder.encode(input), new Uint8Array()];
      const trace = traceProgram(module, table, chunks);
      kinds = add(kinds, checkRun(table, trace, chunks, `${program} on ${JSON.stringify(input)}`));
    }
    // A run waiting for its next line asks of its steps up to the read.
    const lines = typedLines(program, sessions(program)[0]?.screen ?? "") ?? [];
    if (lines.length) {
      const chunks = [encoder.encode(`${lines[0]}\n`)];
      const trace = traceProgram(module, table, chunks);
      checkRun(table, trace, chunks, `${program} waiting after ${JSON.stringify(lines[0])}`);
    }
    // Every program asks each kind: it reads, decides and writes.
    for (const kind in kinds) assert.ok(kinds[kind] > 0, `${program}: some ${kind} question`);
  });
}

// Edits of other shapes: a switch in a case, a bool, a char and a short, a
// goto out of two loops with a float, and text that waits in the buffer.
const chosen = [
  "greeting_select with a switch nested in its case 1",
  "a search with a bool, a char and a short",
  "a goto out of two loops, with a float",
  "a prompt without a line end, a printf and a flush",
];
// Their builds are those that site.edittrace made and kept, where it has
// (build-cache.mjs): this test only runs them.
test("edits: their questions' answers are their own steps' values", async () => {
  let clang = null;
  for (const name of chosen) {
    const { source, inputs } = edits.find((edit) => edit.name === name);
    const made = await keptOrMade(traceKey(source, traceFlags, name), async () => {
      clang ??= await nodeClang();
      return traceEdit((...args) => clang(...args), source, traceFlags, name);
    });
    assert.equal(made.ok, true, `${name}: ${made.why}`);
    const module = new WebAssembly.Module(made.wasm);
    for (const input of inputs) {
      const chunks = [encoder.encode(input), new Uint8Array()];
      const trace = traceProgram(module, made.table, chunks);
      checkRun(made.table, trace, chunks, `${name} on ${JSON.stringify(input)}`);
    }
  }
});
