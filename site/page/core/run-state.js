// The terminal's run lifecycle (terminal/terminal.js), as a pure reducer:
// the state of the run and of the Worker that runs it, and, for each event,
// the state after and what the terminal is to do, in order. DOM-free: the
// terminal keeps the screen, the typed text and the Worker itself, and
// does the effects; the unit tests hold the transitions.
//
// A run stops when the program reads more than has been typed; input
// handed over runs it again from the start on all of it (one post to the
// Worker). The runs that one input causes share a deadline, TIME_LIMIT_MS
// from the first; a run that passes it is stopped by replacing the Worker.
// A run is dropped (a fresh one, Ctrl-C, a halt) by counting on: what the
// Worker says of an earlier run number is not heard, and a Worker still
// busy with it is replaced.
import { shellStatus } from "./faults.js";
import { TIME_LIMIT_MS } from "./limits.js";

/**
 * @typedef {"running"|"waiting"|"exited"|"stopped"|"failed"} Phase
 *   running: in the Worker, or about to be; waiting: for input; exited: it
 *   ended (its status told), by itself, a crash or Ctrl-C; stopped: at a
 *   limit, or halted; failed: the program cannot run
 * @typedef {{phase: Phase, run: number, ready: boolean, busy: boolean,
 *   due: boolean, deadline: number, status: number|null, crashed: boolean}} RunState
 *   run: the number of the run the Worker's messages must carry to be
 *   heard; ready: the Worker has compiled the module; busy: a run is in the
 *   Worker; due: input has been handed over since the last post; deadline:
 *   when the runs of the latest input must be done (0: none); status: the
 *   exit status as a shell shows it, once exited; crashed: whether it
 *   ended by a crash
 * @typedef {{do: "post"} | {do: "arm", ms: number} | {do: "disarm"} |
 *   {do: "restart"} | {do: "take-typed"} | {do: "show", out: Uint8Array} |
 *   {do: "finish", result: object} | {do: "stop", text: string} |
 *   {do: "fail", text: string} | {do: "fresh"} | {do: "interrupted"} |
 *   {do: "halted", text: string, dropped: boolean} | {do: "settle"}} Effect
 *   post: hand the Worker the run of the input so far; arm: stop it in ms
 *   (a timeout event); disarm: no longer; restart: a fresh Worker, given
 *   the module; take-typed: take in what was typed meanwhile (an input
 *   event follows); show: the run's output so far; finish: what the run's
 *   result shows; stop, fail: say why the run stopped or cannot run;
 *   fresh: a fresh screen for a fresh run; interrupted: the echo of Ctrl-C;
 *   halted: say why the run was ended (dropped: a run was going, and its
 *   line is dropped); settle: tell that the run is not running, if so
 * @typedef {{type: string, now?: number, [key: string]: any}} RunEvent
 *   now: the time (performance.now()), for the deadline
 */

/** @returns {RunState} before the first run, whose Worker is not ready */
export function initialRun() {
  return {
    phase: "running",
    run: 0,
    ready: false,
    busy: false,
    due: true,
    deadline: 0,
    status: null,
    crashed: false,
  };
}

/** Whether the run takes input: it has not ended. */
export const isLive = (state) => state.phase === "running" || state.phase === "waiting";

// Posts the run of the input so far, if the Worker can take it and there
// is input it has not run; the deadline is the one of the input that
// caused the first of these runs. Else, once no run is in the Worker, the
// deadline is over.
function post(state, now) {
  if (!state.ready || state.busy || !state.due || !isLive(state))
    return [state.busy ? state : { ...state, deadline: 0 }, []];
  const deadline = state.deadline || now + TIME_LIMIT_MS;
  return [
    { ...state, phase: "running", busy: true, due: false, deadline },
    [{ do: "post" }, { do: "arm", ms: deadline - now }],
  ];
}

// A fresh Worker, which compiles the module before it runs anything.
const restarted = (state) => ({ ...state, ready: false, busy: false });

// The run as it stands is dropped: what the Worker says of it is not
// heard, the Worker is replaced if it is still running it, and its
// deadline is off.
function drop(state) {
  const s = { ...(state.busy ? restarted(state) : state), run: state.run + 1, deadline: 0 };
  return [s, [...(state.busy ? [{ do: "restart" }] : []), { do: "disarm" }]];
}

// The program cannot run: nothing is in the Worker any more.
const failed = (state, text) => [
  { ...state, phase: "failed", busy: false, deadline: 0 },
  [{ do: "disarm" }, { do: "fail", text }, { do: "settle" }],
];

// A fresh run, from the command line, on no input.
function fresh(state, now) {
  const [dropped, effects] = drop(state);
  const s = { ...dropped, phase: "running", due: true, status: null, crashed: false };
  const [posted, posting] = post(s, now);
  return [posted, [...effects, { do: "fresh" }, ...posting]];
}

// How a run's result ends it, by its state.
const results = {
  waiting: (s) => [{ ...s, phase: "waiting" }, ["take-typed"]],
  exited: (s, result) => [
    { ...s, phase: "exited", status: shellStatus(result.status), deadline: 0 },
    [],
  ],
  crashed: (s, result) => [
    { ...s, phase: "exited", status: result.report.status, crashed: true, deadline: 0 },
    [],
  ],
  overflow: (s) => [{ ...s, phase: "stopped", deadline: 0 }, []],
};

/**
 * The events, and what each does: [the state after, the effects].
 * @type {Record<string, (state: RunState, event: RunEvent) => [RunState, Effect[]]>}
 */
export const transitions = {
  // The Worker was given the module and the first run before the terminal
  // took it over (terminal/early.js): that run is in it.
  adopted: (s, { now }) => [
    { ...s, phase: "running", busy: true, due: false, deadline: now + TIME_LIMIT_MS },
    [{ do: "arm", ms: TIME_LIMIT_MS }],
  ],
  // The Worker compiled the module (ok), or could not (text says why).
  loaded: (s, { ok, text }) =>
    ok ? [{ ...s, ready: true }, [{ do: "take-typed" }]] : failed(s, text),
  // The Worker failed, or could not start.
  "worker-error": (s, { text }) => failed(s, text),
  // What was typed has been taken in; handed: a line (or Ctrl-D) was
  // handed over.
  input: (s, { handed, now }) => post(isLive(s) && handed ? { ...s, due: true } : s, now),
  // Output of a run, as the run writes it.
  output: (s, { run, out }) => [s, run === s.run ? [{ do: "show", out }] : []],
  // A run's result: it waits for input, or it ended (result.report: a
  // crash's, core/faults.js).
  result: (s, { run, result }) => {
    if (run !== s.run) return [s, []];
    const ended = results[result.state] ?? results.crashed;
    const [after, then] = ended({ ...s, busy: false }, result);
    return [
      after,
      [
        { do: "disarm" },
        { do: "finish", result },
        ...then.map((effect) => ({ do: effect })),
        { do: "settle" },
      ],
    ];
  },
  // The deadline passed: the only way to stop a run that does not return
  // is a fresh Worker.
  timeout: (s, { text }) => [
    { ...restarted(s), phase: "stopped", deadline: 0 },
    [{ do: "restart" }, { do: "stop", text }, { do: "settle" }],
  ],
  // A fresh run of the same build (Run again, a session typed in).
  start: (s, { now }) => fresh(s, now),
  // Another build of the program (an edit compiled), in a fresh Worker.
  module: (s, { now }) => {
    const [after, effects] = fresh(restarted(s), now);
    return [after, [{ do: "restart" }, ...effects]];
  },
  // Ctrl-C: the run ends at once, whatever it was doing, with status 130.
  interrupt: (s) => {
    if (!isLive(s)) return [s, []];
    const [dropped, effects] = drop(s);
    return [
      { ...dropped, phase: "exited", status: 130, crashed: false },
      [...effects, { do: "interrupted" }, { do: "settle" }],
    ];
  },
  // The run is ended for a reason not the program's (text: why), and
  // nothing typed reaches it any more; a fresh run starts it again.
  halt: (s, { text }) => {
    const [dropped, effects] = isLive(s) ? drop(s) : [s, []];
    return [
      { ...dropped, phase: "stopped" },
      [...effects, { do: "halted", text, dropped: isLive(s) }, { do: "settle" }],
    ];
  },
};

/**
 * What an event does to the run.
 * @param {RunState} state
 * @param {RunEvent} event
 * @returns {{state: RunState, effects: Effect[]}}
 */
export function next(state, event) {
  const transition = transitions[event.type];
  if (!transition) throw new Error(`no such event of a run: ${event.type}`);
  const [after, effects] = transition(state, event);
  return { state: after, effects };
}
