// The stepper's trace client: what stepping needs besides the page's
// elements. It loads the trace runtime (assets/trace.js: stepView, and the
// trace Worker's script) and the traced build to step through (the shipped
// program's PROGRAM.trace.js, or the traced build that the page's compiler
// makes of the edit the terminal runs), hands the build to the trace Worker
// (trace.worker.js) and asks it for the trace of a run, under the time
// limit; and it holds the run being stepped through and the step shown.
//
// DOM-free: it draws nothing and knows no element (the views and the
// controls do, and stepper.js joins them), so that it runs in Node with a
// fake Worker (tests/unit/trace-client.test.mjs). It does not decide when
// to trace or which step to show: stepper.js does.
//
// The messages to and from the Worker, and the shapes of a build, a table
// and a trace, are core/types.js's.
import { fromBase64 } from "../core/base64.js";
import { site } from "../core/handle.js";
import { STEP_CAP, TIME_LIMIT_MS } from "../core/limits.js";
import { loadScript as loadPageScript } from "../core/load-script.js";
import { fileMissing, ranTooLong } from "../core/messages.js";
import { startWorker as startPageWorker } from "../core/worker.js";

/** @typedef {import("../core/types.js").Table} Table */
/** @typedef {import("../core/types.js").Trace} Trace */
/** @typedef {import("../core/types.js").TraceBuild} TraceBuild */
/** @typedef {import("../core/types.js").StepView} StepView */
/** @typedef {import("../core/types.js").EditTrace} EditTrace */
/** @typedef {import("../core/types.js").TraceRequest} TraceRequest */
/** @typedef {import("../core/types.js").TraceAnswer} TraceAnswer */

/**
 * The edit the terminal runs: its text, makeBuild (which has the page's
 * compiler make its traced build), and build, the promise of that build
 * once it is asked for (null until then, and again after it failed).
 * @typedef {object} Edit
 * @property {string} source
 * @property {() => EditTrace | Promise<EditTrace>} makeBuild
 * @property {Promise<TraceBuild> | null} build
 */

/**
 * The run being stepped through: its trace, the input it was traced on,
 * and the build and table it was traced with (an edit's build with its
 * chart, once that has come, replaces the one without).
 * @typedef {object} Run
 * @property {Trace} trace
 * @property {Uint8Array[]} chunks
 * @property {TraceBuild} build
 * @property {Table} table  build's
 * @property {Edit | null} edit  the edit it is a run of, or null: the shipped program
 * @property {(table: Table, trace: Trace, k: number, chunks: Uint8Array[], command: string) => StepView} stepView
 */

/**
 * A run just traced, to step through: its trace, its input, the build it
 * was traced with, and the edit it is a run of (null: the shipped program).
 * @typedef {{trace: Trace, chunks: Uint8Array[], build: TraceBuild, edit: Edit | null}} TracedRun
 */

/**
 * @param {{program: string, command: string,
 *   loadScript?: (src: string) => Promise<void>, startWorker?: (source: string) => Worker,
 *   timeLimit?: number}} options
 *   program: the page's, whose PROGRAM.trace.js is the shipped build;
 *   command: the terminal's command line, which a step's screen begins
 *   with; loadScript, startWorker and timeLimit: core/load-script.js's,
 *   core/worker.js's and TIME_LIMIT_MS, unless a test gives its own
 */
export function createTraceClient({
  program,
  command,
  loadScript = loadPageScript,
  startWorker = startPageWorker,
  timeLimit = TIME_LIMIT_MS,
}) {
  // --- Loading -----------------------------------------------------------------

  // The trace runtime (assets/trace.js) loads once. The Worker starts as
  // soon as it is there, while the traced build is still loading.
  /** @type {Promise<void> | null} */
  let tracerLoading = null;
  /** @returns {Promise<void>} */
  function loadTracer() {
    if (typeof DecompressionStream !== "function") {
      return Promise.reject(
        new Error(
          "Stepping needs a browser that can read compressed data " +
            "(DecompressionStream), which this one cannot.",
        ),
      );
    }
    if (tracerLoading) return tracerLoading;
    tracerLoading = loadScript("assets/trace.js")
      .then(() => {
        if (!site.lazy.trace) throw "assets/trace.js";
        if (!worker) newWorker();
      })
      .catch(() => {
        tracerLoading = null; // asked again, it tries again
        throw new Error(fileMissing("Stepping", "assets/trace.js"));
      });
    return tracerLoading;
  }

  /** @type {Promise<TraceBuild> | null} */
  let shippedBuild = null;
  /** @returns {Promise<TraceBuild>} */
  function loadShipped() {
    if (shippedBuild) return shippedBuild;
    shippedBuild = loadScript(`${program}.trace.js`)
      .then(
        () => typeof site.files.trace?.wasmGzip === "string",
        () => false,
      )
      .then((ok) => {
        if (!ok) {
          shippedBuild = null; // asked again, it tries again
          throw new Error(fileMissing("Stepping", `${program}.trace.js`));
        }
        return { key: "shipped", table: site.files.trace.table, gzip: site.files.trace.wasmGzip };
      });
    return shippedBuild;
  }

  /** @type {Edit | null} */
  let edit = null;
  let editBuilds = 0; // the edit builds made, which name them (key)
  // An edit's build comes before its chart (build.chart, the promise of
  // the build with the chart's table): the build with the chart, once it
  // has come, is the build of the edit from then on.
  /**
   * @param {Edit} theEdit
   * @returns {Promise<TraceBuild>}
   */
  function loadEdit(theEdit) {
    theEdit.build ??= Promise.resolve(theEdit.makeBuild()).then((made) => {
      // One that failed is kept until start() has said why (a build that
      // the pointer on Step through began is not made again by its click).
      if (!made?.ok) {
        const why = /** @type {{why?: string} | undefined} */ (made)?.why;
        throw new Error(why || "This edit cannot be stepped through.");
      }
      /** @type {TraceBuild} */
      const build = {
        key: `edit-${++editBuilds}`,
        table: made.table,
        wasm: made.wasm,
        edited: true,
      };
      build.chart = made.chart?.then((table) => {
        /** @type {TraceBuild} */
        const charted = { key: `edit-${++editBuilds}`, table, wasm: made.wasm, edited: true };
        theEdit.build = Promise.resolve(charted);
        return charted;
      });
      return build;
    });
    return theEdit.build;
  }

  /**
   * The runtime and the build to step through (the edit's, if the terminal
   * runs one): resolves to the build, once the Worker has it.
   * @returns {Promise<TraceBuild>}
   */
  function load() {
    const tracer = loadTracer();
    const build = edit ? loadEdit(edit) : loadShipped();
    return Promise.all([tracer, build]).then(([, loaded]) => {
      sendBuild(loaded);
      return loaded;
    });
  }

  /**
   * Loads ahead of a Step through: the runtime, and the shipped build. An
   * edit's traced build takes the compiler a second or more, so it is made
   * only with build (stepping asked for, or about to be), never for an idle
   * page. What fails is said by the next load(), which tries again.
   * @param {{build?: boolean}} [options]
   */
  function preload({ build = false } = {}) {
    if (edit && !build) loadTracer().catch(() => {});
    else load().catch(() => {});
  }

  // --- The Worker ----------------------------------------------------------------

  // The Worker compiles the traced module once for each build, and traces
  // a run on each request.
  /** @type {Worker | null} */
  let worker = null;
  let lastTraceId = 0;
  /** @type {TraceBuild | null} */
  let lastBuild = null; // the build the Worker was last given
  /** @type {Worker | null} */
  let sentTo = null; // the Worker sentKey's build went to
  /** @type {string | null} */
  let sentKey = null;

  function newWorker() {
    if (worker) worker.terminate();
    worker = startWorker(site.lazy.trace.workerSource);
    if (lastBuild) sendBuild(lastBuild);
  }

  // The traced module goes to each Worker once for each build, as it came
  // (the shipped one compressed, the edit's as the compiler made it).
  /** @param {TraceBuild} build */
  function sendBuild(build) {
    if (!worker) newWorker();
    lastBuild = build;
    if (sentTo === worker && sentKey === build.key) return;
    sentTo = worker;
    sentKey = build.key;
    if (build.gzip) {
      const gzip = fromBase64(build.gzip);
      worker.postMessage({ gzip, table: build.table }, [gzip.buffer]);
    } else {
      worker.postMessage({ wasm: build.wasm, table: build.table });
    }
  }

  /**
   * Traces a run, on the input chunks, with the build the Worker was last
   * given. An answer to an earlier request is dropped; a Worker that fails,
   * or that has not answered within the time limit (a run that does not
   * return), is ended, and the next request starts another.
   * @param {Uint8Array[]} chunks
   * @returns {Promise<Trace>}  rejects with the words the stepper says
   */
  function traceRun(chunks) {
    if (!worker) newWorker();
    const id = ++lastTraceId;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        worker.terminate();
        worker = null; // the only way to stop a run that does not return
        reject(new Error(ranTooLong(timeLimit, "stepping through it was stopped")));
      }, timeLimit);
      worker.onmessage = (/** @type {MessageEvent<TraceAnswer>} */ { data }) => {
        if (data.id !== id) return;
        clearTimeout(timer);
        if (data.error) reject(new Error(`The run could not be stepped through: ${data.error}`));
        else resolve(data.trace);
      };
      worker.onerror = (event) => {
        event.preventDefault();
        clearTimeout(timer);
        worker = null;
        reject(
          new Error(
            `The run could not be stepped through: ${event.message || "the Worker failed"}.`,
          ),
        );
      };
      /** @type {TraceRequest} */
      const request = { id, chunks, options: { maxSteps: STEP_CAP } };
      worker.postMessage(request);
    });
  }

  /**
   * A run traced with another build than the Worker had (an edit's, with its chart).
   * @param {TraceBuild} build
   * @param {Uint8Array[]} chunks
   * @returns {Promise<Trace>}
   */
  function traceWith(build, chunks) {
    sendBuild(build);
    return traceRun(chunks);
  }

  // --- The run stepped through ---------------------------------------------------

  /** @type {Run | null} */
  let run = null;
  let step = -1; // the step shown, from 0; -1 before the first is shown

  return {
    loadTracer,
    load,
    preload,
    traceRun,
    traceWith,

    /** The edit the terminal runs, or null: the shipped program. */
    get edit() {
      return edit;
    },
    /**
     * Which program is stepped: an edit, or (null) the shipped one.
     * @param {{source: string, makeBuild: Edit["makeBuild"]} | null} given
     */
    useEdit(given) {
      edit = given ? { source: given.source, makeBuild: given.makeBuild, build: null } : null;
    },
    /** After a failed start: the edit's build is made again when next asked for. */
    forgetEditBuild() {
      if (edit) edit.build = null;
    },

    /** The run stepped through, or null. */
    get run() {
      return run;
    },
    /**
     * A run to step through, traced: no step of it is shown yet.
     * @param {TracedRun} tracedRun
     */
    enter({ trace, chunks, build, edit: runOf }) {
      run = {
        trace,
        chunks,
        build,
        table: build.table,
        edit: runOf,
        stepView: site.lazy.trace.stepView,
      };
      step = -1;
    },
    /**
     * The run traced again with its edit's build with the chart.
     * @param {Trace} trace
     * @param {TraceBuild} build
     */
    retraced(trace, build) {
      Object.assign(run, { trace, build, table: build.table });
    },
    /** No run is stepped through. */
    leave() {
      run = null;
      step = -1;
    },
    /** The number of steps of the run. */
    get count() {
      return run.trace.steps.length;
    },
    /** The step shown, or -1. */
    get step() {
      return step;
    },
    set step(k) {
      step = k;
    },
    /**
     * What step k of the run shows.
     * @param {number} k
     * @returns {StepView}
     */
    view(k) {
      return run.stepView(run.table, run.trace, k, run.chunks, command);
    },
  };
}
