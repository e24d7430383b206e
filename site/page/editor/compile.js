// The C++ compiler of the pages: Clang and LLD built for WebAssembly (the
// npm package @yowasp/clang), packed at build time by compiler.mjs into
// classic scripts in assets/clang/, beside this one. Bundled into
// assets/compile.js, which the editor loads on the first Run of an edit;
// it puts {compileProgram, compileTraced} in site.lazy.compiler.
//
// Nothing is loaded until the editor asks (compileProgram.preload, at
// Edit) or the first compile. Then toolchain.js, the index
// (site.files.toolchain), is added to the page, and after it the scripts
// that hold the compiler's files in pieces (site.files.clangPieces). Each
// piece goes to a Worker (compile.worker.js), which decodes it while the
// rest still loads, and which runs the compiler. The Worker keeps each
// piece it decoded in the browser (piece-store.js), and says at its start
// which it holds: those are not loaded again, but read from there. The Worker stays, so that
// later compiles are fast; one that takes longer than COMPILE_TIME_LIMIT_MS
// (core/limits.js) is ended, and the next compile starts a new one.
//
// A program is compiled as main.cpp with the flags the toolchain was built
// with (-std=c++20 -Os and the warnings of the site's own build, in colour)
// for wasm32-wasip1, and linked without exceptions (the package's libc++
// has none), with clang's checks of undefined behaviour and a line table
// (compiler.mjs says which). The module imports WASI's preview 1 calls, as
// the site's own builds do, and so runs with core/run.js's runProgram;
// besides theirs it imports fd_prestat_get and fd_prestat_dir_name, which
// wasi-libc calls only to open a file by its path, and which runProgram
// answers as no directory open (so that the open fails as where there is
// no such file), the clocks, chance and poll_oneoff (a sleep), which it
// answers too, and from "env" the handlers of the checks it makes, which
// runProgram answers by ending the run there. The compiler's own memory is
// capped as its Worker loads it (memory-cap.js); a compile past the cap
// fails, and the next starts a fresh Worker. libc++'s headers come as Clang
// modules, from a cache built with the same flags at site-build time
// (compiler.mjs's moduleFlags): any standard header, included in any order,
// is imported ready-made, and what the code did not include stays out of
// sight, as it would anywhere.
import { parseDiagnostics } from "../core/diagnostics.js";
import { site } from "../core/handle.js";
import { COMPILE_TIME_LIMIT_MS } from "../core/limits.js";
import { loadScript } from "../core/load-script.js";
import { fileMissing } from "../core/messages.js";
import { startWorker as workerFrom } from "../core/worker.js";
import workerSource from "./compile.worker.js?worker";

// Where the toolchain is: assets/clang/ beside this script.
const here = document.currentScript?.src;
const toolchainUrl = new URL("clang/", here || document.baseURI).href;

/**
 * Compiles a program.
 * @param {string} source  the program's main.cpp
 * @param {{onProgress?: function, timeLimit?: number}} [options]
 *   onProgress, told what is being done: {loaded, total} as the toolchain's
 *   bytes load (the first time only), {phase: "setup"} while the Worker
 *   decodes them and starts the compiler, then {phase: "compiling"} and
 *   {phase: "linking"}; timeLimit, the most milliseconds a compile may
 *   take (60 s)
 * @returns {Promise<{ok: boolean, wasm: Uint8Array|null, diagnostics: string,
 *   errors: {line: number|null, column: number|null, message: string, severity: string}[]}>}
 *   ok and wasm (a wasm32-wasi module) where it compiled and linked;
 *   diagnostics, what clang wrote (with ANSI colours); errors, each of its
 *   diagnostics: severity "error", "warning" or "note", and the line and
 *   column in main.cpp (null for one elsewhere, or the linker's). Rejects
 *   only where the toolchain cannot be loaded.
 */
function compileProgram(source, options = {}) {
  const { onProgress = () => {} } = options;
  // Until its turn comes, a compile is told what the toolchain's set-up
  // (a preload's, say) is doing.
  if (setupState) onProgress(setupState);
  listeners.add(onProgress);
  const run = queue.then(() => {
    listeners.delete(onProgress);
    return compile(String(source), options);
  });
  queue = run.catch(() => {});
  run.finally(() => listeners.delete(onProgress)).catch(() => {});
  return run;
}
let queue = Promise.resolve();

// What the set-up of the toolchain is doing ({loaded, total} or {phase:
// "setup"}; null once it is done), and the compiles told of it.
let setupState = null;
const listeners = new Set();
function tell(event) {
  setupState = event;
  for (const listener of listeners) listener(event);
}

/**
 * Loads the toolchain and sets the compiler up (its first compile is
 * some seconds slower than the rest) before any code is compiled: for a
 * page to call when a compile is likely to come (the editor, at Edit). A
 * compile asked for meanwhile waits for it, and is told its progress.
 * @param {{onProgress?: function}} [options]  as for compileProgram
 * @returns {Promise<void>} once a first compile has been made
 */
compileProgram.preload = ({ onProgress } = {}) => {
  if (onProgress) {
    if (setupState) onProgress(setupState);
    listeners.add(onProgress);
  }
  if (!warmed) {
    const run = queue.then(async () => {
      await load(tell);
      tell({ phase: "setup" });
      await compile("#include <iostream>\nint main() {}\n", {});
    });
    queue = run.catch(() => {});
    warmed = run.then(
      () => {
        setupState = null;
      },
      (error) => {
        setupState = null;
        warmed = null;
        throw error;
      },
    );
  }
  if (onProgress) warmed.finally(() => listeners.delete(onProgress)).catch(() => {});
  return warmed;
};
let warmed = null;

/**
 * Builds an edit's traced module, for stepping through it: the edit
 * compiled to IR at -O0 -g, instrumented and linked as the shipped traced
 * builds are (edit-trace.js), in the compiler's Worker; then, apart, its
 * chart, drawn from its code (chart), so that the first step can be shown
 * before it. Made once for each text: asked again for the same text, it
 * gives the same promise.
 * @param {string} source  the edit's main.cpp
 * @param {{program?: string, onProgress?: function, timeLimit?: number}} [options]
 * @returns {Promise<{ok: true, wasm: Uint8Array, table: object,
 *   chart: Promise<object>} | {ok: false, why: string}>}
 *   why: a sentence saying why the edit cannot be stepped through; table,
 *   without a chart (table.chartSource null); chart, the promise of the
 *   table with its chart (or, where none could be drawn, as it was)
 */
function compileTraced(source, options = {}) {
  source = String(source);
  if (!traced.has(source)) {
    const run = queue
      .then(() => buildTraced(source, options))
      .then((result) => {
        if (!result.ok) return result;
        const chart = queue.then(() => chartOf(source, result.table, options));
        queue = chart.catch(() => {});
        return { ...result, chart };
      });
    queue = run.catch(() => {});
    traced.set(source, run);
    // Only the last few texts are kept; one that failed to build is asked again.
    run.then(
      (result) => !result.ok && traced.get(source) === run && traced.delete(source),
      () => traced.delete(source),
    );
    while (traced.size > 4) traced.delete(traced.keys().next().value);
  }
  return traced.get(source);
}
const traced = new Map(); // an edit's text → the promise of its traced build

async function buildTraced(
  source,
  { program = "main", onProgress = () => {}, timeLimit = COMPILE_TIME_LIMIT_MS },
) {
  await setUp(onProgress);
  await loadLazy(onProgress);
  onProgress({ phase: "compiling" });
  const result = await ask({ trace: ++lastId, source, program }, timeLimit, onProgress);
  if (result.failure) {
    stopWorker(); // the next compile starts afresh
    return { ok: false, why: result.failure };
  }
  return result;
}

// The table of an edit's traced build with its chart (the Worker's), or as
// it was where the chart could not be made.
async function chartOf(source, table, { program = "main", timeLimit = COMPILE_TIME_LIMIT_MS }) {
  const result = await ask({ chart: ++lastId, source, program, table }, timeLimit);
  if (result.failure) stopWorker(); // the next compile starts afresh
  return result.table ?? table;
}

// The toolchain loaded, and the Worker's compiler started.
async function setUp(onProgress) {
  await load(onProgress);
  startWorker();
  if (!workerReady.done) onProgress({ phase: "setup" });
  await workerReady.promise;
}

// Sends the Worker a job, and resolves to its answer, or to {failure} once
// timeLimit has passed; onProgress is told the Worker's phases ({phase:
// "linking"}).
function ask(message, timeLimit, onProgress = () => {}) {
  const worker = startWorker();
  const id = message.compile ?? message.trace ?? message.chart;
  return new Promise((resolve) => {
    const timer = setTimeout(() => {
      stopWorker();
      waiting = null;
      resolve({
        ok: false,
        wasm: null,
        diagnostics: "",
        failure: `The compiler was stopped: it took longer than ${timeLimit / 1000} s.`,
      });
    }, timeLimit);
    waiting = {
      id,
      onProgress,
      done(value) {
        clearTimeout(timer);
        waiting = null;
        resolve(value);
      },
    };
    worker.postMessage(message);
  });
}

async function compile(source, { onProgress = () => {}, timeLimit = COMPILE_TIME_LIMIT_MS }) {
  await setUp(onProgress);
  onProgress({ phase: "compiling" });
  const result = await ask({ compile: ++lastId, source }, timeLimit, onProgress);
  waiting = null;
  if (result.failure) stopWorker(); // the next compile starts afresh
  const errors = parseDiagnostics(result.diagnostics);
  if (result.failure) {
    errors.push({ line: null, column: null, message: result.failure, severity: "error" });
    result.diagnostics +=
      (result.diagnostics && !result.diagnostics.endsWith("\n") ? "\n" : "") +
      "\x1b[1;31m" +
      result.failure +
      "\x1b[0m\n";
  }
  return { ok: result.ok, wasm: result.wasm, diagnostics: result.diagnostics, errors };
}

// ---- Loading the toolchain's scripts ----------------------------------------

let index = null; // toolchain.js's site.files.toolchain
const pieces = []; // [file, piece, base64], each as it came
let loaded = null; // a promise, once all have loaded

function addScript(src) {
  return loadScript(toolchainUrl + src).catch(() => {
    throw new Error(fileMissing("The compiler", `assets/clang/${src}`));
  });
}

function load(onProgress) {
  if (!loaded) {
    loaded = loadAll(onProgress, false).catch((error) => {
      loaded = null; // a later compile tries again
      throw error;
    });
  }
  return loaded;
}

// The files that only stepping through an edit needs (the module cache of
// its -O0 -g compile), loaded at its first traced build.
let loadedLazy = null;
function loadLazy(onProgress) {
  if (!loadedLazy) {
    loadedLazy = loadAll(onProgress, true).catch((error) => {
      loadedLazy = null;
      throw error;
    });
  }
  return loadedLazy;
}

async function loadAll(onProgress, lazy) {
  if (
    typeof WebAssembly !== "object" ||
    typeof Worker !== "function" ||
    typeof DecompressionStream !== "function"
  )
    throw new Error(
      "This browser cannot run the compiler: it needs WebAssembly, Workers and DecompressionStream.",
    );
  if (!index) {
    await addScript("toolchain.js");
    if (!site.files.toolchain)
      throw new Error("The compiler could not be loaded: assets/clang/toolchain.js is damaged.");
    index = site.files.toolchain;
  }
  const lazyFiles = index.files.filter((file) => file.lazy).map(({ name }) => `${name}.`);
  const scripts = index.scripts.filter(
    ({ src }) => lazyFiles.some((prefix) => src.startsWith(prefix)) === lazy,
  );
  const total = scripts.reduce((sum, { bytes }) => sum + bytes, 0);
  const have = new Set([...pieces, ...stored].map(([file, piece]) => `${file}.${piece}.js`));
  let done = scripts.filter(({ src }) => have.has(src)).reduce((sum, { bytes }) => sum + bytes, 0);
  onProgress({ loaded: done, total });
  startWorker();
  // The pieces that the browser kept from an earlier page come from there.
  const kept = new Set((await keptBefore).map(([file, piece]) => `${file}.${piece}.js`));
  await Promise.all(
    scripts
      .filter(({ src }) => !have.has(src))
      .map(({ src, bytes }) => {
        if (kept.has(src)) {
          const piece = pieceOf(src);
          stored.push(piece);
          worker?.postMessage({ fromStore: piece });
        }
        return (kept.has(src) ? Promise.resolve() : addPiece(src)).then(() => {
          done += bytes;
          onProgress({ loaded: done, total });
        });
      }),
  );
}

// [file, piece] of a piece's script, FILE.PIECE.js.
const pieceOf = (src) => {
  const [, file, piece] = /^(.+)\.(\d+)\.js$/.exec(src);
  return [file, Number(piece)];
};

// A piece's script added, and its piece sent to the Worker.
const addPiece = (src) =>
  addScript(src).then(() => {
    for (const piece of (site.files.clangPieces || []).splice(0)) {
      pieces.push(piece);
      if (worker) worker.postMessage({ piece });
    }
  });

// The pieces kept in the browser (piece-store.js) that the first Worker
// found, as [file, piece] (none if it cannot say within 5 s); those
// it was sent from there, to send again to a new Worker; and a piece that
// has gone from there since is loaded after all.
let keptBefore = null;
const stored = [];
function pieceMissing(piece) {
  const at = stored.findIndex(([file, number]) => file === piece[0] && number === piece[1]);
  if (at >= 0) stored.splice(at, 1);
  addPiece(`${piece[0]}.${piece[1]}.js`).catch(() => {});
}

// ---- The Worker ---------------------------------------------------------------

let worker = null;
// Whether the Worker has started the compiler: {done, promise}. One that
// cannot start it says so to the compile (its answer's failure).
let workerReady = { done: false, promise: Promise.resolve() };
let waiting = null; // {id, done(result)}: the compile the Worker is on
let lastId = 0;
let keptAnswer = () => {};

function startWorker() {
  if (worker) return worker;
  worker = workerFrom(workerSource);
  let ready;
  workerReady = {
    done: false,
    promise: new Promise((resolve) => {
      ready = resolve;
    }),
  };
  keptBefore ??= new Promise((resolve) => {
    keptAnswer = resolve;
    setTimeout(() => resolve([]), 5000);
  });
  worker.onmessage = ({ data }) => {
    if (data.kept) keptAnswer(data.kept);
    else if (data.missing) pieceMissing(data.missing);
    else if (data.ready) {
      workerReady.done = true;
      ready();
    } else if (waiting && data.id === waiting.id) {
      if (data.phase) waiting.onProgress({ phase: data.phase });
      else waiting.done(data);
    }
  };
  worker.onerror = (event) => {
    event.preventDefault();
    const message = `The compiler failed: ${event.message || "its Worker stopped"}`;
    const stopped = waiting;
    stopWorker();
    ready();
    if (stopped) stopped.done({ ok: false, wasm: null, diagnostics: "", failure: message });
  };
  worker.postMessage({ index });
  for (const piece of pieces) worker.postMessage({ piece });
  for (const piece of stored) worker.postMessage({ fromStore: piece });
  return worker;
}

function stopWorker() {
  if (worker) worker.terminate();
  worker = null;
}

site.lazy.compiler = { compileProgram, compileTraced };
