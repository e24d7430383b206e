// Stepping through a run, as gdb's `next` steps through main. DOM-free: the
// stepper's Worker runs traceProgram and the stepper calls stepView; the
// tests and the site's build run both in Node.
//
// The traced module (PROGRAM.trace.js, made by site/build/trace.mjs) calls
// trace.row(id) at the start of each line-table row of main, and
// trace.local(id, address, size) when one of main's locals comes into
// being. A step is where gdb's `next` stops: main's first row, and then the
// start of a statement row whose line is not the line being stepped. A jump
// into the middle of a row, or onto a row that is no statement, makes that
// row's line the one being stepped, as gdb does.

import { OUTPUT_LIMIT, STEP_CAP } from "./limits.js";
import { runProgram } from "./run.js";

/**
 * Runs the traced module (through runProgram, run.js) on the input chunks,
 * and records each step.
 * @param {WebAssembly.Module} module  the traced build
 * @param {object} table  its table: rows, locals, scopes (site/build/trace.mjs)
 * @param {Uint8Array[]} chunks  the input, as runProgram takes it
 * @param {{maxSteps?: number, limit?: number}} [options]
 * @returns {{state: string, status: number, message: string, output: Uint8Array,
 *   reads: {chunk: number, at: number}[], capped: boolean, steps: {row: number,
 *   line: number, output: number, input: number, values: (number|null|undefined)[],
 *   via: string[]}[]}}
 *   state is runProgram's, or "capped" after maxSteps steps (10,000). A
 *   step's output is the bytes written so far (flushed at each step) and
 *   input the chunks that reads have begun; values holds each local's
 *   value, null before it is first assigned, undefined out of its scope;
 *   via, the chart targets passed since the step before, ending with this
 *   step's. reads says at which output length each chunk was first read.
 */
export function traceProgram(module, table, chunks, options) {
  const maxSteps = options?.maxSteps || STEP_CAP;
  const limit = options?.limit || OUTPUT_LIMIT;
  const { rows, locals, unset } = table;

  // The locals each row sees: those of its scope and the scopes around it.
  const visible = rows.map((row) => {
    const around = new Set();
    for (let scope = row.scope; scope; scope = table.scopes[scope]) around.add(scope);
    return locals.map((local) => around.has(local.scope));
  });

  const steps = [];
  const reads = [];
  const addresses = locals.map(() => 0);
  let capped = false;
  let started = false;
  let line = 0; // the line being stepped
  let target = null; // the chart target of the last row run
  let via = [];
  let run = null;

  function value(local, address) {
    const memory = new DataView(run.memory().buffer);
    let isUnset = true;
    for (let i = 0; i < local.size; i++)
      if (memory.getUint8(address + i) !== unset) isUnset = false;
    if (isUnset) return null;
    const signed = local.kind === "signed";
    switch (local.kind === "float" ? `f${local.size}` : (signed ? "i" : "u") + local.size) {
      case "f4":
        return memory.getFloat32(address, true);
      case "f8":
        return memory.getFloat64(address, true);
      case "i1":
        return memory.getInt8(address);
      case "u1":
        return memory.getUint8(address);
      case "i2":
        return memory.getInt16(address, true);
      case "u2":
        return memory.getUint16(address, true);
      case "i4":
        return memory.getInt32(address, true);
      case "u4":
        return memory.getUint32(address, true);
      case "i8":
        return String(memory.getBigInt64(address, true));
      case "u8":
        return String(memory.getBigUint64(address, true));
      default:
        return memory.getUint8(address) !== 0 ? 1 : 0; // bool
    }
  }

  function stop(id) {
    if (steps.length === maxSteps) {
      capped = true;
      run.stop("capped");
    }
    line = rows[id].line;
    steps.push({
      row: id,
      line,
      output: 0,
      input: run.typed(),
      values: locals.map((local, i) =>
        !visible[id][i] ? undefined : addresses[i] ? value(local, addresses[i]) : null,
      ),
      via,
    });
    via = [];
    return 1; // the module flushes standard output, then calls flushed()
  }

  const hooks = {
    row(id) {
      const row = rows[id];
      if (row.target && row.target !== target) {
        target = row.target;
        via.push(target);
      }
      if (!started) {
        started = true; // main's breakpoint, after its prologue
        return stop(id);
      }
      if (row.mid || (row.line !== line && !row.stmt)) line = row.line;
      else if (row.line !== line) return stop(id);
      return 0;
    },
    flushed() {
      steps[steps.length - 1].output = run.written();
    },
    local(id, address, size) {
      if (addresses[id]) return;
      addresses[id] = address;
      new Uint8Array(run.memory().buffer, address, size).fill(unset);
    },
  };

  const result = runProgram(module, chunks, limit, (view) => {
    run = view;
    return {
      imports: { trace: hooks },
      read: (chunk) => reads.push({ chunk, at: view.written() }),
    };
  });
  return Object.assign(result, { steps, reads, capped });
}

/**
 * What step k of a trace shows: the code to mark, the chart's target and
 * the edge just taken, the locals, the terminal's text, and all of it in
 * words for a screen reader.
 * @returns {{line: number, place: {line: number, from: ?number, to: ?number},
 *   ran: ?{line: number, from: ?number, to: ?number}, target: string,
 *   edge: ?{from: string, to: string, label: string, element: string},
 *   locals: {name: string, value: string, changed: boolean}[],
 *   decision: ?string, text: string, screen: string}}
 */
export function stepView(table, trace, k, chunks, command) {
  const { rows, locals, chart } = table;
  const step = trace.steps[k];
  const before = k > 0 ? trace.steps[k - 1] : null;
  const row = rows[step.row];
  const place = row.place || { line: row.line, from: null, to: null };
  const ran = before ? rows[before.row].place || { line: before.line, from: null, to: null } : null;
  const target = row.target;

  // A float in the shortest form that reads back as the same float; any
  // other number as it is.
  function show(local, v) {
    if (v === null) return "?";
    if (typeof v === "string") return v;
    if (local.kind !== "float") return String(v);
    if (Number.isNaN(v)) return "nan";
    if (!Number.isFinite(v)) return v < 0 ? "-inf" : "inf";
    if (Object.is(v, -0)) return "-0";
    if (local.size === 8) return String(v);
    for (let digits = 1; digits <= 9; digits++) {
      const text = String(Number(v.toPrecision(digits)));
      if (Math.fround(Number(text)) === v) return text;
    }
    return String(v);
  }
  const shown = [];
  locals.forEach((local, i) => {
    const v = step.values[i];
    if (v === undefined) return;
    const previous = before ? before.values[i] : v;
    shown.push({
      name: local.name,
      value: show(local, v),
      changed: before !== null && !Object.is(previous, v),
    });
  });

  // The edge just taken: the last move between two targets on the way here.
  const path = [before ? rows[before.row].target : null, ...step.via].filter(Boolean);
  let edge = null;
  let decision = null;
  const findEdge = (a, b) => {
    if (b.includes("->")) return chart.edges.find((e) => `${e.from}->${e.to}` === b) || null;
    if (a.includes("->")) return chart.edges.find((e) => `${e.from}->${e.to}` === a) || null;
    return chart.edges.find((e) => e.from === a && e.to === b) || null;
  };
  for (let i = path.length - 1; i > 0 && !edge; i--) edge = findEdge(path[i - 1], path[i]);
  // The last decision passed on the way here, in words.
  for (let i = path.length - 1; i > 0 && !decision; i--) {
    const e = findEdge(path[i - 1], path[i]);
    const node = e && chart.nodes[e.from];
    if (node?.decision && path[i - 1] === e.from)
      decision = outcome(node, e, i > 1 ? path[i - 2] : null);
  }

  // came: the target before the decision, to tell a loop's first pass.
  function outcome(node, e, came) {
    const label = node.label;
    const next = chart.nodes[e.to] ? chart.nodes[e.to].label : e.to;
    const branch = /^(yes|no)(?::\s*(.*))?$/.exec(e.label);
    if (branch) {
      const truth = branch[1] === "yes" ? "true" : "false";
      if (branch[2]) return `${label} is ${truth}, so ${branch[2]}: next, ${next}`;
      if (node.loop) {
        const again =
          came !== null && node.body.some((id) => came === id || came.startsWith(`${id}->`));
        const runs = again ? "the loop runs again" : "the loop's first pass begins";
        return `${label} is ${truth}, so ${branch[1] === "yes" ? runs : "the loop ends"}`;
      }
      return `${label} is ${truth}, so next: ${next}`;
    }
    const on = /\((.*)\)/.exec(label);
    const what = on ? on[1] : label;
    if (/^case /.test(e.label)) return `${what} is ${e.label.slice(5)}, so it goes to ${e.label}`;
    if (e.label === "default") return `${what} matches no case, so it goes to default`;
    return `${e.label}: next, ${next}`;
  }

  const values = shown.map((local) => `${local.name} = ${local.value}`).join(", ");
  let text = `Step ${k + 1} of ${trace.steps.length}, line ${step.line}: ${values}`;
  if (decision) text += `. ${decision}.`;
  if (k === trace.steps.length - 1 && trace.capped) {
    text += `${decision ? " " : ". "}The trace stops here, at ${trace.steps.length.toLocaleString("en")} steps.`;
  }

  // The terminal as it stood: the output so far, and each line typed shown
  // where the program began to read it. A run that waits for input stands
  // at its read with all that was typed.
  const waits = trace.state === "waiting" && k === trace.steps.length - 1;
  const upTo = waits ? { input: Infinity, output: trace.output.length } : step;
  const decoder = new TextDecoder();
  let screen = command ? `${command}\n` : "";
  let at = 0;
  for (const read of trace.reads) {
    if (read.chunk >= upTo.input || read.at > upTo.output) break;
    screen += decoder.decode(trace.output.subarray(at, read.at), { stream: true });
    screen += decoder.decode(chunks[read.chunk], { stream: true });
    at = read.at;
  }
  screen += decoder.decode(trace.output.subarray(at, upTo.output));
  if (waits)
    for (const chunk of chunks.slice(trace.reads.length))
      screen += decoder.decode(chunk, { stream: true });

  return { line: step.line, place, ran, target, edge, locals: shown, decision, text, screen };
}
