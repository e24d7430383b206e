// The program's Worker, started as soon as page.js begins, before xterm.js
// and the page's parts are made, and given the module and the first run at
// once: it starts while the terminal is made, and then compiles the module
// and runs the program without waiting for a word from the page's thread,
// which is busy until the terminal is made. createTerminal takes it over
// (page.js hands it on), with what it said until then. Nothing is started
// where the program cannot run.
import { fromBase64 } from "../core/base64.js";
import { site } from "../core/handle.js";
import { startWorker } from "../core/worker.js";
import workerSource from "./run.worker.js?worker";

/** The Worker's script, for the Workers the terminal starts later. */
export { workerSource };

/**
 * The module, and the Worker given it and the first run, with its message
 * and error events until the terminal takes it over (createTerminal's
 * worker option).
 * @type {{bytes: Uint8Array, worker: Worker & {early?: Event[]}}|null}
 */
export let early = null;

if (
  typeof WebAssembly === "object" &&
  typeof Worker === "function" &&
  typeof site.files.wasm === "string"
) {
  try {
    const bytes = fromBase64(site.files.wasm);
    const worker = startWorker(workerSource);
    worker.early = [];
    worker.onmessage = (event) => worker.early.push(event);
    worker.onerror = (event) => {
      event.preventDefault();
      worker.early.push(event);
    };
    worker.postMessage({ bytes });
    // The first run, run 0 on no input, as createTerminal counts them.
    const program = document.getElementById("terminal")?.dataset.program;
    worker.postMessage({ run: 0, chunks: [], from: 0, name: `build/default/bin/${program}` });
    early = { bytes, worker };
  } catch {
    early = null; // the terminal starts its own, and says what failed
  }
}
