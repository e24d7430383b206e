// The trace runtime, bundled into assets/trace.js, which the stepper loads
// on the first "Step through": stepView, and the script of the Worker that
// runs traceProgram (both core/trace.js), into site.lazy.trace.
import { site } from "../core/handle.js";
import { stepView } from "../core/trace.js";
import workerSource from "./trace.worker.js?worker";

site.lazy.trace = { stepView, workerSource };
