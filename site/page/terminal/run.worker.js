// The terminal's Worker: it compiles the program's module once, and runs it
// on each message, posting each write past the output already shown (from)
// as it is made, then the run's result. A run may come before the module
// has compiled: it begins once it has. A run that crashed is worded here
// (core/faults.js), with its line where the module has a line table (an
// edit's: core/lines.js). The runs of one session (one run number) share a
// record of the clocks' and chance's answers (core/run.js), and the program
// is run as name (its argv[0]).
import { crashReport } from "../core/faults.js";
import { OUTPUT_LIMIT } from "../core/limits.js";
import { lineTable } from "../core/lines.js";
import { newRecord, runProgram } from "../core/run.js";

let compiled = null;
let table = null;
let record = null;
let recorded = null; // the run number the record is of
addEventListener("message", async ({ data }) => {
  if (data.bytes) {
    try {
      table = lineTable(data.bytes);
    } catch {
      table = null; // a line table this reader cannot read: a crash names no line
    }
    compiled = WebAssembly.compile(data.bytes);
    compiled.then(
      () => postMessage({ loaded: true }),
      (error) => postMessage({ loaded: false, message: String(error) }),
    );
    return;
  }
  let module;
  try {
    module = await compiled;
  } catch {
    return; // said once, with loaded: false
  }
  if (data.run !== recorded) {
    record = newRecord();
    recorded = data.run;
  }
  let at = 0;
  const shown = (bytes) => {
    if (at + bytes.length > data.from) {
      postMessage({
        run: data.run,
        out: at >= data.from ? bytes : bytes.subarray(data.from - at),
      });
    }
    at += bytes.length;
  };
  const result = runProgram(module, data.chunks, OUTPUT_LIMIT, undefined, shown, {
    name: data.name,
    record,
  });
  if (result.state === "crashed") result.report = crashReport(result, table);
  postMessage({ run: data.run, result });
});
