// The lines of a module's code (page/core/lines.js) and a crash's line
// (crashLine, page/core/faults.js): a module whose every line of pick()
// faults its own way, built with DWARF 4 and with DWARF 5 line tables
// (fixtures/lines/main.cpp), is run in Node and each trap is placed on its
// line from the stack that V8 gives; keepSections keeps the line table and
// drops the rest.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import { crashLine } from "../../page/core/faults.js";
import { keepSections, lineTable, sections } from "../../page/core/lines.js";

const dir = path.join(path.dirname(fileURLToPath(import.meta.url)), "fixtures/lines");
const source = readFileSync(path.join(dir, "main.cpp"), "utf8").split("\n");
const lineOf = (text) => source.findIndex((line) => line.includes(text)) + 1;

// The trap of each argument, and the line it comes from.
const faults = [
  [1, /unreachable/, lineOf("__builtin_trap")],
  [2, /divide by zero/, lineOf("10 / zero")],
  [3, /memory access out of bounds/, lineOf("volatile int")],
];

for (const version of [4, 5]) {
  test(`each trap is placed on its line, from a DWARF ${version} line table`, () => {
    const bytes = new Uint8Array(readFileSync(path.join(dir, `lines-${version}.wasm`)));
    const table = lineTable(bytes);
    assert.ok(table.sequences.some((rows) => rows.some(({ file }) => file.endsWith("main.cpp"))));
    const { pick } = new WebAssembly.Instance(new WebAssembly.Module(bytes)).exports;
    assert.equal(pick(7), 7);
    for (const [n, words, line] of faults) {
      let error = null;
      try {
        pick(n);
      } catch (thrown) {
        error = thrown;
      }
      assert.match(String(error), words);
      const frames = [...error.stack.matchAll(/wasm-function\[\d+\]:0x([0-9a-f]+)/g)].map((match) =>
        parseInt(match[1], 16),
      );
      assert.equal(crashLine(frames, table), line, `pick(${n})`);
    }
    // Outside the code, or in a module without its table, there is no line.
    assert.equal(crashLine([0], table), null);
    assert.equal(crashLine([table.code + 1], null), null);
  });
}

test("keepSections keeps the sections named, and a module that still runs", () => {
  const bytes = new Uint8Array(readFileSync(path.join(dir, "lines-5.wasm")));
  const kept = keepSections(bytes, [".debug_line", ".debug_line_str"]);
  const custom = (module) =>
    sections(module)
      .filter(({ id }) => id === 0)
      .map(({ name }) => name);
  assert.ok(custom(bytes).includes("name"));
  assert.deepEqual(custom(kept), [".debug_line", ".debug_line_str"]);
  assert.deepEqual(lineTable(kept), lineTable(bytes));
  assert.equal(new WebAssembly.Instance(new WebAssembly.Module(kept)).exports.pick(7), 7);
  assert.equal(lineTable(keepSections(bytes, [])), null);
});
