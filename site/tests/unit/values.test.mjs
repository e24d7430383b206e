// The values a step shows (site/page/core/values.js), read from memory laid
// out by hand as the traced builds lay it out (wasm32, libc++): each shape's
// words, what is unset, and what is shortened. site.trace and
// site.edittrace hold the same words against gdb's on native builds.
import assert from "node:assert/strict";
import { test } from "node:test";
import {
  charText,
  MAX_ELEMENTS,
  realText,
  valueReader,
  valueText,
} from "../../page/core/values.js";

const int = { k: "int", size: 4, signed: true };
const char = { k: "char", size: 1, signed: true };

test("a scalar's words: a bool, a char as gdb prints it, reals in their shortest form", () => {
  for (const [shape, value, words] of [
    [int, -7, "-7"],
    [{ k: "bool", size: 1 }, 1, "true"],
    [{ k: "bool", size: 1 }, 0, "false"],
    [char, 65, "65 'A'"],
    [char, 10, "10 '\\n'"],
    [char, 0, "0 '\\000'"],
    [char, 39, "39 '\\''"],
    [char, -3, "-3 '\\375'"],
    [{ k: "char", size: 1, signed: false }, 200, "200 '\\310'"],
    [{ k: "float", size: 4 }, Math.fround(0.1), "0.1"],
    [{ k: "float", size: 8 }, 0.1, "0.1"],
    [{ k: "ref", size: 4, to: char }, 66, "66 'B'"],
    [int, null, "?"],
    [int, "9007199254740993", "9007199254740993"],
  ])
    assert.equal(valueText(shape, value), words, JSON.stringify([shape, value]));
  assert.equal(charText(27), "27 '\\033'");
  for (const [v, words] of [
    [Number.NaN, "nan"],
    [-Infinity, "-inf"],
    [-0, "-0"],
    [Math.fround(1e-7), "1e-7"],
  ])
    assert.equal(realText(v, 4), words);
});

// A memory of 1 KiB: the heap begins at 512.
function memory(fill) {
  const buffer = new ArrayBuffer(1024);
  const view = new DataView(buffer);
  const bytes = new Uint8Array(buffer);
  fill(view, bytes);
  const reader = valueReader(
    () => buffer,
    0xaa,
    () => 512,
  );
  reader.refresh();
  return reader;
}

test("arrays, structs, strings, vectors, pointers and references in gdb's words, unset as ?", () => {
  const point = {
    k: "struct",
    size: 8,
    fields: [
      { name: "x", offset: 0, shape: int },
      { name: "y", offset: 4, shape: int },
    ],
  };
  const three = { k: "array", size: 12, count: 3, of: int };
  const reader = memory((view, bytes) => {
    bytes.fill(0xaa, 0, 512);
    for (const [i, v] of [7, 3, 9].entries()) view.setInt32(16 + 4 * i, v, true); // a = {7, 3, 9}
    view.setInt32(32, 2, true); // p = {x = 2, y = ?}
    bytes.set(new TextEncoder().encode("Ada"), 48); // a short string: its size in its last byte
    view.setUint8(48 + 11, 3);
    view.setUint32(64, 600, true); // a long string at 600, of 50 characters
    view.setUint32(68, 50, true);
    view.setUint8(64 + 11, 0x80);
    bytes.fill(0x61, 600, 650);
    view.setUint32(80, 700, true); // a vector of 12 ints at 700
    view.setUint32(84, 748, true);
    for (let i = 0; i < 12; i++) view.setInt32(700 + 4 * i, i, true);
    view.setUint32(96, 20, true); // &a[1]
    view.setUint32(100, 36, true); // &p.y
    view.setUint32(104, 0, true); // nullptr
    view.setUint32(108, 900, true); // heap
    view.setUint32(112, 400, true); // a char pointer into no variable: its string
    bytes.set(new TextEncoder().encode("hi\0"), 400);
    view.setUint32(116, 32, true); // a reference to p
    bytes.set(new TextEncoder().encode("Bo\0\0"), 120); // char name[4]
  });
  const targets = [
    { name: "a", address: 16, shape: three },
    { name: "p", address: 32, shape: point },
  ];
  const pointer = (to) => ({ k: "pointer", size: 4, to });
  for (const [shape, at, words] of [
    [three, 16, "{7, 3, 9}"],
    [point, 32, "{x = 2, y = ?}"],
    [three, 200, null], // all unset
    [{ k: "string", size: 12 }, 48, '"Ada"'],
    [{ k: "string", size: 12 }, 64, `"${"a".repeat(40)}…" (50 characters)`],
    [
      { k: "vector", size: 12, of: int, end: 4 },
      80,
      `{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, … ${12 - MAX_ELEMENTS} more}`,
    ],
    [pointer(int), 96, "&a[1]"],
    [pointer(int), 100, "&p.y"],
    [pointer(point), 116, "&p"],
    [pointer(int), 104, "nullptr"],
    [pointer(int), 108, "heap"],
    [pointer(char), 112, '"hi"'],
    [{ k: "ref", size: 4, to: point }, 116, "{x = 2, y = ?}"],
    [{ k: "array", size: 4, count: 4, of: char }, 120, '"Bo"'],
  ])
    assert.equal(reader.value({ shape }, at, targets), words, `${shape.k} at ${at}`);
  // A reference to a scalar reads as its number.
  assert.equal(reader.value({ shape: { k: "ref", size: 4, to: int } }, 96, targets), 3);
});
