// The stepper's Worker: it compiles the traced module once (the shipped
// one comes gzip-compressed, an edit's as the page's compiler made it), and
// traces a run on each message.
import { traceProgram } from "../core/trace.js";

let compiled = null;
let table = null;
addEventListener("message", async ({ data }) => {
  if (data.gzip) {
    const stream = new Blob([data.gzip]).stream().pipeThrough(new DecompressionStream("gzip"));
    compiled = new Response(stream).arrayBuffer().then((bytes) => WebAssembly.compile(bytes));
    compiled.catch(() => {});
    table = data.table;
    return;
  }
  if (data.wasm) {
    // An edit's traced build, made in the page: not compressed.
    compiled = WebAssembly.compile(data.wasm);
    compiled.catch(() => {});
    table = data.table;
    return;
  }
  try {
    const module = await compiled;
    postMessage({ id: data.id, trace: traceProgram(module, table, data.chunks, data.options) });
  } catch (error) {
    postMessage({ id: data.id, error: String(error) });
  }
});
