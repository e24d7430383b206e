// Edits that crash, do what C++ leaves undefined, throw, or end with an odd
// status: compiled by the page's compiler and run as the page runs them,
// each says in plain words what happened (Aborted, Division by zero,
// Segmentation fault), with the status a shell shows (134, 136, 139, or the
// exit status modulo 256), and the line where it happened. Each row is held against the native build: run plain, it ends
// with the same status where it crashes too; run under g++'s sanitizers, it
// finds the same fault on the same line.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { test } from "node:test";
import { compileEdit, runEdit, runNativeEdit } from "./edits.mjs";

// A main.cpp from its lines, with the line that the row names marked by
// "// <-" (the mark is taken out): the source and that line's number; and
// where the sanitizers name another line, that one marked "// <- native".
function edit(lines) {
  const at = (mark) => lines.findIndex((line) => line.endsWith(mark)) + 1;
  const line = at("// <-");
  return {
    source: `${lines.map((text) => text.replace(/ *\/\/ <-( native)?$/, "")).join("\n")}\n`,
    line,
    nativeLine: at("// <- native") || line,
  };
}
const reading = (body) => [
  "#include <iostream>",
  "int main() {",
  "    int n = 0;",
  "    std::cin >> n;",
  ...body,
  "}",
];

// name; the code; the input; what the page says: its words (a regex of the
// report), status and line; natively: the plain build's status, where it
// crashes too, and what the sanitizers say, on the marked line.
const rows = [
  {
    name: "a signed integer overflow",
    ...edit(reading(["    int big = 2147483647;", "    std::cout << big + n << '\\n'; // <-"])),
    input: "1\n",
    words:
      /^Aborted \(status 134\) at line \d+: undefined behaviour: a signed integer overflowed \(\+\)\.$/,
    sanitizer: /signed integer overflow/,
  },
  {
    name: "a division by zero",
    ...edit(reading(["    std::cout << 10 / n << '\\n'; // <-"])),
    input: "0\n",
    words:
      /^Division by zero \(status 136\) at line \d+: undefined behaviour: an integer was divided by zero /,
    native: 136,
    sanitizer: /division by zero/,
  },
  {
    name: "a null pointer read",
    ...edit(
      reading([
        "    int *p = nullptr;",
        "    if (n == 0)",
        "        std::cout << *p << '\\n'; // <-",
      ]),
    ),
    input: "0\n",
    words:
      /^Segmentation fault \(status 139\) at line \d+: undefined behaviour: a null pointer was used\.$/,
    native: 139,
    sanitizer: /null pointer/,
  },
  {
    name: "a null pointer written",
    ...edit(
      reading([
        "    int *p = nullptr;",
        "    if (n == 0)",
        "        *p = 7; // <-",
        "    return 0;",
      ]),
    ),
    input: "0\n",
    words:
      /^Segmentation fault \(status 139\) at line \d+: undefined behaviour: a null pointer was used\.$/,
    native: 139,
    sanitizer: /null pointer/,
  },
  {
    name: "an index out of bounds of a C array",
    ...edit(reading(["    int a[3] = {1, 2, 3};", "    std::cout << a[n] << '\\n'; // <-"])),
    input: "5\n",
    words:
      /^Aborted \(status 134\) at line \d+: undefined behaviour: an index out of bounds of its array\.$/,
    sanitizer: /out of bounds/,
  },
  {
    name: "a missing return",
    ...edit([
      "#include <iostream>",
      "int sign(int n) { // <- native",
      "    if (n > 0)",
      "        return 1;",
      "    if (n < 0) // <-",
      "        return -1;",
      "}",
      "int main() {",
      "    int n = 0;",
      "    std::cin >> n;",
      "    std::cout << sign(n) << '\\n';",
      "}",
    ]),
    input: "0\n",
    // The page names the last line that ran in the function; g++, the function.
    words:
      /^Aborted \(status 134\) at line \d+: undefined behaviour: after this line, the function reached its end with no return\.$/,
    sanitizer: /without returning a value|reached the end/,
  },
  {
    name: "a shift too far",
    ...edit(reading(["    std::cout << (1 << n) << '\\n'; // <-"])),
    input: "40\n",
    words: /^Aborted \(status 134\) at line \d+: undefined behaviour: a shift too far/,
    sanitizer: /shift exponent 40 is too large/,
  },
  {
    name: "a pointer far outside memory",
    ...edit(
      reading([
        "    int *p = reinterpret_cast<int *>(static_cast<unsigned long>(n) << 28);",
        "    std::cout << *p << '\\n'; // <-",
      ]),
    ),
    input: "15\n",
    words: /^Segmentation fault \(status 139\) at line \d+\.$/,
    native: 139,
    sanitizer: /SEGV|unknown address/,
  },
  {
    name: "a recursion without end",
    ...edit([
      "#include <iostream>",
      "int depth(int n) {",
      "    return n == 0 ? 0 : 1 + depth(n + 1); // <-",
      "}",
      "int main() {",
      "    int n = 0;",
      "    std::cin >> n;",
      "    std::cout << depth(n) << '\\n';",
      "}",
    ]),
    input: "1\n",
    words: /^Segmentation fault \(status 139\) at line \d+: the stack ran out/,
    native: 139,
    sanitizer: /stack-overflow/,
  },
  {
    name: "a failed assert",
    ...edit([
      "#include <cassert>",
      "#include <iostream>",
      "int main() {",
      "    int n = 0;",
      "    std::cin >> n;",
      "    assert(n > 0); // <-",
      "    std::cout << n << '\\n';",
      "}",
    ]),
    input: "0\n",
    words: /^Aborted \(status 134\) at line \d+\.$/,
    native: 134,
    sanitizer: /main\.cpp:6: int main\(\): Assertion .n > 0. failed/,
  },
  {
    name: "std::stoi of a word",
    ...edit([
      "#include <iostream>",
      "#include <string>",
      "int main() {",
      '    std::string word = "abc";',
      "    std::cout << std::stoi(word) << '\\n'; // <-",
      "}",
    ]),
    input: "",
    words:
      /^Aborted \(status 134\) at line \d+: std::invalid_argument was thrown \("stoi: no conversion"\), and exceptions are off in the page's compiler, so nothing can catch it\.$/,
    native: 134,
    sanitizer: /std::invalid_argument/,
  },
  {
    name: "std::vector::at past the end",
    ...edit([
      "#include <iostream>",
      "#include <vector>",
      "int main() {",
      "    std::vector<int> v{1, 2, 3};",
      "    int n = 0;",
      "    std::cin >> n;",
      "    std::cout << v.at(n) << '\\n'; // <-",
      "}",
    ]),
    input: "3\n",
    words: /^Aborted \(status 134\) at line \d+: std::out_of_range was thrown \("vector"\)/,
    native: 134,
    sanitizer: /std::out_of_range/,
  },
];

for (const row of rows) {
  test(`${row.name}: the page names it and its line, as the native build does`, async () => {
    const compiled = await compileEdit(row.source);
    assert.ok(compiled.ok, compiled.diagnostics);
    const ran = runEdit(compiled.wasm, row.input);
    assert.equal(ran.state, "crashed", `${row.name}: ${ran.output}`);
    assert.match(ran.report.text, row.words);
    assert.equal(ran.report.line, row.line, ran.report.text);
    assert.equal(ran.status, ran.report.status);
    if (row.native !== undefined) {
      assert.equal(runNativeEdit(row.source, row.input).status, row.native, "the native status");
    }
    const sanitized = runNativeEdit(row.source, row.input, { sanitized: true });
    assert.notEqual(sanitized.status, 0, "the sanitizers find it");
    assert.match(sanitized.stderr, row.sanitizer);
    // The fault's own line, or, for an exception, the line of the call that threw.
    if (!/terminate called/.test(sanitized.stderr) && !/Assertion/.test(sanitized.stderr))
      assert.match(
        sanitized.stderr,
        new RegExp(`main\\.cpp:${row.nativeLine}\\b`),
        sanitized.stderr,
      );
  });
}

test("the exit status is shown modulo 256, as a shell shows it", async () => {
  const source =
    "#include <iostream>\nint main() {\n    int n = 0;\n    std::cin >> n;\n    return n;\n}\n";
  const compiled = await compileEdit(source);
  assert.ok(compiled.ok, compiled.diagnostics);
  for (const [returned, shown] of [
    ["256", 0],
    ["-1", 255],
    ["257", 1],
    ["3", 3],
  ]) {
    const ran = runEdit(compiled.wasm, `${returned}\n`);
    assert.deepEqual([ran.state, ran.status], ["exited", shown], `return ${returned}`);
    assert.equal(
      runNativeEdit(source, `${returned}\n`).status,
      shown,
      `natively, return ${returned}`,
    );
  }
});

test("try and throw do not compile: exceptions are off in the page's compiler", async () => {
  const compiled = await compileEdit(
    [
      "#include <iostream>",
      "#include <stdexcept>",
      "int main() {",
      "    try {",
      '        throw std::runtime_error("no");',
      "    } catch (const std::exception &e) {",
      "        std::cout << e.what() << '\\n';",
      "    }",
      "}",
    ].join("\n"),
  );
  assert.equal(compiled.ok, false);
  const lines = compiled.errors
    .filter(({ message }) => /exceptions disabled/.test(message))
    .map(({ line }) => line)
    .sort();
  assert.deepEqual(lines, [4, 5], compiled.diagnostics);
});

// ---- Where the page differs from a native run, and where it no longer does --

// The edit built by g++ (-O0, as a learner's terminal would build it) and
// run on input from a pipe: its stdout and stderr, and its status as a shell
// has it (128 + the signal's number).
function runGxx(source, input) {
  const dir = mkdtempSync(path.join(tmpdir(), "gxx-"));
  try {
    writeFileSync(path.join(dir, "main.cpp"), source);
    const built = spawnSync("g++", ["-std=c++20", "-O0", "-w", "main.cpp", "-o", "main"], {
      cwd: dir,
      encoding: "utf8",
    });
    assert.equal(built.status, 0, built.stderr);
    const ran = spawnSync(path.join(dir, "main"), { cwd: dir, input, timeout: 10000 });
    const signals = { SIGABRT: 6, SIGSEGV: 11 };
    return {
      status: ran.signal ? 128 + (signals[ran.signal] ?? 0) : ran.status,
      output: String(ran.stdout) + String(ran.stderr),
    };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

const recursion = [
  "#include <iostream>",
  "int depth(int n) { // <-",
  "    int seen[10] = {n};",
  "    if (n == 0) return 0;",
  "    return depth(n - 1) + seen[n % 10] - n + 1;",
  "}",
  "int main() {",
  "    int n = 0;",
  "    std::cin >> n;",
  "    std::cout << depth(n) << '\\n';",
  "}",
];

// Each edit's bytes and status, in the page and by g++: the same, or, where
// the page differs on purpose, the report it gives instead, on its line (a
// call stack that ran out is found as a call begins: at the function's line).
const natively = [
  {
    name: "a local array of 400 KB (the stack is 8 MiB, as natively)",
    ...edit([
      "#include <iostream>",
      "int main() {",
      "    int n = 0;",
      "    std::cin >> n;",
      "    char big[400000];",
      "    for (int i = 0; i < 400000; i++) big[i] = char(i % 7 + n);",
      "    long sum = 0;",
      "    for (char c : big) sum += c;",
      "    std::cout << sum << '\\n';",
      "}",
    ]),
    input: "1\n",
  },
  { name: "a recursion 5,000 deep", ...edit(recursion), input: "5000\n" },
  {
    name: "a recursion 20,000 deep: past the browser's call stack",
    ...edit(recursion),
    input: "20000\n",
    report:
      /^Segmentation fault \(status 139\) at line 2: the stack ran out \(a recursion without end, or one deeper than a browser lets a run go/,
  },
  {
    name: "local arrays past the stack's 8 MiB",
    ...edit([
      "#include <iostream>",
      "int fill(int n) {",
      "    char block[1 << 20];",
      "    for (int i = 0; i < (1 << 20); i++) block[i] = char(n + i); // <-",
      "    return n == 0 ? block[7] : fill(n - 1) + block[n];",
      "}",
      "int main() {",
      "    int n = 0;",
      "    std::cin >> n;",
      "    std::cout << fill(n) << '\\n';",
      "}",
    ]),
    input: "12\n",
    nativeStatus: 139,
    report: /^Segmentation fault \(status 139\) at line 4: the stack ran out .*8 MiB\)\.$/,
  },
  {
    name: "long's overflow: 32 bits in the page, 64 natively",
    ...edit([
      "#include <iostream>",
      "int main() {",
      "    long n = 0;",
      "    std::cin >> n;",
      "    std::cout << 100000L * n << '\\n'; // <-",
      "}",
    ]),
    input: "100000\n",
    report:
      /^Aborted \(status 134\) at line 5: undefined behaviour: a signed integer overflowed \(\*\), in a long, which is 32 bits here, as an int is \(a long long is 64\)\.$/,
  },
  {
    name: "system(), which runs no command in the page",
    ...edit([
      "#include <cstdlib>",
      "#include <iostream>",
      "int main() {",
      '    std::cout << "before" << std::endl;',
      '    int status = std::system("exit 3"); // <-',
      '    std::cout << "after " << status << std::endl;',
      "}",
    ]),
    input: "",
    report:
      /^Aborted \(status 134\) at line 5: system\(\) cannot run a command here: the page runs no other program/,
  },
  {
    name: "a spoofed report: libc++'s words written by the program tell nothing",
    ...edit([
      "#include <cstdlib>",
      "#include <iostream>",
      "int main() {",
      '    std::cerr << "std::bad_alloc was thrown in -fno-exceptions mode\\n";',
      "    std::abort(); // <-",
      "}",
    ]),
    input: "",
    nativeStatus: 134,
    report: /^Aborted \(status 134\) at line 5\.$/,
  },
];

test("edits held against g++: the same bytes and status, or the page's report where it differs on purpose", async (t) => {
  for (const row of natively) {
    await t.test(row.name, async () => {
      const compiled = await compileEdit(row.source);
      assert.ok(compiled.ok, compiled.diagnostics);
      const page = runEdit(compiled.wasm, row.input);
      const native = runGxx(row.source, row.input);
      if (!row.report) {
        assert.deepEqual(
          { output: page.output, status: page.status, state: page.state },
          { output: native.output, status: native.status, state: "exited" },
        );
        return;
      }
      assert.equal(page.state, "crashed", page.output);
      assert.match(page.report.text, row.report);
      assert.equal(page.report.line, row.line, page.report.text);
      assert.equal(native.status, row.nativeStatus ?? 0, native.output);
      // What the program wrote before it ended is the same.
      if (!row.nativeStatus) assert.ok(native.output.startsWith(page.output), page.output);
    });
  }
});
