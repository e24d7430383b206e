// Stepping through an edit: edited programs built as the page builds an
// edit's traced build (page/editor/edit-trace.js, with the page's own
// compiler, @yowasp/clang, run in Node), and their steps held against
// gdb's on a native build of the same edited file (clang++-22 -std=c++20
// -O0 -g), step by step: the line, the locals in sight, the output so far
// and what waits in stdout's buffer, as site.trace holds the shipped
// programs. The edits are mutations of
// the programs and a few small programs of their own; an edit whose main
// cannot be traced says why in a sentence.
//
// The traced builds take seconds each, so they are made in a few worker
// threads at once.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { availableParallelism, tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { isMainThread, parentPort, Worker, workerData } from "node:worker_threads";
import { compileFlags, linkFlags, nodeClang } from "../build/compiler.mjs";
import { traceProgram } from "../page/core/trace.js";
import { traceEdit } from "../page/editor/edit-trace.js";
import { assertSameSteps, gdbSteps } from "./gdb.mjs";
import { root } from "./programs.mjs";

const flags = { compile: compileFlags, link: linkFlags };

// In a worker thread: the traced builds of the sources it is given.
if (!isMainThread) {
  const clang = await nodeClang();
  const run = async (args, files) => clang(args, files);
  for (const { name, source } of workerData) {
    const made = await traceEdit(run, source, flags, name);
    parentPort.postMessage({ name, made });
  }
  process.exit(0);
}

const shipped = (program) => readFileSync(path.join(root, program, "main.cpp"), "utf8");

// An edit of a program: each [from, to] replaced once, and each found.
function edited(program, ...changes) {
  let source = shipped(program);
  for (const [from, to] of changes) {
    assert.ok(source.includes(from), `${program}/main.cpp has ${JSON.stringify(from)}`);
    source = source.replace(from, to);
  }
  return source;
}

// The edits, each with the inputs it is stepped through on.
const edits = [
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

// Edits whose main cannot be traced, and the sentence the stepper shows.
const untraced = [
  {
    name: "a main that takes argc and argv",
    source: "int main(int argc, char **argv)\n{\n    return argc > 1 && argv[1] ? 0 : 1;\n}\n",
    why: /^This edit cannot be stepped through: it has no main\(\) to step through \(stepping follows int main\(\)\)\.$/,
  },
];

// An edit that runs without end: times_table without its loop's step.
const runaway = {
  name: "times_table without i++",
  source: edited("times_table", ["; i++)", ";)"]),
};

// The native compiler of the gdb builds: Clang 22, as the page's.
const nativeClang = "clang++-22";
const dir = mkdtempSync(path.join(tmpdir(), "edittrace-"));
let built; // name -> traceEdit's result
before(async () => {
  try {
    execFileSync(nativeClang, ["--version"], { stdio: "ignore" });
  } catch {
    assert.fail(
      `${nativeClang} is missing: install Debian's clang-22 (apt-get install clang-22), which builds the edits natively for gdb.`,
    );
  }
  const jobs = [...edits, ...untraced, runaway].map(({ name, source }) => ({ name, source }));
  const threads = Math.max(1, Math.min(6, availableParallelism() - 1, jobs.length));
  built = new Map();
  await Promise.all(
    Array.from({ length: threads }, (_, t) => {
      const share = jobs.filter((_, i) => i % threads === t);
      return new Promise((resolve, reject) => {
        const worker = new Worker(new URL(import.meta.url), { workerData: share });
        worker.on("message", ({ name, made }) => built.set(name, made));
        worker.on("error", reject);
        worker.on("exit", resolve);
      });
    }),
  );
});
after(() => rmSync(dir, { recursive: true, force: true }));

const encoder = new TextEncoder();

test("edited programs step as gdb steps their native builds: line, locals and output, step by step", async () => {
  await Promise.all(
    edits.map(async ({ name, source, inputs }, n) => {
      const made = built.get(name);
      assert.equal(made?.ok, true, `${name}: ${made?.why}`);
      const file = path.join(dir, `edit${n}.cpp`);
      const binary = path.join(dir, `edit${n}`);
      writeFileSync(file, source);
      execFileSync(nativeClang, ["-std=c++20", "-O0", "-g", "-w", file, "-o", binary], {
        stdio: ["ignore", "ignore", "pipe"],
      });
      const module = new WebAssembly.Module(made.wasm);
      for (const input of inputs) {
        const what = `${name}, with input ${JSON.stringify(input)}`;
        const trace = traceProgram(module, made.table, [encoder.encode(input), new Uint8Array()]);
        const gdb = await gdbSteps(binary, input);
        assert.equal(trace.state, "exited", what);
        assert.equal(gdb.capped, false, what);
        assertSameSteps(made.table, trace, gdb, what);
      }
    }),
  );
});

test("an edit's table: main's numeric locals only, no chart, its own code", () => {
  const helper = built.get("times_table with a helper function");
  assert.deepEqual(
    helper.table.locals.map((local) => local.name),
    ["num", "i", "c"],
  );
  assert.deepEqual(helper.table.chart, { nodes: {}, edges: [] });
  assert.ok(helper.table.rows.every((row) => row.target === null && row.place === null));
  assert.equal(
    helper.table.source.join("\n"),
    edits.find((edit) => edit.name === helper.table.program).source,
  );
  const search = built.get("a search with a bool, a char and a short");
  assert.deepEqual(
    search.table.locals.map(({ name, kind, size }) => [name, kind, size]),
    [
      ["found", "bool", 1],
      ["mark", "signed", 1],
      ["tries", "signed", 2],
      ["x", "signed", 4],
    ],
  );
});

test("an edit whose main cannot be traced says why, in a sentence", () => {
  for (const { name, why } of untraced) {
    const made = built.get(name);
    assert.equal(made.ok, false, name);
    assert.match(made.why, why, name);
  }
});

test("an edit's run is cut at 10,000 steps, as the shipped program's", () => {
  const made = built.get(runaway.name);
  assert.equal(made.ok, true, made.why);
  const trace = traceProgram(new WebAssembly.Module(made.wasm), made.table, [
    encoder.encode("7\n"),
    new Uint8Array(),
  ]);
  assert.equal(trace.state, "capped");
  assert.equal(trace.steps.length, 10_000);
});
