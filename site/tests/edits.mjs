// What the tests of edits share. The edits that the tests step through:
// mutations of the programs (a changed bound, swapped branches, a removed
// break, an added continue, new variables, a nested switch, an added helper
// function) and small programs of their own, each with the inputs it is
// stepped through on; site.edittrace holds their steps against gdb's, and
// site.flowchart their drawn charts against their steps. And an edit
// compiled as the page compiles it (the page's own Clang, run in Node by
// compiler.mjs's nodeClang, with the flags, files and sections that the
// page's compiler Worker uses), run as the page runs it (core/run.js, and
// the crash worded as the terminal's Worker words it), and the same code
// built and run natively.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import {
  compileArgs,
  compileFlags,
  lineSections,
  linkFiles,
  linkFlags,
  nodeClang,
  warningFlags,
} from "../build/compiler.mjs";
import { parseDiagnostics, stripColours } from "../page/core/diagnostics.js";
import { crashReport, shellStatus } from "../page/core/faults.js";
import { keepSections, lineTable } from "../page/core/lines.js";
import { runProgram } from "../page/core/run.js";
import { root } from "./programs.mjs";

/**
 * The flags of an edit's traced build (page/editor/edit-trace.js), as the
 * page's compiler Worker has them, without the module cache.
 */
export const traceFlags = {
  compile: compileFlags,
  link: linkFlags,
  linkFiles,
  traced: compileArgs({ compile: compileFlags, warnings: warningFlags, modules: [] }).traced,
};

export const shipped = (program) => readFileSync(path.join(root, program, "main.cpp"), "utf8");

// An edit of a program: each [from, to] replaced once, and each found.
export function edited(program, ...changes) {
  let source = shipped(program);
  for (const [from, to] of changes) {
    assert.ok(source.includes(from), `${program}/main.cpp has ${JSON.stringify(from)}`);
    source = source.replace(from, to);
  }
  return source;
}

// The edits, each with the inputs it is stepped through on.
export const edits = [
  {
    name: "times_table, i < 10",
    source: edited("times_table", ["i <= 10", "i < 10"]),
    inputs: ["7\n", "", "abc\n"],
  },
  {
    name: "compare_two, its branches swapped",
    source: edited(
      "compare_two",
      ["if (a > b)", "if (!(a > b))"],
      ['"a is greater than b"', '"b is not less than a"'],
      ['"b is greater than a"', '"a is greater than b"'],
      ['"b is not less than a"', '"b is greater than a"'],
    ),
    inputs: ["5 7\n", "7 5\n", "5 5\n"],
  },
  {
    name: "loop_break without its break",
    source: edited("loop_break", ["                break;\n", ""]),
    inputs: [""],
  },
  {
    name: "star_triangle with a continue",
    source: edited("star_triangle", [
      'std::cout << " * ";',
      '{\n            if (j == 1)\n                continue;\n            std::cout << " * ";\n        }',
    ]),
    inputs: [""],
  },
  {
    name: "power_steps with new variables (a double and an unsigned)",
    source: edited(
      "power_steps",
      ["int n = 0, cnt = 0, mul = 1;", "int n = 0, cnt = 0, mul = 1;\n    unsigned total = 0u;"],
      [
        "cnt++;",
        "cnt++;\n        total += static_cast<unsigned>(mul);\n        double half = mul / 2.0;\n        std::cout << half << ' ' << total << std::endl;",
      ],
    ),
    inputs: ["3\n", "-5\n"],
  },
  {
    name: "greeting_select with a switch nested in its case 1",
    source: edited("greeting_select", [
      '        std::cout << "GOOD MORNING" << std::endl;\n',
      '        switch (i + 1) {\n        case 2:\n            std::cout << "GOOD MORNING" << std::endl;\n            break;\n        default:\n            std::cout << "?" << std::endl;\n        }\n',
    ]),
    inputs: ["1\n", "3\n", "x\n"],
  },
  {
    name: "times_table with a helper function",
    source: edited(
      "times_table",
      [
        "int main()",
        "static int times(int a, int b)\n{\n    return static_cast<int>(static_cast<unsigned>(a) * static_cast<unsigned>(b));\n}\n\nint main()",
      ],
      [
        "c = static_cast<int>(static_cast<unsigned>(num) * static_cast<unsigned>(i));",
        "c = times(num, i);",
      ],
    ),
    inputs: ["7\n", "-3\n"],
  },
  {
    name: "a do-while that halves its number",
    source: `#include <iostream>

int main()
{
    int n = 0, halvings = 0;
    std::cin >> n;
    do {
        halvings++;
        n /= 2;
    } while (n > 0);
    std::cout << halvings << std::endl;
    return 0;
}
`,
    inputs: ["37\n", "0\n", ""],
  },
  {
    name: "a search with a bool, a char and a short",
    source: `#include <iostream>

int main()
{
    bool found = false;
    char mark = '-';
    short tries = 0;
    int x = 0;
    while (!found && std::cin >> x) {
        tries++;
        if (x % 7 == 0) {
            found = true;
            mark = '+';
        }
    }
    std::cout << tries << mark << std::endl;
    return found ? 0 : 1;
}
`,
    inputs: ["3 5 14 2\n", "1 2\n", ""],
  },
  {
    name: "a goto out of two loops, with a float",
    source: `#include <iostream>

int main()
{
    float sum = 0.0f;
    for (int i = 1; i < 4; i++) {
        for (int j = 1; j < 4; j++) {
            sum += 0.5f * static_cast<float>(i * j);
            if (sum > 5.0f)
                goto done;
        }
    }
done:
    std::cout << sum << std::endl;
    return 0;
}
`,
    inputs: [""],
  },
  {
    // Text without a line end waits in stdout's buffer, shared by cout and
    // printf, until a read of cin, a flush, a line end or the exit.
    name: "a prompt without a line end, a printf and a flush",
    source: `#include <cstdio>
#include <iostream>

int main()
{
    int n = 0;
    std::cout << "Number: ";
    std::cin >> n;
    std::printf("n is %d", n);
    std::cout << ", twice " << 2 * n;
    std::cout << std::flush;
    std::cout << "\\nend";
    return 0;
}
`,
    inputs: ["4\n", ""],
  },
];

// Edits that call functions of their own, stepped into as gdb's step does,
// and whose values are more than numbers: site.edittrace holds every step
// (the function, the frames, every value) against gdb's.
export const callEdits = [
  {
    name: "a helper called in a loop, a void function with a reference, and a recursion",
    source: `#include <iostream>

int fact(int n)
{
    if (n <= 1)
        return 1;
    return n * fact(n - 1);
}

int square(int x)
{
    int r = x * x;
    return r;
}

void twice(int &v)
{
    v = v * 2;
}

int main()
{
    int total = 0;
    for (int i = 1; i <= 2; i++)
        total += square(i);
    twice(total);
    square(3);
    std::cout << fact(3) << std::endl;
    return 0;
}
`,
    inputs: [""],
  },
  {
    name: "an array, a bool, a char, a string, a vector, a struct, pointers, a reference and a lambda",
    source: `#include <iostream>
#include <string>
#include <vector>

struct Point {
    int x;
    int y;
};

int sum(const int *a, int n)
{
    int s = 0;
    for (int i = 0; i < n; i++)
        s += a[i];
    return s;
}

int main()
{
    int a[3] = {7, 3, 9};
    bool ok = true;
    char c = 'A';
    std::string s = "Ada";
    std::vector<int> v = {1, 2};
    Point p = {2, 5};
    int *q = &a[1];
    int *np = nullptr;
    int &r = p.x;
    auto twice = [](int x) { return 2 * x; };
    int t = sum(a, 3) + twice(r);
    std::cout << t << s << v.size() << ok << c << *q << (np == nullptr) << std::endl;
    return 0;
}
`,
    inputs: [""],
  },
  {
    name: "a comparator the library calls, a member function, a 2D array filled by reference, a char array and a shadowed name",
    source: `#include <algorithm>
#include <iostream>
#include <vector>

bool before(int a, int b) { return a < b; }

struct Rect {
    int w;
    int h;
    int area() const { return w * h; }
};

void fill(int (&grid)[2][3], int start)
{
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < 3; c++)
            grid[r][c] = start++;
}

int main()
{
    std::vector<int> v = {3, 1, 2};
    std::sort(v.begin(), v.end(), before);
    Rect box = {2, 3};
    int *pw = &box.h;
    int a = box.area();
    int grid[2][3];
    fill(grid, 1);
    char name[8] = "Bo";
    const char *word = "hi";
    int x = 1;
    {
        int x = 2;
        std::cout << x;
    }
    bool even = a % 2 == 0;
    std::cout << a << *pw << name << word << x << even << v[0] << std::endl;
    return 0;
}
`,
    inputs: [""],
  },
  {
    // The run waits for input in a function of its own.
    name: "a function that prompts and reads, called twice",
    source: `#include <iostream>
#include <string>

int readNumber(const std::string &prompt)
{
    int n = 0;
    std::cout << prompt << std::endl;
    std::cin >> n;
    return n;
}

int main()
{
    int a = readNumber("First:");
    int b = readNumber("Second:");
    std::string who = "a";
    if (b > a)
        who = "b";
    std::cout << who << " is larger" << std::endl;
    return 0;
}
`,
    inputs: ["4\n9\n", "9\n4\n", ""],
  },
  {
    // Deeper than the frames a step keeps: the innermost and main's are kept.
    name: "a recursion 20 calls deep",
    source: `#include <iostream>

int depth(int n)
{
    if (n == 0)
        return 0;
    return 1 + depth(n - 1);
}

int main()
{
    std::cout << depth(20) << std::endl;
    return 0;
}
`,
    inputs: [""],
  },
  {
    name: "long values shortened, reals in arrays and structs, pointers into the heap and a struct, odd chars",
    source: `#include <iostream>
#include <string>
#include <vector>

struct Reading {
    double celsius;
    char unit;
};

int twice(int x) { return 2 * x; }

double average(const std::vector<int> &values)
{
    int total = 0;
    for (int v : values)
        total += v;
    return values.empty() ? 0.0 : static_cast<double>(total) / values.size();
}

int main()
{
    int squares[15];
    for (int i = 0; i < 15; i++)
        squares[i] = i * i;
    float halves[3] = {0.5f, 0.1f, 1e-7f};
    std::string line = "The quick brown fox jumps over the lazy dog, twice.";
    std::vector<int> marks = {70, 85, 91};
    int *second = &marks[1];
    int *made = new int(twice(21));
    Reading today = {21.5, 'C'};
    char *unit = &today.unit;
    char newline = '\\n';
    signed char low = -3;
    unsigned char high = 200;
    double mean = average(marks);
    std::cout << squares[14] << halves[1] << line.size() << *second << *made << today.celsius << *unit
              << newline << static_cast<int>(low) << static_cast<int>(high) << mean << std::endl;
    delete made;
    return 0;
}
`,
    inputs: [""],
  },
];

let clang = null;

/**
 * An edit compiled as the page's compiler Worker compiles it (without the
 * module cache, which changes how fast, not what).
 * @param {string} source  main.cpp
 * @param {{werror?: boolean}} [options]  werror: its warnings fail it too
 * @returns {Promise<{ok: boolean, wasm: Uint8Array|null, diagnostics: string,
 *   errors: import("../page/core/diagnostics.js").Diagnostic[]}>}
 */
export async function compileEdit(source, { werror = false } = {}) {
  clang ??= nodeClang();
  const run = await clang;
  try {
    const out = await run(
      [
        ...compileFlags,
        ...warningFlags,
        ...(werror ? ["-Werror"] : []),
        "main.cpp",
        "-o",
        "main.wasm",
        ...linkFlags,
      ],
      { "main.cpp": source, ...linkFiles },
    );
    return {
      ok: true,
      wasm: keepSections(out["main.wasm"], lineSections),
      diagnostics: "",
      errors: [],
    };
  } catch (error) {
    const diagnostics = stripColours(error.message.split("\n").slice(1).join("\n"));
    return { ok: false, wasm: null, diagnostics, errors: parseDiagnostics(diagnostics) };
  }
}

/**
 * An edit's module run as the terminal's Worker runs it, with all of input
 * and then its end: the result, and for a crash its report.
 * @param {Uint8Array} wasm
 * @param {string} [input]
 * @returns {{state: string, status: number, output: string,
 *   report: ReturnType<typeof crashReport>|null}}
 *   status, as the terminal shows it (modulo 256, or the crash's)
 */
export function runEdit(wasm, input = "") {
  const result = runProgram(new WebAssembly.Module(wasm), [
    new TextEncoder().encode(input),
    new Uint8Array(),
  ]);
  const report = result.state === "crashed" ? crashReport(result, lineTable(wasm)) : null;
  return {
    state: result.state,
    status: report ? report.status : shellStatus(result.status),
    output: new TextDecoder().decode(result.output),
    report,
  };
}

/**
 * The code built natively and run on input from a pipe, under a time
 * limit: plain (clang++-22 -O0, which a learner's terminal would run) or
 * with the sanitizers (g++'s address and undefined-behaviour sanitizers,
 * stopping at the first finding: Debian's clang-22 has no runtime of them).
 * @param {string} source
 * @param {string} [input]
 * @param {{sanitized?: boolean}} [options]
 * @returns {{status: number, stdout: string, stderr: string}}
 *   status, as a shell has it (128 + the signal's number for a signal)
 */
export function runNativeEdit(source, input = "", { sanitized = false } = {}) {
  const dir = mkdtempSync(path.join(tmpdir(), "edit-"));
  try {
    writeFileSync(path.join(dir, "main.cpp"), source);
    const program = path.join(dir, "main");
    const [compiler, flags] = sanitized
      ? ["g++", ["-fsanitize=address,undefined", "-fno-sanitize-recover=all"]]
      : ["clang++-22", []];
    const built = spawnSync(
      compiler,
      ["-std=c++20", "-O0", "-g", "-w", ...flags, "main.cpp", "-o", program],
      { cwd: dir, encoding: "utf8", timeout: 60000 },
    );
    if (built.status !== 0) throw new Error(`${compiler} failed:\n${built.stderr}`);
    const ran = spawnSync(program, {
      cwd: dir,
      input,
      encoding: "utf8",
      timeout: 10000,
      // No core dumps, and ASan's report without colour.
      env: { ...process.env, ASAN_OPTIONS: "color=never:detect_leaks=0" },
    });
    if (ran.error) throw ran.error;
    const signals = { SIGABRT: 6, SIGFPE: 8, SIGSEGV: 11, SIGILL: 4, SIGBUS: 7 };
    return {
      status: ran.signal ? 128 + (signals[ran.signal] ?? 0) : ran.status,
      stdout: ran.stdout,
      stderr: ran.stderr,
    };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
