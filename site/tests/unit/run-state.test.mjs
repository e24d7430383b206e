// The terminal's run lifecycle (page/core/run-state.js), event by event:
// the state each event leaves and what the terminal is told to do, and
// whole runs as the terminal sees them, from the first run to a dropped one.
import assert from "node:assert/strict";
import { test } from "node:test";
import { TIME_LIMIT_MS } from "../../page/core/limits.js";
import { initialRun, next } from "../../page/core/run-state.js";

const NOW = 1000;
const state = (changes = {}) => ({ ...initialRun(), ready: true, ...changes });
const does = (effects) => effects.map((effect) => effect.do);
const crash = { state: "crashed", report: { status: 136 } };

test("each event's state after, and its effects", () => {
  // [what, the state before, the event, what changes in the state, the effects]
  const cases = [
    [
      "the early Worker's first run is in it",
      initialRun(),
      { type: "adopted" },
      { busy: true, due: false, deadline: NOW + TIME_LIMIT_MS },
      ["arm"],
    ],
    [
      "the module compiled",
      initialRun(),
      { type: "loaded", ok: true },
      { ready: true },
      ["take-typed"],
    ],
    [
      "the module did not compile",
      state({ busy: true, deadline: 9 }),
      { type: "loaded", ok: false, text: "damaged" },
      { phase: "failed", busy: false, deadline: 0 },
      ["disarm", "fail", "settle"],
    ],
    [
      "the Worker failed",
      state(),
      { type: "worker-error", text: "no" },
      { phase: "failed" },
      ["disarm", "fail", "settle"],
    ],
    [
      "the first input, once ready, is posted",
      state(),
      { type: "input", handed: false },
      { busy: true, due: false, deadline: NOW + TIME_LIMIT_MS },
      ["post", "arm"],
    ],
    [
      "nothing typed is handed over while the Worker is busy",
      state({ busy: true, due: false, deadline: 5 }),
      { type: "input", handed: true },
      { due: true },
      [],
    ],
    [
      "a line typed at a waiting run runs it again",
      state({ phase: "waiting", due: false }),
      { type: "input", handed: true },
      { phase: "running", busy: true, due: false, deadline: NOW + TIME_LIMIT_MS },
      ["post", "arm"],
    ],
    [
      "a key that hands nothing over runs nothing",
      state({ phase: "waiting", due: false }),
      { type: "input", handed: false },
      {},
      [],
    ],
    [
      "a run again, after a wait, keeps the deadline of its input",
      state({ phase: "waiting", due: false, deadline: 4000 }),
      { type: "input", handed: true },
      { phase: "running", busy: true, due: false },
      ["post", "arm"],
    ],
    [
      "an ended run takes no input",
      state({ phase: "exited", due: false }),
      { type: "input", handed: true },
      {},
      [],
    ],
    [
      "output of this run is shown",
      state({ busy: true, run: 2 }),
      { type: "output", run: 2, out: new Uint8Array(1) },
      {},
      ["show"],
    ],
    [
      "output of a dropped run is not",
      state({ busy: true, run: 2 }),
      { type: "output", run: 1, out: new Uint8Array(1) },
      {},
      [],
    ],
    [
      "a run that waits takes in what was typed meanwhile",
      state({ busy: true, due: false, deadline: 4000 }),
      { type: "result", run: 0, result: { state: "waiting" } },
      { phase: "waiting", busy: false, deadline: 4000 },
      ["disarm", "finish", "take-typed", "settle"],
    ],
    [
      "a run that exits has its status modulo 256",
      state({ busy: true, due: false, deadline: 4000 }),
      { type: "result", run: 0, result: { state: "exited", status: -1 } },
      { phase: "exited", busy: false, status: 255, deadline: 0 },
      ["disarm", "finish", "settle"],
    ],
    [
      "a crash has its signal's status",
      state({ busy: true, due: false }),
      { type: "result", run: 0, result: crash },
      { phase: "exited", busy: false, status: 136, crashed: true },
      ["disarm", "finish", "settle"],
    ],
    [
      "a run past the output limit is stopped",
      state({ busy: true, due: false }),
      { type: "result", run: 0, result: { state: "overflow" } },
      { phase: "stopped", busy: false },
      ["disarm", "finish", "settle"],
    ],
    [
      "the result of a dropped run is not heard",
      state({ busy: true, run: 3 }),
      { type: "result", run: 2, result: { state: "exited", status: 0 } },
      {},
      [],
    ],
    [
      "past the deadline, the Worker is replaced",
      state({ busy: true, deadline: 4000 }),
      { type: "timeout", text: "too long" },
      { phase: "stopped", ready: false, busy: false, deadline: 0 },
      ["restart", "stop", "settle"],
    ],
    [
      "a fresh run of an idle Worker is posted at once",
      state({ phase: "exited", status: 0, due: false, run: 4 }),
      { type: "start" },
      { phase: "running", run: 5, busy: true, status: null, deadline: NOW + TIME_LIMIT_MS },
      ["disarm", "fresh", "post", "arm"],
    ],
    [
      "a fresh run of a busy Worker replaces it, and waits for the new one",
      state({ busy: true, due: false, run: 4, deadline: 4000 }),
      { type: "start" },
      { run: 5, ready: false, busy: false, due: true, deadline: 0 },
      ["restart", "disarm", "fresh"],
    ],
    [
      "another build: a fresh Worker and a fresh run",
      state({ phase: "waiting", run: 1, status: null }),
      { type: "module" },
      { phase: "running", run: 2, ready: false, due: true },
      ["restart", "disarm", "fresh"],
    ],
    [
      "Ctrl-C ends a busy run at once",
      state({ busy: true, due: false, run: 1, deadline: 4000 }),
      { type: "interrupt" },
      { phase: "exited", status: 130, run: 2, ready: false, busy: false, deadline: 0 },
      ["restart", "disarm", "interrupted", "settle"],
    ],
    [
      "Ctrl-C ends a waiting run",
      state({ phase: "waiting", due: false }),
      { type: "interrupt" },
      { phase: "exited", status: 130, run: 1, due: false },
      ["disarm", "interrupted", "settle"],
    ],
    [
      "Ctrl-C after the end does nothing",
      state({ phase: "exited", status: 0 }),
      { type: "interrupt" },
      {},
      [],
    ],
    [
      "a halt drops a waiting run",
      state({ phase: "waiting", due: false }),
      { type: "halt", text: "did not compile" },
      { phase: "stopped", run: 1 },
      ["disarm", "halted", "settle"],
    ],
    [
      "a halt after the end drops nothing",
      state({ phase: "exited", status: 0 }),
      { type: "halt", text: "did not compile" },
      { phase: "stopped" },
      ["halted", "settle"],
    ],
  ];
  for (const [what, before, event, changes, effects] of cases) {
    const done = next(before, { now: NOW, ...event });
    assert.deepEqual(done.state, { ...before, ...changes }, what);
    assert.deepEqual(does(done.effects), effects, what);
  }
  const halted = (before) =>
    next(before, { now: NOW, type: "halt", text: "x" }).effects.find((e) => e.do === "halted");
  assert.equal(halted(state()).dropped, true, "a halt tells whether a run was dropped");
  assert.equal(halted(state({ phase: "exited" })).dropped, false);
  assert.throws(() => next(state(), { type: "nonsense" }), /no such event/);
});

// Runs the events in turn, as the terminal does: each effect that takes in
// typed text gives an input event at once (nothing typed), and the states
// settled are collected.
function play(events) {
  let s = initialRun();
  const settled = [];
  const posted = [];
  const dispatch = (event) => {
    const done = next(s, { now: NOW, ...event });
    s = done.state;
    for (const effect of done.effects) {
      if (effect.do === "take-typed") dispatch({ type: "input", handed: false });
      if (effect.do === "post") posted.push(s.run);
      if (effect.do === "settle" && s.phase !== "running") settled.push(s.phase);
    }
  };
  for (const event of events) dispatch(event);
  return { state: s, settled, posted };
}

test("whole runs: the early run, a line typed, a run dropped while its Worker is busy", () => {
  const early = play([
    { type: "adopted" },
    { type: "loaded", ok: true },
    { type: "result", run: 0, result: { state: "waiting" } },
    { type: "input", handed: true },
    { type: "result", run: 0, result: { state: "exited", status: 0 } },
  ]);
  assert.deepEqual(early.settled, ["waiting", "exited"]);
  assert.deepEqual(early.posted, [0], "the early run was never posted again; the line's was");
  assert.equal(early.state.deadline, 0);

  const dropped = play([
    { type: "loaded", ok: true },
    { type: "start" },
    { type: "result", run: 0, result: { state: "exited", status: 0 } },
    { type: "loaded", ok: true },
    { type: "result", run: 1, result: crash },
  ]);
  assert.deepEqual(dropped.posted, [0, 1], "the fresh run is posted once the new Worker is ready");
  assert.deepEqual(dropped.settled, ["exited"], "the dropped run's end is not heard");
  assert.equal(dropped.state.status, 136);
});
