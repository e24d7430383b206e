// Reading clang's and wasm-ld's messages (parseDiagnostics,
// page/core/diagnostics.js) into one record each: the place in main.cpp,
// the severity and the message, colours taken out.
import assert from "node:assert/strict";
import { test } from "node:test";
import { parseDiagnostics } from "../../page/core/diagnostics.js";

const bold = (text) => `\x1b[1m${text}\x1b[0m`;
const red = (text) => `\x1b[0;1;31m${text}\x1b[0m`;
const problem = (line, column, severity, message) => ({ line, column, severity, message });

test("each message, with its place where it is in main.cpp", () => {
  const cases = [
    [
      "an error in colour, with its source line and caret after it",
      `${bold("main.cpp:8:47: ")}${red("error: ")}${bold("expected ';' after expression")}\n` +
        "    8 |     std::cout << 1\n      |                   ^\n1 error generated.\n",
      [problem(8, 47, "error", "expected ';' after expression")],
    ],
    [
      "a warning and its note",
      "main.cpp:3:9: warning: unused variable 'x' [-Wunused-variable]\n" +
        "main.cpp:2:1: note: declared here\n",
      [
        problem(3, 9, "warning", "unused variable 'x' [-Wunused-variable]"),
        problem(2, 1, "note", "declared here"),
      ],
    ],
    [
      "a fatal error is an error",
      "main.cpp:1:10: fatal error: 'nope.h' file not found\n",
      [problem(1, 10, "error", "'nope.h' file not found")],
    ],
    [
      "a place in a header stays in the message",
      "/include/c++/v1/vector:12:3: error: no member named 'x'\n",
      [problem(null, null, "error", "/include/c++/v1/vector:12:3: no member named 'x'")],
    ],
    [
      "the linker's and the driver's, with no place",
      "wasm-ld: error: undefined symbol: f()\nclang++: error: linker command failed\n" +
        "clang: warning: argument unused\nerror: bare\n",
      [
        problem(null, null, "error", "undefined symbol: f()"),
        problem(null, null, "error", "linker command failed"),
        problem(null, null, "warning", "argument unused"),
        problem(null, null, "error", "bare"),
      ],
    ],
    ["nothing said", "", []],
    [
      "lines that are no diagnostic",
      "1 warning generated.\nIn file included from main.cpp:1:\n",
      [],
    ],
    [
      "a message that itself holds colons and a place",
      "main.cpp:4:5: error: no matching function for call to 'f': main.cpp:9:2\n",
      [problem(4, 5, "error", "no matching function for call to 'f': main.cpp:9:2")],
    ],
  ];
  for (const [what, text, expected] of cases)
    assert.deepEqual(parseDiagnostics(text), expected, what);
});
