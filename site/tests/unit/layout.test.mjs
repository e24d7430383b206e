// The docs' maps of the page wing against the code, so that they cannot
// drift: the parts' folders of site/page, in docs/design.md's table and in
// the README's folder map, and the members of the page's handle
// (core/handle.js), in design.md's table of them and in what page.js sets.
import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
const read = (file) => readFileSync(path.join(root, file), "utf8");
const sorted = (list) => [...new Set(list)].sort();
const design = read("docs/design.md");

test("site/page's folders are the ones design.md's table and the README's map name", () => {
  const folders = sorted(
    readdirSync(path.join(root, "site/page"), { withFileTypes: true })
      .filter((entry) => entry.isDirectory())
      .map((entry) => entry.name),
  );
  const table = sorted([...design.matchAll(/^\| `page\/(\w+)\/` \|/gm)].map((m) => m[1]));
  assert.deepEqual(table, folders, "docs/design.md's table of the page wing");
  const line = /^- `site\/page\/`: (.*)$/m.exec(read("README.md"));
  assert.ok(line, "the README's folder map has a line for site/page/");
  const map = sorted([...line[1].matchAll(/`(\w+)\/`/g)].map((m) => m[1]));
  assert.deepEqual(map, folders, "the README's folder map");
});

test("the handle's members are those that core/handle.js types, design.md lists and page.js sets", () => {
  const typed = /@type \{\{([^}]*)\}\}/s.exec(read("site/page/core/handle.js"));
  assert.ok(typed, "core/handle.js types site");
  const members = sorted([...typed[1].matchAll(/(\w+)\??:/g)].map((m) => m[1]));
  const listed = sorted([...design.matchAll(/^\| `site\.(\w+)` \|/gm)].map((m) => m[1]));
  assert.deepEqual(listed, members, "docs/design.md's table of the handle");
  const parts = [...read("site/page/page.js").matchAll(/\bsite\.(\w+) = /g)].map((m) => m[1]);
  assert.deepEqual(
    sorted([...parts, "files", "lazy"]),
    members,
    "the parts that page.js puts in site, and its data and lazy code",
  );
});
