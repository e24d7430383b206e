// The browser build against the native one: every program, given the same
// input on a pipe, writes the same bytes and exits with the same status.
// The browser build runs in Node through the page's own run.js. The one
// known difference is salary_tax's reading of some odd reals, libc++'s and
// wasi-libc's in the browser, libstdc++'s and glibc's natively: it is the
// table below.
import assert from "node:assert/strict";
import test from "node:test";
import { nativeTable, programs, runNative, runWasm } from "./programs.mjs";

// salary_tax's reading where the browser build (libc++ 22, which reads with
// wasi-libc's strtof) and the native one (libstdc++) differ: input, native
// output, browser output. Both are checked, and every input here is run, so
// a difference that goes away, or a new one, fails.
const prompt = "Enter salary:\n";
const none = (net) => `${prompt}No Tax payable\nNet salary= ${net}\n`;
const top = (tax, net) => `${prompt}Tax payable: 4% of the salary=${tax}\nNet salary= ${net}\n`;
const salaryTaxDifferences = new Map([
  ["12abc\n", [none("12"), none("0")]],
  ["1e+5x\n", [top("4000", "96000"), none("0")]],
  ["0x10\n", [none("0"), none("16")]],
  ["0x1p3\n", [none("0"), none("8")]],
  ["1e39\n", [top("1.36113e+037", "3.26671e+038"), top("inf", "-nan")]],
  ["-1e39\n", [none("-3.40282e+038"), none("-inf")]],
  // wasi-libc's strtof rounds a negative just past a halfway point between
  // the smallest floats toward zero, to the wrong one (and to 0, not -0,
  // where that is zero); positive ones it rounds right.
  ["-7.0064923216240854e-46\n", [none("-1.4013e-045"), none("0")]],
  ["-2.1019476964872257e-45\n", [none("-2.8026e-045"), none("-1.4013e-045")]],
]);

for (const program of programs) {
  test(program, () => {
    const known = program === "salary_tax" ? [...salaryTaxDifferences.keys()] : [];
    for (const input of new Set([...nativeTable(program), ...known])) {
      const native = runNative(program, input);
      const browser = runWasm(program, input);
      const what = `${program} with input ${JSON.stringify(input)}`;
      assert.equal(native.status, 0, what);
      assert.equal(browser.state, "exited", what);
      assert.equal(browser.status, 0, what);
      const known = program === "salary_tax" && salaryTaxDifferences.get(input);
      if (known) {
        assert.equal(native.output.toString(), known[0], `${what}, native`);
        assert.equal(browser.output.toString(), known[1], `${what}, in the browser`);
      } else {
        assert.equal(browser.output.toString(), native.output.toString(), what);
      }
    }
  });
}
