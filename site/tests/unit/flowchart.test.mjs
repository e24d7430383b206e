// The chart drawn from main's syntax tree (page/core/flowchart.js): small
// programs (fixtures/mains.json: each source with main's declaration as
// clang 22 dumps it, -ast-dump=json) and the Mermaid source each gives, with
// its lines comment, read back by the charts' own model (core/chart.js).
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import { chartLinks } from "../../page/core/chart.js";
import { flowchart, mainOf } from "../../page/core/flowchart.js";

const mains = JSON.parse(
  readFileSync(
    path.join(path.dirname(fileURLToPath(import.meta.url)), "fixtures", "mains.json"),
    "utf8",
  ),
);

const head = '%%{init: {"flowchart": {"wrappingWidth": 500}}}%%\nflowchart TD\n';

const charts = {
  "if and else, writes sharing a box": `%% lines: entry=2; entry=3; n1=4; n2=5; n3=6; n4=7; n4=8; n4->n6=9; n5=10; n6=11
    entry(["main"]) --> n1["a = 0"]
    n1 --> n2[/"read a"/]
    n2 --> n3{"a #gt; 2"}
    n3 -- "yes" --> n4[/"write #quot;big#quot;<br>write a"/]
    n3 -- "no" --> n5["a = 2"]
    n4 --> n6(["return a"])
    n5 --> n6
`,
  "a switch: cases, fall-through, break, no default": `%% lines: entry=2; entry=3; n1=4; n2=5; n3=6; n4=9; n4->n5=10; n5=12; n5->n7=13; n6=15; n6->n7=16; n7=17
    entry(["main"]) --> n1["n = 0"]
    n1 --> n2[/"read n"/]
    n2 --> n3{"switch (n)"}
    n3 -- "case 1" --> n4[/"write #quot;low#quot;"/]
    n3 -- "case 2" --> n4
    n4 -- "[[fallthrough]]" --> n5[/"write #quot;three#quot;"/]
    n3 -- "case 3" --> n5
    n3 -- "case 4" --> n6["n = 0"]
    n6 --> n7(["return 0"])
    n5 -- "break" --> n7
    n3 -- "no case" --> n7
`,
  "while, do and a for without a test, with break and continue": `%% lines: entry=1; entry=2; n1=3; n2=4; n3=5; n4=7; n4->n6=8; n5=9; n6=10; n7=12:13-17; n7->n9=12:20-24; n8=13; n8->n7=14; n9=15
    entry(["main"]) --> n1["i = 0"]
    n1 --> n2{"i #lt; 3"}
    n2 -- "yes" --> n3["i++"]
    n3 --> n2
    n2 -- "no" --> n4{"i == 5"}
    n4 -- "no" --> n5["i--"]
    n5 --> n6{"i #gt; 0"}
    n4 -- "yes: continue" --> n6
    n6 -- "yes" --> n4
    n6 -- "no" --> n7{"i #gt; 9"}
    n7 -- "no" --> n8["i += 2"]
    n8 --> n7
    n7 -- "yes: break" --> n9(["end of main"])
`,
  "goto back to a label, and two statements on one line": `%% lines: entry=2; entry=3; n1=4; n2=6:5-7; n3=6:10-36; n4=7:9-13; n4->n2=7:16-25; n5=8
    entry(["main"]) --> n1["n = 3"]
    n1 --> n2["again: n--"]
    n2 --> n3[/"write n"/]
    n3 --> n4{"n #gt; 0"}
    n4 -- "no" --> n5(["return 0"])
    n4 -- "yes: goto again" --> n2
`,
};

for (const [name, expected] of Object.entries(charts)) {
  test(`the chart of ${name}`, () => {
    const { source, main } = mains[name];
    const drawn = flowchart(main, source);
    assert.equal(drawn, head + expected);
    const { nodes, edges, places } = chartLinks(drawn, name);
    // Every place names a box or an arrow of the chart (chartLinks throws
    // if not), and every box but main's start is reached by an arrow.
    assert.ok(places.length > 0);
    for (const id of Object.keys(nodes))
      if (id !== "entry")
        assert.ok(
          edges.some((edge) => edge.to === id),
          `${id} is reached`,
        );
  });
}

test("main found in the dump, filtered or whole, or none", () => {
  const { source, main } = mains["if and else, writes sharing a box"];
  const other = { kind: "VarDecl", name: "__remaining", loc: { includedFrom: { file: "time.h" } } };
  const dump = [other, { ...main, inner: [] }, main]
    .map((decl) => JSON.stringify(decl, null, 1))
    .join("\n");
  assert.deepEqual(mainOf(dump), main);
  assert.equal(flowchart(dump, source), flowchart(main, source));
  assert.equal(mainOf(JSON.stringify(other, null, 1)), null);
  assert.equal(flowchart("", source), null);
  // Unfiltered, with the headers as modules: the whole file, its own
  // declarations (the implicit ones, the import, a declaration of main,
  // then main) inside it.
  const unit = {
    kind: "TranslationUnitDecl",
    inner: [
      { kind: "TypedefDecl", name: "__int128_t", isImplicit: true },
      { kind: "ImportDecl", isImplicit: true },
      { ...main, inner: [] },
      main,
    ],
  };
  assert.deepEqual(mainOf(JSON.stringify(unit, null, 1)), main);
  assert.equal(mainOf(JSON.stringify({ ...unit, inner: unit.inner.slice(0, 3) }, null, 1)), null);
});
