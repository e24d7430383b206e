// The model of a guide's flowchart (site/build/chart.mjs), read from small
// Mermaid sources: its nodes, edges, loops and lines comment, and the
// messages that a source it cannot read fails with.
import assert from "node:assert/strict";
import { test } from "node:test";
import { chartLinks } from "../../build/chart.mjs";

// Two loops, one inside the other.
const loops = `flowchart TD
%% lines: start=2; outer=3:10-14; inner=4:12-16; step=4:23-25; step->inner=4:3-5; next=5; done=7
    start(["main"]) --> outer{"i < 2"}
    outer -- yes --> inner{"j < 2"}
    inner -- yes --> step["j++"]
    step --> inner
    inner -- no --> next["i++"]
    next --> outer
    outer -- no --> done(["return 0"])
`;

test("the nodes: labels as the page says them, decisions, and the loops' tests with their bodies", () => {
  const { nodes } = chartLinks(loops, "loops");
  const shown = Object.fromEntries(
    Object.entries(nodes).map(([id, node]) => [
      id,
      [node.label, node.decision, node.loop, node.body ? [...node.body].sort() : null],
    ]),
  );
  assert.deepEqual(shown, {
    start: ["main", false, false, null],
    outer: ["i < 2", true, true, ["inner", "next", "step"]],
    inner: ["j < 2", true, true, ["step"]],
    step: ["j++", false, false, null],
    next: ["i++", false, false, null],
    done: ["return 0", false, false, null],
  });
});

test("the lines comment: each target's line, and its columns when it has them", () => {
  const { places } = chartLinks(loops, "loops");
  assert.deepEqual(
    places.map(({ target, line, from, to }) => [target, line, from, to]),
    [
      ["start", 2, null, null],
      ["outer", 3, 10, 14],
      ["inner", 4, 12, 16],
      ["step", 4, 23, 25],
      ["step->inner", 4, 3, 5],
      ["next", 5, null, null],
      ["done", 7, null, null],
    ],
  );
});

test("the edges: labels, groups joined by &, and the id of each edge's path, counted per pair", () => {
  const source = `flowchart TD
%% lines: start=2; pick=3; one=4; other=5:5-9; done=6
    start(["main"]) --> pick{"x"}
    pick -- case 1 --> one[/"write #quot;one#quot;<br>stop"/] & other["x = 0"]
    pick -- default --> other
    one & other --> done(["return 0"])
`;
  const { nodes, edges } = chartLinks(source, "groups");
  assert.equal(nodes.one.label, 'write "one"; stop');
  assert.deepEqual(
    edges.map(({ from, to, label, element }) => [from, to, label, element]),
    [
      ["start", "pick", "", "L_start_pick_0"],
      ["pick", "one", "case 1", "L_pick_one_0"],
      ["pick", "other", "case 1", "L_pick_other_0"],
      ["pick", "other", "default", "L_pick_other_1"],
      ["one", "done", "", "L_one_done_0"],
      ["other", "done", "", "L_other_done_0"],
    ],
  );
  assert.equal(nodes.pick.loop, false, "no edge leads back to the decision");
});

test("a source that cannot be read fails with a message that names the program and the fault", () => {
  const body = `    start(["main"]) --> test{"n > 0"}
    test -- yes --> step["n--"]
    step --> test
    test -- no --> done(["return 0"])
`;
  const chart = (lines) => `flowchart TD\n${lines}${body}`;
  for (const [source, message] of [
    [
      chart("%% lines: start=two\n"),
      /^fault: cannot read "start=two" in the chart's lines comment$/,
    ],
    [
      chart("%% lines: start=2:5\n"),
      /^fault: cannot read "start=2:5" in the chart's lines comment$/,
    ],
    [
      chart("%% lines: start=2; ghost=3\n"),
      /^fault: the lines comment names ghost, which is not in the chart$/,
    ],
    [
      chart("%% lines: start->done=2\n"),
      /^fault: the lines comment names start->done, which is not in the chart$/,
    ],
    [chart(""), /^fault: the chart has no "%% lines:" comment that links it to the code$/],
    [
      `flowchart TD\n%% lines: start=2\n    start(["main"]) --> test{n > 0}\n`,
      /^fault: cannot read the chart's node test\{n > 0\}$/,
    ],
  ]) {
    assert.throws(() => chartLinks(source, "fault"), { message }, source);
  }
  assert.doesNotThrow(() => chartLinks(chart("%% lines: start=2; step->test=3:1-4\n"), "fault"));
});
