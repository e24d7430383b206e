// Stepping through a run, as gdb's `step` steps through it, into the
// program's own functions. DOM-free: the stepper's Worker runs
// traceProgram and the stepper calls stepView; the tests and the site's
// build run both in Node.
//
// The traced module (PROGRAM.trace.js, made by site/build/trace.mjs) calls
// trace.row(id) at the start of each line-table row of its traced
// functions (main and those of the program's own file), trace.local(id,
// address, size) when one of their locals or arguments comes into being,
// trace.enter(fn) and trace.leave(fn) as each begins and returns, and
// trace.call() before a call of one of them. A step is where gdb's `step`
// stops: main's first row, a called function's first row, and then the
// start of a statement row whose line is not the line being stepped. A
// jump into the middle of a row, or onto a row that is no statement, makes
// that row's line the one being stepped, as gdb does, and so does a return
// into the middle of its call's row. A function that the library called
// is run through without a step, as gdb's step does not stop in it.
//
// Nothing is flushed at a step: a step's output is what the program has
// written (what a terminal shows), and at each step the module hands
// trace.pending(file, count) stdout and __fpending(stdout), so that what
// waits in stdout's buffer (wasi-libc's FILE, from wbase to wpos) is read
// apart: the text a terminal does not show yet.

import { shellStatus } from "./faults.js";
import { OUTPUT_LIMIT, STEP_CAP } from "./limits.js";
import { runProgram } from "./run.js";
import { valueReader, valueText } from "./values.js";

export { stepOut, stepOver } from "./step-moves.js";

/**
 * Runs the traced module (through runProgram, run.js) on the input chunks,
 * and records each step.
 * @param {WebAssembly.Module} module  the traced build
 * @param {object} table  its table: rows, locals, scopes (site/build/trace.mjs)
 * @param {Uint8Array[]} chunks  the input, as runProgram takes it
 * @param {{maxSteps?: number, limit?: number}} [options]
 * @returns {{state: string, status: number, message: string, output: Uint8Array,
 *   reads: {chunk: number, at: number}[], capped: boolean, steps: {row: number,
 *   line: number, output: number, pending: Uint8Array, input: number,
 *   values: (number|null|undefined)[], via: string[], ran: number[]}[]}}
 *   state is runProgram's, or "capped" after maxSteps steps (10,000). A
 *   step's output is the bytes written so far (what reached the terminal),
 *   pending what waits in stdout's buffer, not yet written, and input the
 *   chunks that reads have begun; ran, the rows that ran since the step
 *   before (each once, in the order first run); values holds each local's
 *   value, null before it is first assigned, undefined out of its scope;
 *   via, the chart targets passed since the step before, ending with this
 *   step's. reads says at which output length each chunk was first read.
 *   A run that waits has its last step's values and output as they stand
 *   in the read; a run that exited ends with a step {end: true, row: -1,
 *   line: 0}, after main has returned, where no local is in scope.
 */
export function traceProgram(module, table, chunks, options) {
  const maxSteps = options?.maxSteps || STEP_CAP;
  const limit = options?.limit || OUTPUT_LIMIT;
  const { rows, locals, unset } = table;

  // The locals each row sees: its function's, of its scope and the scopes around it.
  const visible = rows.map((row) => {
    const around = new Set();
    for (let scope = row.scope; scope; scope = table.scopes[scope]) around.add(scope);
    return locals.map((local) => (local.fn ?? 0) === (row.fn ?? 0) && around.has(local.scope));
  });
  const shapeOf = (local) =>
    local.shape ?? {
      k: local.kind === "float" ? "float" : local.kind === "bool" ? "bool" : "int",
      size: local.size,
      signed: local.kind === "signed",
    };
  const shaped = locals.map((local) => ({ ...local, shape: shapeOf(local) }));

  const steps = [];
  const reads = [];
  let capped = false;
  let started = false; // main has been entered (gdb's breakpoint at main)
  let ended = false; // main has returned
  let entering = false; // a function was just entered: its first row is a stop
  let direct = false; // a traced function is being called from a traced one
  let hidden = 0; // how deep the run is in traced functions that the library called
  let serial = 0;
  /** @type {{id: number, fn: number, row: number, addresses: Map<number, number>}[]} */
  const frames = []; // the traced functions running, outermost first
  let line = 0; // the line being stepped
  let target = null; // the chart target of the last row run
  let via = [];
  let ran = []; // the rows run since the last step
  let file = 0; // stdout's FILE, once the module has handed it over
  let run = null;
  let reader = null;
  let heapBase = 2 ** 32;
  const none = new Uint8Array();

  // What waits in the buffer of the FILE at address at, as __fpending
  // counts it: wasi-libc's FILE is musl's, less a field (mustbezero_1),
  // with wend, wpos and wbase at 16, 20 and 24; the hook checks the count.
  function buffered(at) {
    const memory = new DataView(run.memory().buffer);
    if (!at || !memory.getUint32(at + 16, true)) return none;
    const start = memory.getUint32(at + 24, true);
    return new Uint8Array(run.memory().buffer.slice(start, memory.getUint32(at + 20, true)));
  }

  // Each frame's values, innermost first: its locals in sight at its row
  // (the step's row for the innermost, the call's for the others). A deep
  // recursion keeps the innermost FRAMES_KEPT - 1 frames and main's (and
  // the pointers' targets among them), so that a step costs the same at
  // any depth; the step's depth counts them all.
  function snapshot(innermostRow) {
    reader.refresh();
    const rowOf = (i) => (i === frames.length - 1 ? innermostRow : frames[i].row);
    const kept = [0];
    for (let i = Math.max(1, frames.length - (FRAMES_KEPT - 1)); i < frames.length; i++)
      kept.push(i);
    const targets = [];
    for (const i of kept) {
      for (const [id, address] of frames[i].addresses) {
        if (visible[rowOf(i)]?.[id] && shaped[id].shape.k !== "ref")
          targets.push({ name: locals[id].name, address, shape: shaped[id].shape });
      }
    }
    return kept
      .map((i) => ({
        id: frames[i].id,
        fn: frames[i].fn,
        row: rowOf(i),
        values: shaped.map((local, j) =>
          !visible[rowOf(i)]?.[j]
            ? undefined
            : frames[i].addresses.has(j)
              ? reader.value(local, frames[i].addresses.get(j), targets)
              : null,
        ),
      }))
      .reverse();
  }

  function stop(id) {
    if (steps.length === maxSteps) {
      capped = true;
      run.stop("capped");
    }
    line = rows[id].line;
    const shot = snapshot(id);
    steps.push({
      row: id,
      line,
      fn: rows[id].fn ?? 0,
      frame: shot[0].id,
      depth: frames.length,
      output: run.written(),
      pending: none,
      input: run.typed(),
      values: shot[0].values,
      frames: shot,
      via,
      ran,
    });
    via = [];
    ran = [id];
    return 1; // the module calls pending(stdout, __fpending(stdout))
  }

  const hooks = {
    enter(fn) {
      if (ended) return;
      if (!started) {
        if (fn !== 0) return; // a constructor of a global, before main
        started = true;
      } else if (hidden || !direct) {
        hidden++; // called by the library: a debugger's step does not stop in it
        return;
      }
      direct = false;
      frames.push({ id: serial++, fn, row: -1, addresses: new Map() });
      entering = true;
    },
    leave() {
      if (!started || ended) return;
      if (hidden) {
        hidden--;
        return;
      }
      frames.pop();
      entering = false;
      if (!frames.length) ended = true;
      // Back in the caller, in the middle of the call's row: its line is
      // the one being stepped, as gdb's step steps on to the next line.
      else line = rows[frames[frames.length - 1].row].line;
    },
    call() {
      if (started && !ended && !hidden) direct = true;
    },
    heap(base) {
      heapBase = base;
    },
    row(id) {
      if (!started || ended || hidden) return 0;
      direct = false;
      frames[frames.length - 1].row = id;
      const row = rows[id];
      if (row.target && row.target !== target) {
        target = row.target;
        via.push(target);
      }
      if (entering) {
        entering = false; // main's breakpoint, or a function's first line, after its prologue
        return stop(id);
      }
      if (row.mid || (row.line !== line && !row.stmt)) line = row.line;
      else if (row.line !== line) return stop(id);
      if (!ran.includes(id)) ran.push(id);
      return 0;
    },
    pending(at, count) {
      file = at;
      const bytes = buffered(at);
      if (bytes.length !== count)
        throw new Error(`stdout's buffer holds ${count} bytes, but ${bytes.length} were read`);
      steps[steps.length - 1].pending = bytes;
    },
    local(id, address, size) {
      if (!started || ended || hidden) return;
      const frame = frames[frames.length - 1];
      if (frame.addresses.has(id)) return;
      frame.addresses.set(id, address);
      // A local (not an argument, whose value is there) is unset until assigned.
      if (size) new Uint8Array(run.memory().buffer, address, size).fill(unset);
    },
  };

  const result = runProgram(module, chunks, limit, (view) => {
    run = view;
    reader = valueReader(
      () => view.memory().buffer,
      unset,
      () => heapBase,
    );
    return {
      imports: { trace: hooks },
      read: (chunk) => reads.push({ chunk, at: view.written() }),
    };
  });
  const last = steps[steps.length - 1];
  if (result.state === "waiting" && last && frames.length) {
    // The run stands in a read: its last step shows the locals as they are
    // there (a >> b has read a), as gdb shows them stopped in the read.
    const row = frames[frames.length - 1].row;
    const shot = snapshot(row);
    Object.assign(last, { row, line: rows[row].line, fn: rows[row].fn ?? 0, frame: shot[0].id });
    Object.assign(last, { depth: frames.length });
    last.frames = shot;
    last.values = shot[0].values;
    last.output = run.written();
    last.pending = buffered(file);
  } else if (result.state === "exited" && last) {
    // The end, as gdb reports the program's exit: main's locals are gone.
    steps.push({
      row: -1,
      line: 0,
      end: true,
      fn: -1,
      frame: -1,
      depth: 0,
      output: result.output.length,
      pending: none,
      input: run.typed(),
      values: locals.map(() => undefined),
      frames: [],
      via: [],
      ran,
    });
  }
  return Object.assign(result, { steps, reads, capped });
}

/**
 * The locals in sight in a frame's values (undefined where not in sight),
 * as a debugger lists them: the outermost block's first, then by line.
 * @returns {number[]}  their indices in table.locals
 */
export function inSightOrder(table, values) {
  const depth = (scope) => {
    let n = 0;
    const parents = table.scopes ?? {};
    for (let at = scope; parents[at]; at = parents[at]) n++;
    return n;
  };
  return table.locals
    .flatMap((_, i) => (values[i] === undefined ? [] : [i]))
    .map((i) => ({ i, depth: depth(table.locals[i].scope), arg: table.locals[i].arg ?? 0 }))
    .sort(
      (a, b) =>
        a.depth - b.depth ||
        (b.arg > 0) - (a.arg > 0) ||
        a.arg - b.arg ||
        table.locals[a.i].line - table.locals[b.i].line ||
        a.i - b.i,
    )
    .map(({ i }) => i);
}

/** The frames a step keeps, at most: the innermost ones and main's. */
export const FRAMES_KEPT = 16;

// The most characters of code or output that a step's announcement quotes.
const QUOTED = 60;

/**
 * What step k of a trace shows: the code to mark, the chart's target and
 * the edge just taken, the locals, the terminal's text and what waits in
 * the output buffer, and all of it in words: text, shown under the step
 * buttons, and said, what a screen reader hears of the step (the line's
 * code, the decision or jump just made, the variables that changed, the
 * output the step wrote and what waits unwritten, in one sentence). A trace
 * with stopped set (the stepper sets it when Ctrl-C ended the terminal's
 * run) was stopped at its last step.
 * @returns {{line: number, place: ?{line: number, from: ?number, to: ?number},
 *   ran: {line: number, from: ?number, to: ?number}[], target: ?string,
 *   edge: ?{from: string, to: string, label: string, element: string},
 *   locals: {name: string, value: string, changed: boolean}[],
 *   decision: ?string, choice: ?{node: string, line: number, condition: string, ways: string[],
 *   labels: string[], taken: number}, text: string, said: string, screen: string, wrote: string,
 *   pending: string}}
 *   place is null at a run's end step, after main has returned. ran holds
 *   every part of a line that ran since the step before (a for's start and
 *   its test, say), in the order of the code: a row's columns where the
 *   chart gives them, else its whole line. screen is what reached the
 *   terminal, and wrote what of it this step wrote; pending, the text that
 *   the program has written to stdout but that waits in its buffer (a line
 *   without its end, before a flush). choice is the decision told in
 *   decision: its node, its line, its condition, each way out of it in the words
 *   that decision would have said and by its edge's label, and the index
 *   of the way taken.
 */
export function stepView(table, trace, k, chunks, command) {
  const { rows, locals, chart } = table;
  const count = trace.steps.length;
  const step = trace.steps[k];
  const before = k > 0 ? trace.steps[k - 1] : null;
  const placeOf = (s) =>
    s.end ? null : rows[s.row].place || { line: s.line, from: null, to: null };
  const place = placeOf(step);

  // The parts of lines that ran since the step before: each row's place,
  // a whole line taking in its parts; in the order of the code. A row with
  // no place on a line that has parts (a for's own jump, at its keyword)
  // marks nothing of its own.
  const ran = [];
  const parted = new Set(rows.filter((row) => row.place?.from != null).map((row) => row.line));
  for (const id of step.ran ?? (before ? [before.row] : [])) {
    if (!rows[id].place && parted.has(rows[id].line)) continue;
    if (rows[id].jump && id !== before?.row) continue; // a jump alone runs no statement
    const at = rows[id].place || { line: rows[id].line, from: null, to: null };
    const same = (p) => p.line === at.line && (p.from === null || p.from === at.from);
    if (ran.some(same)) continue;
    if (at.from === null)
      for (let i = ran.length - 1; i >= 0; i--) if (ran[i].line === at.line) ran.splice(i, 1);
    ran.push({ line: at.line, from: at.from, to: at.to });
  }
  ran.sort((a, b) => a.line - b.line || (a.from ?? 0) - (b.from ?? 0));
  // The box lit: the step's row's; where the row stands for none of the
  // chart (main's closing brace, where its strings are destroyed, or a
  // step in a function that main's chart does not hold), the last box the
  // run passed (in a function, the box of main's call).
  let target = step.end ? null : rows[step.row].target;
  for (let j = k; !step.end && !target && j >= 0; j--) {
    const passed = trace.steps[j].via.filter((id) => !id.includes("->"));
    target = passed.at(-1) ?? (j < k ? rows[trace.steps[j].row]?.target : null) ?? null;
  }

  // Each value in the words of its type; a name that another local in
  // sight shares (a shadowed one) is told apart by the line it is declared on.
  const shapeOf = (local) =>
    local.shape ?? {
      k: local.kind === "float" ? "float" : local.kind === "bool" ? "bool" : "int",
      size: local.size,
    };
  // A frame's values in words: a value changed since the last step in the
  // same frame (a call's steps between) is marked so.
  function shownLocals(values, frame) {
    const inSight = inSightOrder(table, values);
    const shared = (i) => inSight.some((j) => j !== i && locals[j].name === locals[i].name);
    let earlier = null;
    for (let j = k - 1; j >= 0 && earlier === null; j--) {
      const at = trace.steps[j].frames?.find((f) => f.id === frame);
      if (at || trace.steps[j].frame === frame) earlier = at ?? trace.steps[j];
    }
    return inSight.map((i) => {
      const local = locals[i];
      const v = values[i];
      const previous = earlier ? earlier.values[i] : v;
      return {
        name: shared(i) ? `${local.name} (line ${local.line})` : local.name,
        value: valueText(shapeOf(local), v),
        changed: earlier !== null && !Object.is(previous, v),
      };
    });
  }
  const shown = shownLocals(step.values, step.frame);

  // The call stack, innermost first: each frame's function and line.
  const functions = table.functions ?? [{ name: "main", line: 0 }];
  const frames = (step.frames ?? []).map((frame, i) => ({
    id: frame.id,
    name: functions[frame.fn]?.name ?? "main",
    line: rows[frame.row]?.line ?? step.line,
    locals: i === 0 ? shown : shownLocals(frame.values, frame.id),
  }));
  const framesLeftOut = Math.max(0, (step.depth ?? frames.length) - frames.length);
  const where = step.end || !step.fn ? "" : ` in ${functions[step.fn].name}`;

  // The edge just taken: the last move between two targets on the way here.
  const path = [before ? rows[before.row].target : null, ...step.via].filter(Boolean);
  let edge = null;
  const findEdge = (a, b) => {
    if (b.includes("->")) return chart.edges.find((e) => `${e.from}->${e.to}` === b) || null;
    if (a.includes("->")) return chart.edges.find((e) => `${e.from}->${e.to}` === a) || null;
    return chart.edges.find((e) => e.from === a && e.to === b) || null;
  };
  for (let i = path.length - 1; i > 0 && !edge; i--) edge = findEdge(path[i - 1], path[i]);

  const label = (id) => (chart.nodes[id] ? chart.nodes[id].label : id);
  const lineOf = (id) => rows.find((row) => row.target === id)?.line;
  const loopName = (ids) => {
    const lines = ids.map(lineOf).sort((a, b) => a - b);
    return lines.length === 1
      ? `the loop of line ${lines[0]}`
      : `the loops of lines ${lines.join(" and ")}`;
  };
  const inBody = (node, id) => node.body.some((part) => id === part || id.startsWith(`${part}->`));

  // The targets passed before path[i], latest first, back over the steps
  // before this one.
  function* history(i) {
    for (let j = i - 1; j >= 0; j--) yield path[j];
    for (let j = k - 1; j >= 0; j--) {
      const via = trace.steps[j].via;
      for (let m = via.length - 1; m >= 0; m--) yield via[m];
    }
  }
  // The target passed before path[i] (another than path[i] itself).
  function cameTo(i) {
    for (const id of history(i)) if (id !== path[i]) return id;
    return null;
  }
  // The loops still running at path[i], innermost first: those whose test
  // was last passed the way into their body.
  function running(i) {
    const found = [];
    const ended = new Set();
    const loops = Object.values(chart.nodes).filter((node) => node.loop).length;
    let after = path[i];
    for (const id of history(i)) {
      if (found.length + ended.size === loops) break; // each loop told
      const node = chart.nodes[id];
      if (node?.loop && !ended.has(id) && !found.includes(id)) {
        const out = chart.edges.find((e) => e.from === id && /^no\b/.test(e.label));
        if (out && (after === out.to || after === `${id}->${out.to}`)) ended.add(id);
        else found.push(id);
      }
      after = id;
    }
    return found;
  }

  // A decision's outcome in words; came: the target before the decision,
  // to tell a loop's first pass from the next ones.
  function outcome(id, e, came) {
    const node = chart.nodes[id];
    const next = label(e.to);
    const branch = /^(yes|no)(?::\s*(.*))?$/.exec(e.label);
    if (branch) {
      const truth = branch[1] === "yes" ? "true" : "false";
      if (branch[2]) return `${node.label} is ${truth}, so ${branch[2]}: next, ${next}`;
      if (node.loop) {
        if (branch[1] === "no") return `${node.label} is ${truth}, so ${loopName([id])} ends`;
        const again = came !== null && inBody(node, came);
        const runs = again ? "the loop runs again" : "the loop's first pass begins";
        return `${node.label} is ${truth}, so ${runs}`;
      }
      return `${node.label} is ${truth}, so next: ${next}`;
    }
    const on = /\((.*)\)/.exec(node.label);
    const what = on ? on[1] : node.label;
    if (/^case /.test(e.label)) return `${what} is ${e.label.slice(5)}, so it goes to ${e.label}`;
    if (e.label === "default") return `${what} matches no case, so it goes to default`;
    return `${e.label}: next, ${next}`;
  }

  // A jump just made (break, continue, a case's fall-through, goto), the
  // edge e that arrives at path[i], in words; null for an edge that is none.
  function jump(e, i) {
    const next = label(e.to);
    const loops = () => running(i - 1);
    if (e.label === "break") {
      const loop = loops()[0];
      const ends =
        loop && !inBody(chart.nodes[loop], e.to) ? `${loopName([loop])} ends` : "the switch ends";
      return `break: ${ends}, so next: ${next}`;
    }
    if (e.label === "continue") {
      const loop = loops()[0];
      const pass = loop ? `this pass of ${loopName([loop])}` : "this pass";
      return `continue: the rest of ${pass} is skipped, so next: ${next}`;
    }
    if (/fallthrough/.test(e.label)) {
      const into = chart.edges.find(
        (c) => c.to === e.to && chart.nodes[c.from]?.decision && /^(case |default$)/.test(c.label),
      );
      return `No break, so it falls through into ${into ? into.label : "the next case"}: next, ${next}`;
    }
    const to = /\bgoto (\S+)/.exec(e.label);
    if (!to) return null;
    const left = loops().filter((id) => !inBody(chart.nodes[id], e.to));
    const ends = left.length ? `${loopName(left)} ${left.length > 1 ? "end" : "ends"}, so ` : "";
    return `goto ${to[1]}: ${ends}next: ${next}`;
  }

  // The last decision and the last jump on the way here, in the order made.
  const said = [];
  let choice = null;
  let decided = false;
  let jumped = false;
  for (let i = path.length - 1; i > 0 && !(decided && jumped); i--) {
    const e = findEdge(path[i - 1], path[i]);
    if (!e) continue;
    const node = chart.nodes[e.from];
    if (!decided && node?.decision && path[i - 1] === e.from) {
      decided = true;
      const came = cameTo(i - 1);
      said.unshift(outcome(e.from, e, came));
      // Each way out of the decision, in the words it would be told in.
      const ways = chart.edges.filter((out) => out.from === e.from);
      choice = {
        node: e.from,
        line: lineOf(e.from),
        condition: node.label,
        ways: ways.map((out) => outcome(e.from, out, came)),
        labels: ways.map((out) => out.label),
        taken: ways.indexOf(e),
      };
    } else if (!jumped && !path[i].includes("->")) {
      const words = jump(e, i);
      if (words) {
        jumped = true;
        said.unshift(words);
      }
    }
  }
  const decision = said.length ? said.join(". ") : null;

  // How the run stands at its last step.
  const last = k === count - 1;
  let standing = null;
  if (last && trace.capped)
    standing = `The trace stops here, at ${count.toLocaleString("en")} steps.`;
  else if (last && trace.state === "waiting")
    standing = trace.stopped
      ? "Ctrl-C stopped the run here, as it waited for input (exit status 130)."
      : "The run waits here for input.";
  const ended = step.end
    ? `the program has ended, with exit status ${shellStatus(trace.status)}`
    : null;

  const values = shown.map((local) => `${local.name} = ${local.value}`).join(", ");
  let text = step.end
    ? `Step ${k + 1} of ${count}: ${ended}.`
    : `Step ${k + 1} of ${count}, line ${step.line}${where}: ${values}`;
  if (decision) text += `. ${decision}.`;
  if (standing) text += `${decision || step.end ? " " : ". "}${standing}`;

  // The terminal as it stood: the output so far, and each line typed shown
  // where the program began to read it. A run that waits for input stands
  // at its read with all that was typed.
  const waits = trace.state === "waiting" && last;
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

  // The announcement: the line and its code, then what the step did.
  const quote = (words) => {
    const flat = words.replace(/\s+/g, " ").trim();
    return `"${flat.length > QUOTED ? `${flat.slice(0, QUOTED)}…` : flat}"`;
  };
  const code = step.end ? "" : (table.source?.[step.line - 1] ?? "").trim();
  const spoken = (local) => `${local.name} = ${local.value === "?" ? "no value yet" : local.value}`;
  const parts = [];
  if (decision) parts.push(decision);
  if (shown.length)
    parts.push(
      shown.map((local) => spoken(local) + (local.changed ? " (changed)" : "")).join(", "),
    );
  const wrote = before
    ? decoder.decode(
        trace.output.subarray(before.output, waits ? trace.output.length : step.output),
      )
    : "";
  if (wrote.trim()) parts.push(`wrote ${quote(wrote)}`);
  const pending = decoder.decode(step.pending ?? new Uint8Array());
  if (pending.trim()) parts.push(`not yet written, in the output buffer: ${quote(pending)}`);
  let heard = step.end
    ? `Step ${k + 1} of ${count}: ${ended}`
    : `Step ${k + 1} of ${count}, line ${step.line}${where}${code ? `, ${quote(code)}` : ""}`;
  if (parts.length) heard += `${step.end ? "; " : ": "}${parts.join("; ")}`;
  heard += ".";
  if (standing) heard += ` ${standing}`;

  return {
    line: step.line,
    fn: step.end ? null : (step.fn ?? 0),
    frames,
    framesLeftOut,
    functions: functions.map((f) => f.name),
    place,
    ran,
    target,
    edge,
    locals: shown,
    decision,
    choice,
    text,
    said: heard,
    screen,
    wrote,
    pending,
  };
}
