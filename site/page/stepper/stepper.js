// Stepping through a run of the page's program, as a debugger's `step`
// steps through it, into the program's own functions: the line about to run and every part of a line that
// ran since the step before marked in the code, the chart's box lit with
// the edge just taken, the variables, the terminal as it stood (what was
// written out) with what waits in the output buffer under it, and all of
// it in words.
//
// "Step through" steps through the terminal's run on the input typed so
// far (the page gives it as runToStep): a run that has ended (its last
// step says so, with the exit status), that Ctrl-C ended, or that waits for
// input (its steps then end at the read). A step's words are shown under
// the buttons; a live region says them, with the line's code, the values
// that changed and the output written, to a screen reader.
//
// The files that stepping needs load only when it is first asked for, or
// ahead of that (preload): once the page is idle after the program's first
// prompt, or when the pointer or the focus reaches Step through:
// assets/trace.js (the trace runtime, runtime.js: stepView and the
// Worker's script, into site.lazy.trace) and PROGRAM.trace.js (the traced
// build, into site.files.trace). traceProgram runs in a Worker, as the
// terminal's runs do, under the same time limit; stepView gives what each
// step shows, and going to a step changes only what that step changes.
//
// Once the terminal runs an edit, the page hands the stepper that edit with
// useEdit({source, trace}): Step through then steps the edit's run, with
// the edit's traced build, which trace() makes (the page's compiler, when
// stepping is first asked for or about to be: preload({build: true})) and
// which stays the same for the same text.
// The code pane then shows the edit's code, and the chart pane the chart
// drawn from the edit's code (its traced build's table.chartSource, drawn
// by assets/flowchart.js, loaded then), lit as the guide's chart is; where
// none could be drawn, the shipped code's chart, which it says, and nothing
// in it lit. useShipped() goes back to the shipped program.
//
// The chart pane shows its chart where its words can be read (its zoom,
// chart-view.js).
//
// Events, on the object createStepper returns (an EventTarget):
//   "stepping-started"  the stepper opened, with the code and the chart in it
//   "step-shown"        a step is shown (detail {step}, from 0)
//   "stepping-ended"    the stepper closed, the code and chart put back
//   "question-asked"    predict mode asks a question before a step (detail {step, kind})
//   "question-answered" it was answered or skipped (detail {step, kind, right, skipped})
//
// Predict, then check (predict.js): with its switch on, Next asks a step's
//
// This file only joins the stepper's parts, each of which reads alone:
//   trace-client.js     DOM-free: loads the runtime and the builds, talks to
//                       the trace Worker, holds the run and the step shown
//   code-marks.js       the code pane: the code in it, a step's lines marked
//   chart-view.js       the chart pane: the chart in it, its zoom, a step lit
//   variables-view.js   the variables at a step
//   screen-view.js      the terminal at a step, and the output buffer
//   controls.js         Step through, the buttons, slider, keys and tabs,
//                       and the words said
//   predict.js          Predict, then check
// It decides when to trace, which step to show, and what opening and
// leaving the stepper do. The shapes of a table, a trace and a step's view
// are core/types.js's.
import { crashReport } from "../core/faults.js";
import { OUTPUT_LIMIT, STEP_CAP } from "../core/limits.js";
import { stepOut, stepOver } from "../core/step-moves.js";
import { createChartView } from "./chart-view.js";
import { createCodeMarks } from "./code-marks.js";
import { createControls } from "./controls.js";
import { createFramesView } from "./frames-view.js";
import { createPredict } from "./predict.js";
import { createScreenView } from "./screen-view.js";
import { createTraceClient } from "./trace-client.js";
import { createVariablesView } from "./variables-view.js";

/** @typedef {import("../core/types.js").Table} Table */
/** @typedef {import("../core/types.js").Trace} Trace */
/** @typedef {import("../core/types.js").TraceBuild} TraceBuild */
/** @typedef {import("../core/types.js").StepView} StepView */
/** @typedef {import("../core/types.js").EditTrace} EditTrace */
/** @typedef {import("./trace-client.js").Edit} Edit */
/** @typedef {import("./trace-client.js").TracedRun} TracedRun */

/**
 * @typedef {EventTarget & {
 *   readonly trace: Trace|undefined, readonly chunks: Uint8Array[]|undefined, readonly step: number,
 *   readonly table: Table|undefined, readonly chart: HTMLElement|null, readonly edited: boolean,
 *   go(k: number): void, view(k: number): StepView, start(): Promise<void>, leave(): void,
 *   preload(options?: {build?: boolean}): void,
 *   useEdit(edit: {source: string, trace: () => Promise<EditTrace>}): void, useShipped(): void,
 *   shown(): Promise<{step: number}>,
 * }} StepperApi
 */

/**
 * Makes the stepper in its elements (stepper/markup.js).
 * @param {{program: string, command: string, code: HTMLElement, chart: HTMLElement|null,
 *   runToStep: () => Promise<{state: string, chunks: Uint8Array[]}>}} options
 *   code: the page's code figure and chart: the chart's box, which move into
 *   the stepper while stepping; runToStep: the run to step through, once it
 *   has settled
 * @returns {StepperApi}
 */
export function createStepper({ program, command, code: codeFigure, chart: chartBox, runToStep }) {
  const api = new EventTarget();
  /**
   * @param {string} type
   * @param {object} detail
   */
  const emit = (type, detail) => api.dispatchEvent(new CustomEvent(type, { detail }));
  const $ = (/** @type {string} */ id) => document.getElementById(id);
  const stepper = $("stepper");
  const codePane = $("step-code");
  const chartPane = $("step-chart");

  const traceClient = createTraceClient({ program, command });
  const codeMarks = createCodeMarks({ program, codeFigure, pane: codePane });
  const chartView = createChartView({ program, chartBox, pane: chartPane, zoomed: revealStep });
  const variablesView = createVariablesView({
    body: /** @type {HTMLTableSectionElement} */ ($("step-locals")),
    none: $("step-no-locals"),
  });
  // The frame whose variables are shown: the step's own (0) unless the
  // reader picks another in the call stack.
  let chosenFrame = 0;
  const framesView = createFramesView({
    box: $("step-stack"),
    list: /** @type {HTMLOListElement} */ ($("step-frames")),
    picked: (i) => {
      chosenFrame = i;
      showFrames(traceClient.view(traceClient.step));
    },
  });
  const withCalls = () => (traceClient.run?.table.functions?.length ?? 1) > 1;
  /** @param {import("../core/types.js").StepView} view */
  function showFrames(view) {
    const frames = view.frames ?? [];
    if (chosenFrame >= frames.length) chosenFrame = 0;
    framesView.show(frames, chosenFrame, withCalls(), view.framesLeftOut ?? 0);
    variablesView.show(chosenFrame ? frames[chosenFrame].locals : view.locals);
  }
  const screenView = createScreenView({
    screen: $("step-screen"),
    pending: $("step-pending"),
    pendingText: $("step-pending-text"),
  });
  const controls = createControls({
    stepper,
    start,
    preload: () => preload({ build: true }),
    leave,
    move,
    goTo: (k) => go(k),
    paneChosen: () => {
      chartView.applyZoom();
      revealStep();
    },
    ownsKey: (target) => predict.owns(target),
  });
  const predict = createPredict({
    program,
    said: controls.said,
    text: controls.text,
    next: controls.next,
    resized: revealStep,
    emit,
  });

  // --- Showing a step --------------------------------------------------------------

  // Any move but Next forward shows its step without asking (a question
  // open is closed). again: the step shown once more, with a chart that has
  // come since: a question open stays, a screen reader hears the step again
  // only where its words changed, and no "step-shown" is fired.
  /**
   * @param {number} k
   * @param {{again?: boolean}} [options]
   */
  function go(k, { again = false } = {}) {
    if (!traceClient.run) return;
    const count = traceClient.count;
    k = Math.max(0, Math.min(count - 1, k));
    if (!again) predict.cancel();
    if (k === traceClient.step) return;
    traceClient.step = k;
    const view = traceClient.view(k);
    const sayIt = !again || (!predict.asking && controls.said.textContent !== view.said);
    controls.showStep(k, count, view.text, sayIt ? view.said : null);
    codeMarks.markStep(view.place, view.ran);
    chartView.light(view.target, view.edge);
    chartView.where(view.frames);
    if (!again) chosenFrame = 0;
    showFrames(view);
    screenView.show(view.screen, view.pending);
    revealStep();
    if (!again) emit("step-shown", { step: k });
  }

  // Next: in predict mode, the step's questions first.
  function forward() {
    if (!traceClient.run) return;
    const from = traceClient.step;
    const k = from + 1;
    const count = traceClient.count;
    if (k >= count) return;
    predict.forward(
      k,
      () => [traceClient.view(k), traceClient.view(from)],
      (/** @type {string | null} */ words) => {
        go(k);
        predict.revealed(words, k === count - 1);
      },
    );
  }

  /** @param {import("./controls.js").Move} name */
  function move(name) {
    if (name === "next") forward();
    else if (name === "over" || name === "out") {
      const trace = traceClient.run.trace;
      go((name === "over" ? stepOver : stepOut)(trace, traceClient.step));
    } else go(name === "first" ? 0 : name === "prev" ? traceClient.step - 1 : Infinity);
  }

  // The line about to run, and the box lit, brought into sight.
  function revealStep() {
    codeMarks.revealCurrent();
    chartView.revealLit();
  }

  // --- Opening and leaving -----------------------------------------------------------

  // Opens the stepper, with the code and the chart in it: done while the
  // run is traced, so that laying the stepper out costs no time of its own.
  // For an edit, the code pane shows the edit's code, and the page's code
  // (with the editor) stays where it is; the chart pane, drawn (the chart
  // of the edit's code), or none while it is coming, or the page's chart.
  /**
   * @param {Edit | null} edit
   * @param {HTMLElement | null} [drawn]
   * @param {boolean} [coming]
   */
  function open(edit, drawn = null, coming = false) {
    if (!stepper.hidden) return;
    codeMarks.show(edit ? edit.source : null);
    chartView.show(Boolean(edit), drawn, coming);
    stepper.hidden = false;
    document.documentElement.classList.add("stepping");
    chartView.openZoom();
    emit("stepping-started", {});
  }

  // An edit's chart, come after its first step was shown: drawn, and the
  // run traced again with it (which lights the chart and words the
  // decisions), and the step shown again, quietly.
  /**
   * @param {TraceBuild} build  the build without the chart, stepped through
   * @param {TraceBuild} charted  the same with the chart
   */
  async function chartCame(build, charted) {
    const drawn = charted.table.chartSource ? await chartView.drawnChartOf(charted) : null;
    if (traceClient.run?.build !== build) return; // left, or another run is stepped
    const retraced = await traceClient.traceWith(charted, traceClient.run.chunks);
    if (traceClient.run?.build !== build) return;
    retraced.stopped = traceClient.run.trace.stopped;
    chartView.replace(drawn);
    traceClient.retraced(retraced, charted);
    const k = traceClient.step;
    traceClient.step = -1;
    go(k, { again: true });
  }

  /**
   * Steps through a run traced: its first step shown.
   * @param {TracedRun} tracedRun
   * @param {HTMLElement | null} drawn  an edit's chart, drawn from its code
   */
  function enter(tracedRun, drawn) {
    traceClient.enter(tracedRun);
    controls.newRun(tracedRun.trace.steps.length, runWords(tracedRun.trace), withCalls());
    open(tracedRun.edit, drawn, Boolean(tracedRun.edit && tracedRun.build.chart));
    codePane.scrollTop = chartPane.scrollTop = 0;
    go(0);
    stepper.scrollIntoView({ block: "start" });
    controls.focusNext();
    const { build } = tracedRun;
    build.chart?.then((charted) => chartCame(build, charted)).catch(() => {});
  }

  function leave() {
    predict.cancel();
    if (stepper.hidden) return;
    codeMarks.markStep(null, []);
    chartView.light(null, null);
    traceClient.leave();
    stepper.hidden = true;
    codeMarks.hide();
    chartView.hide();
    document.documentElement.classList.remove("stepping");
    emit("stepping-ended", {});
  }

  // Loads the files, and starts the Worker on the traced build, ahead of
  // start() (trace-client.js's preload: an edit's build only with build).
  /** @param {{build?: boolean}} [options] */
  function preload(options) {
    traceClient.preload(options);
  }

  let starting = false;
  async function start() {
    if (starting || !controls.canStart()) return;
    starting = true;
    try {
      const edit = traceClient.edit;
      controls.say(edit ? "Compiling the edit for stepping through it…" : "Tracing the run…");
      const loaded = traceClient.load();
      loaded.catch(() => {}); // said below
      const { state, chunks } = await runToStep();
      if (state === "failed") {
        controls.say("The program cannot run here, so there is no run to step through.", true);
        return;
      }
      // The shipped build loads fast: the stepper opens meanwhile. An
      // edit's takes seconds to compile: the stepper opens once it is made.
      if (typeof DecompressionStream === "function" && !edit) open(null);
      const build = await loaded;
      if (edit !== traceClient.edit) {
        controls.say(""); // the terminal runs another program now
        return;
      }
      if (edit) controls.say("Tracing the run…");
      const drawing = edit && !build.chart ? chartView.drawnChartOf(build) : Promise.resolve(null);
      const trace = await traceClient.traceRun(chunks);
      const drawn = await drawing;
      if (trace.steps.length === 0) {
        leave();
        const why = trace.message ? `: ${trace.message}` : ".";
        controls.say(`The run has no steps to show${why}`, true);
        return;
      }
      controls.say("");
      // The terminal's run has ended while this one waits for input: Ctrl-C ended it there.
      if (trace.state === "waiting" && state !== "waiting") trace.stopped = true;
      predict.newRun();
      enter({ trace, chunks, build, edit }, drawn);
    } catch (error) {
      leave();
      controls.say(error.message, true);
      traceClient.forgetEditBuild(); // asked again, it tries again
    } finally {
      starting = false;
    }
  }

  // A printed page shows the guide, its code and its chart, which are in
  // the stepper while stepping: they go back for the printout, and the
  // stepper comes back at the same step after it.
  /** @type {{tracedRun: TracedRun, drawn: HTMLElement | null, step: number} | null} */
  let printing = null;
  addEventListener("beforeprint", () => {
    const run = traceClient.run;
    if (!run) return;
    const { trace, chunks, build, edit } = run;
    printing = {
      tracedRun: { trace, chunks, build, edit },
      drawn: chartView.drawn,
      step: traceClient.step,
    };
    leave();
  });
  addEventListener("afterprint", () => {
    if (!printing) return;
    const { tracedRun, drawn, step } = printing;
    printing = null;
    enter(tracedRun, drawn);
    go(step);
  });
  addEventListener("resize", () => {
    if (!traceClient.run) return;
    chartView.applyZoom();
    revealStep();
  });

  // Which program Step through steps: the edit the terminal runs
  // ({source, trace}, trace() making its traced build: {ok, wasm, table}
  // or {ok: false, why}), or the shipped one.
  /** @param {{source: string, trace: () => EditTrace | Promise<EditTrace>}} edit */
  function useEdit({ source, trace: makeBuild }) {
    if (traceClient.edit?.source === source) return;
    leave();
    traceClient.useEdit({ source: String(source), makeBuild });
  }
  function useShipped() {
    if (!traceClient.edit) return;
    leave();
    traceClient.useEdit(null);
  }

  // Resolves once a step is shown: at once if one is, else at the next "step-shown".
  /** @returns {Promise<{step: number}>} */
  function shown() {
    if (traceClient.run && traceClient.step >= 0)
      return Promise.resolve({ step: traceClient.step });
    return new Promise((resolve) =>
      api.addEventListener(
        "step-shown",
        (event) => resolve(/** @type {CustomEvent<{step: number}>} */ (event).detail),
        { once: true },
      ),
    );
  }

  Object.defineProperties(api, {
    trace: { get: () => traceClient.run?.trace, enumerable: true },
    chunks: { get: () => traceClient.run?.chunks, enumerable: true },
    step: { get: () => (traceClient.run ? traceClient.step : -1), enumerable: true },
    // For the worksheet (page/worksheet/): the run's table, the chart shown, and whether it is an edit's.
    table: { get: () => traceClient.run?.table, enumerable: true },
    chart: { get: () => (traceClient.run ? chartView.shown : null), enumerable: true },
    edited: { get: () => Boolean(traceClient.run?.edit), enumerable: true },
  });
  Object.assign(api, {
    go,
    view: (/** @type {number} */ k) => traceClient.view(k),
    start,
    leave,
    // The files load while, say, a session is typed in, before start().
    preload,
    useEdit,
    useShipped,
    shown,
  });
  return /** @type {StepperApi} */ (api);
}

// What the stepper's head says of the run as a whole, over the steps ("" for nothing).
/** @param {Trace} trace */
function runWords(trace) {
  const steps = trace.steps.length.toLocaleString("en");
  if (trace.capped || trace.state === "capped") {
    return `This run goes on past ${STEP_CAP.toLocaleString("en")} steps: only its first ${steps} are shown.`;
  }
  if (trace.state === "waiting" && trace.stopped)
    return "Ctrl-C stopped this run as it waited for input, at its last step (exit status 130).";
  if (trace.state === "waiting") {
    return "The run waits for input at its last step: type at the terminal, then step through again.";
  }
  if (trace.state === "overflow")
    return `The run wrote more than ${OUTPUT_LIMIT / 1024} KiB, so it was stopped: its steps up to there are shown.`;
  if (trace.state === "crashed") return `The program crashed: ${crashReport(trace, null).text}`;
  return "";
}

/** Hides Step through, where the program cannot run and so no run can be stepped through. */
export function noStepping() {
  const start = document.getElementById("step-start");
  if (start) /** @type {HTMLElement} */ (start.closest(".terminal-actions")).hidden = true;
}
