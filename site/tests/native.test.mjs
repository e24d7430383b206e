// The browser build against the native one: every program, given the same
// input on a pipe, writes the same bytes and exits with the same status.
// The browser build runs in Node through the page's own run.js. The one
// known difference is salary_tax's reading of some odd reals, libc++'s in
// the browser, libstdc++'s natively: it is the table below.
import assert from "node:assert/strict";
import test from "node:test";
import { programs, runNative, runWasm, sessions, typedLines } from "./programs.mjs";

// One number or two: the programs' limits and either side of them, what
// wraps, and what does not fit.
const numbers = [
  "0", "1", "-1", "2", "3", "4", "5", "-4", "69", "70", "79", "80", "89", "90", "100",
  "19999.99", "19999.25", "20000", "20000.01", "30000", "30000.01", "30000.85", "40000",
  "40000.01", "123456.5", "999999.7", "1234567", "1.2e37", "0.0001", "0.00001",
  "46341", "65536", "214748364", "214748365", "1073741824", "2147483647", "-2147483648",
  "35 9", "35 10", "36 10", "45 19", "45 20", "46 20", "50 24", "50 25", "51 25",
  "7 5", "5 7", "5 5", "-3 -2", "-2147483648 2147483647",
];

// Odd input: blanks and line ends around a number, an empty input, reads
// that fail, numbers that stop early or overflow, two numbers on one line.
const odd = [
  "", " ", "\n\n\n", "\t\v\f\r 7\r\n", "  42  ", "7", "5\n\n\n7\n", "5 7 9\n",
  "abc\n", "-\n", "+\n", ".\n", "e5\n", "1e\n", "1e-\n", "+04\n", "010\n", "-0\n",
  "2.5\n", ".5\n", "5.\n", "+.5\n", "1.2.3\n", "1E5\n", "25,000\n", "5,7\n", "5 abc\n",
  "abc 5\n", "2147483648\n", "-2147483649\n", "99999999999999999999\n", "2147483648 5\n",
  "1e38\n", "3.4028235e38\n", "1e-45\n", "1e-50\n", "0x\n", "in\n",
  "12abc\n", "1e+5x\n", "0x10\n", "0x1p3\n", "inf\n", "-inf\n", "nan\n", "1e39\n", "-1e39\n",
];

// salary_tax's reading where libc++ (the browser) and libstdc++ (native)
// differ: input, native output, browser output. Both are checked, so a
// difference that goes away, or a new one, fails.
const prompt = "Enter salary:\n";
const none = (net) => `${prompt}No Tax payable\nNet salary= ${net}\n`;
const top = (tax, net) => `${prompt}Tax payable: 4% of the salary=${tax}\nNet salary= ${net}\n`;
const salaryTaxDifferences = new Map([
  ["12abc\n", [none("12"), none("0")]],
  ["1e+5x\n", [top("4000", "96000"), none("0")]],
  ["0x10\n", [none("0"), none("16")]],
  ["0x1p3\n", [none("0"), none("8")]],
  ["inf\n", [none("0"), top("inf", "-nan")]],
  ["-inf\n", [none("0"), none("-inf")]],
  ["nan\n", [none("0"), `${prompt}Tax payable: 2% of the salary=nan\nNet salary: nan\n`]],
  ["1e39\n", [top("1.36113e+037", "3.26671e+038"), top("inf", "-nan")]],
  ["-1e39\n", [none("-3.40282e+038"), none("-inf")]],
]);

for (const program of programs) {
  test(program, () => {
    const guide = sessions(program).map(({ screen }) => typedLines(program, screen).join("\n") + "\n");
    const inputs = [...new Set([...guide, ...numbers.map((n) => n + "\n"), ...odd])];
    for (const input of inputs) {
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
