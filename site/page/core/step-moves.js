// Step over and Step out: where gdb's next and finish go from a step, read
// from the steps' frames alone (each step's frame, a serial number of the
// call it is in, and its depth, the number of frames running). DOM-free:
// the stepper moves with them, and the tests hold Step over against gdb's
// next.

/**
 * Where gdb's next goes from step k: the next step in the same frame, or
 * in a frame around it once it has returned (a call's steps passed over);
 * the last step when there is none.
 * @param {{steps: {frame?: number, depth?: number}[]}} trace
 * @param {number} k
 */
export function stepOver(trace, k) {
  const { frame, depth = 1 } = trace.steps[k];
  for (let j = k + 1; j < trace.steps.length; j++) {
    const step = trace.steps[j];
    if (step.frame === frame || (step.depth ?? 1) < depth) return j;
  }
  return trace.steps.length - 1;
}

/**
 * Where gdb's finish goes from step k: the first step after its frame has
 * returned (in main, the run's last step).
 * @param {{steps: {frame?: number, depth?: number}[]}} trace
 * @param {number} k
 */
export function stepOut(trace, k) {
  const { depth = 1 } = trace.steps[k];
  for (let j = k + 1; j < trace.steps.length; j++)
    if ((trace.steps[j].depth ?? 1) < depth) return j;
  return trace.steps.length - 1;
}
