// The terminal's Worker: it compiles the program's module once, and runs it
// on each message, posting each write past the output already shown (from)
// as it is made, then the run's result.
import { OUTPUT_LIMIT } from "../core/limits.js";
import { runProgram } from "../core/run.js";

let compiled = null;
addEventListener("message", async ({ data }) => {
  if (data.bytes) {
    compiled = WebAssembly.compile(data.bytes);
    compiled.then(
      () => postMessage({ loaded: true }),
      (error) => postMessage({ loaded: false, message: String(error) }),
    );
    return;
  }
  const module = await compiled;
  let at = 0;
  const result = runProgram(module, data.chunks, OUTPUT_LIMIT, undefined, (bytes) => {
    if (at + bytes.length > data.from) {
      postMessage({
        run: data.run,
        out: at >= data.from ? bytes : bytes.subarray(data.from - at),
      });
    }
    at += bytes.length;
  });
  postMessage({ run: data.run, result });
});
