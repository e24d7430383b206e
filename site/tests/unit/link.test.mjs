// A page's link (page/core/link.js): the state packed into "#run=" and read
// back as it was, and each kind of damage named.
import assert from "node:assert/strict";
import { test } from "node:test";
import { decodeLink, encodeLink, isLink, LinkError } from "../../page/core/link.js";

const deflate = async (text) => {
  const out = new Blob([new TextEncoder().encode(text)])
    .stream()
    .pipeThrough(new CompressionStream("deflate-raw"));
  return Buffer.from(await new Response(out).arrayBuffer()).toString("base64url");
};

test("a state comes back as it went in, in an address's safe characters", async () => {
  const cases = [
    ["no code, no input", { input: [] }, { code: null, input: [], step: null }],
    [
      "input and a step",
      { input: ["7\n", "3\n"], step: 12 },
      { code: null, input: ["7\n", "3\n"], step: 12 },
    ],
    [
      "code with non-ASCII text, Ctrl-D after text and on an empty line",
      { code: "int main() { /* é ✓ */ }\n", input: ["abc", ""] },
      { code: "int main() { /* é ✓ */ }\n", input: ["abc", ""], step: null },
    ],
    ["step 0 is kept", { input: [], step: 0 }, { code: null, input: [], step: 0 }],
    ["a negative step is left out", { input: [], step: -1 }, { code: null, input: [], step: null }],
  ];
  for (const [name, state, back] of cases) {
    const hash = await encodeLink(state);
    assert.match(hash, /^#run=[A-Za-z0-9_-]+$/, name);
    assert.ok(isLink(hash), name);
    assert.deepEqual(await decodeLink(hash), back, name);
    assert.deepEqual(await decodeLink(hash.slice(5)), back, `${name}, without #run=`);
  }
});

test("a link's code and input of 1 MB each are read", async () => {
  const state = { code: "a".repeat(1e6), input: ["b".repeat(999999), "\n"], step: null };
  assert.deepEqual(await decodeLink(await encodeLink(state)), state);
});

test("a guide's anchor is not a link", () => {
  for (const hash of ["", "#the-code", "#running", "#run", "#run-again"])
    assert.equal(isLink(hash), false, hash);
});

test("a damaged link says what is wrong with it", async () => {
  const cases = [
    ["a character outside base64url", "#run=ab+c", "base64"],
    ["a length no base64 has", "#run=abcde", "base64"],
    [
      "base64 of bytes that are not deflate",
      `#run=${Buffer.from("hello").toString("base64url")}`,
      "compression",
    ],
    [
      "deflate cut short",
      `#run=${(await deflate('{"v":1,"input":[]}')).slice(0, 6)}`,
      "compression",
    ],
    ["deflate of text that is not JSON", `#run=${await deflate("{v:1")}`, "json"],
    ["an unknown version", `#run=${await deflate('{"v":2,"input":[]}')}`, "version"],
    ["no version", `#run=${await deflate('{"input":[]}')}`, "version"],
    ["input not a list of strings", `#run=${await deflate('{"v":1,"input":[7]}')}`, "version"],
    [
      "a step that is not a whole number",
      `#run=${await deflate('{"v":1,"input":[],"step":1.5}')}`,
      "version",
    ],
    ["code that is not text", `#run=${await deflate('{"v":1,"input":[],"code":3}')}`, "version"],
    ["JSON that is not an object", `#run=${await deflate("null")}`, "version"],
    // Too large: unpacked no further than 8 MB, however small the link.
    [
      "some KB that unpack to 64 MB",
      `#run=${await deflate(JSON.stringify({ v: 1, code: "a".repeat(64e6), input: [] }))}`,
      "size",
    ],
    [
      "code of 1 MB and a byte",
      `#run=${await deflate(JSON.stringify({ v: 1, code: `${"é".repeat(5e5)}a`, input: [] }))}`,
      "size",
    ],
    [
      "input of 1 MB and a byte",
      `#run=${await deflate(JSON.stringify({ v: 1, input: ["a".repeat(1e6), "\n"] }))}`,
      "size",
    ],
  ];
  for (const [name, hash, kind] of cases) {
    await assert.rejects(
      decodeLink(hash),
      (error) => error instanceof LinkError && error.kind === kind && error.message.length > 0,
      name,
    );
  }
});
