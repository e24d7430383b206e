// The model of a flowchart, read from its Mermaid source: its nodes, its
// edges, its loops, and the lines comment that links them to the code. The
// build's charts.mjs draws a guide's chart and puts it in words from this
// model, and its trace.mjs links each row of a traced build to it; in the
// page, the chart drawn from an edit's code (flowchart.js) is read with it
// too. It reads text only: it runs no browser and no compiler.
import { edgeElement } from "./chart-ids.js";

/**
 * A box of the chart.
 * @typedef {object} ChartNode
 * @property {string} label  its text as the page says it
 * @property {boolean} decision  drawn as a decision ({...})
 * @property {boolean} loop  a loop's test: a back edge leads to it
 * @property {string[]} [body]  a loop's body: the nodes that reach its back edge
 */

/**
 * An arrow of the chart.
 * @typedef {object} ChartEdge
 * @property {string} from  the node it leaves
 * @property {string} to  the node it enters
 * @property {string} label  its text, or ""
 * @property {string} element  the id Mermaid gives its path (chart-ids.js's edgeElement)
 */

/**
 * A place in the code that the lines comment links to a node or an edge.
 * @typedef {object} ChartPlace
 * @property {string} target  a node id, or FROM->TO for an edge
 * @property {number} line  1-based
 * @property {number | null} from  the first column, 1-based, or null for the whole line
 * @property {number | null} to  the last column, inclusive, or null
 */

/**
 * @typedef {object} ChartModel
 * @property {Record<string, ChartNode>} nodes  by id, in the order the source names them
 * @property {ChartEdge[]} edges
 * @property {ChartPlace[]} places
 */

// A chart's text as the page says it: #quot; as " (and Mermaid's other
// entity codes, #lt; or #35;, as theirs), a line break as "; ".
const entities = { quot: '"', lt: "<", gt: ">", amp: "&" };
const chartText = (label) =>
  label
    .replace(/#(quot|lt|gt|amp);/g, (_, name) => entities[name])
    .replace(/#(\d+);/g, (_, code) => String.fromCharCode(Number(code)))
    .replace(/<br\s*\/?>/g, "; ")
    .trim();

/**
 * A guide's mermaid flowchart, read for stepping: its nodes, its edges (with
 * the id mermaid gives each edge's path) and its lines comment,
 *   %% lines: TARGET=PLACE; ...
 * where a target is a node id or FROM->TO, and a place is a line or
 * LINE:FROM-TO in 1-based inclusive columns. A decision ({...}) is a loop's
 * test when its yes edge leads back to it. Throws an Error that begins
 * with name when the source cannot be read or its lines comment is wrong.
 * @param {string} source  the chart's Mermaid source
 * @param {string} name  the program, for the messages
 * @returns {ChartModel}
 */
export function chartLinks(source, name) {
  const nodes = {};
  const edges = [];
  const places = [];
  const node = (text) => {
    const match = /^(\w+)\s*(?:(\(\[|\[\/|\[|\{|\(\()\s*"(.*)"\s*(?:\]\)|\/\]|\]|\}|\)\)))?$/.exec(
      text.trim(),
    );
    if (!match) throw new Error(`${name}: cannot read the chart's node ${text.trim()}`);
    const [, id, shape, label] = match;
    nodes[id] ??= { label: id, decision: false, loop: false };
    if (shape) Object.assign(nodes[id], { label: chartText(label), decision: shape === "{" });
    return id;
  };
  const counts = new Map();
  for (const raw of source.split("\n")) {
    const line = raw.trim();
    const comment = /^%% lines:(.*)$/.exec(line);
    if (comment) {
      for (const pair of comment[1]
        .split(";")
        .map((p) => p.trim())
        .filter(Boolean)) {
        const link = /^(\w+(?:->\w+)?)=(\d+)(?::(\d+)-(\d+))?$/.exec(pair);
        if (!link) throw new Error(`${name}: cannot read "${pair}" in the chart's lines comment`);
        places.push({
          target: link[1],
          line: Number(link[2]),
          from: link[3] ? Number(link[3]) : null,
          to: link[4] ? Number(link[4]) : null,
        });
      }
      continue;
    }
    if (!line || line.startsWith("%%") || /^(flowchart|graph|subgraph|end$|direction)/.test(line))
      continue;
    // A chain of node groups joined by edges: a --> b -- label --> c & d
    const parts = line.split(/\s*(-->|--\s+(?:"[^"]*"|[^"]+?)\s+-->)\s*/);
    const groups = parts
      .filter((_, i) => i % 2 === 0)
      .map((group) => group.split(/\s+&\s+/).map(node));
    for (let i = 1; i < parts.length; i += 2) {
      const label = parts[i] === "-->" ? "" : chartText(/^--\s+"?(.*?)"?\s+-->$/.exec(parts[i])[1]);
      for (const from of groups[(i - 1) / 2]) {
        for (const to of groups[(i + 1) / 2]) {
          const pair = `${from}_${to}`;
          const count = counts.get(pair) ?? 0;
          counts.set(pair, count + 1);
          edges.push({ from, to, label, element: edgeElement(from, to, count) });
        }
      }
    }
  }
  if (!places.length)
    throw new Error(`${name}: the chart has no "%% lines:" comment that links it to the code`);
  // A loop's test is a decision that a back edge leads to, found by a
  // depth-first walk from the first node; its body is what reaches that
  // back edge without passing the test again.
  const onPath = new Set();
  const done = new Set();
  const walk = (id) => {
    onPath.add(id);
    for (const e of edges.filter((edge) => edge.from === id)) {
      if (onPath.has(e.to) && nodes[e.to].decision) {
        const test = nodes[e.to];
        test.loop = true;
        const body = new Set(test.body ?? []);
        const queue = [id];
        while (queue.length) {
          const at = queue.shift();
          if (at === e.to || body.has(at)) continue;
          body.add(at);
          for (const into of edges) if (into.to === at) queue.push(into.from);
        }
        test.body = [...body];
      } else if (!done.has(e.to) && !onPath.has(e.to)) {
        walk(e.to);
      }
    }
    onPath.delete(id);
    done.add(id);
  };
  const first = Object.keys(nodes)[0];
  if (first) walk(first);

  for (const place of places) {
    const known = place.target.includes("->")
      ? edges.some((e) => `${e.from}->${e.to}` === place.target)
      : place.target in nodes;
    if (!known)
      throw new Error(
        `${name}: the lines comment names ${place.target}, which is not in the chart`,
      );
  }
  return { nodes, edges, places };
}

/**
 * The place of a traced row in a chart's lines comment: a place with
 * columns on its line that holds its column, else a place of its whole
 * line, else none.
 * @param {{line: number, column: number}} row
 * @param {ChartPlace[]} places
 * @returns {ChartPlace | null}
 */
export function placeOf(row, places) {
  const onLine = places.filter((place) => place.line === row.line);
  return (
    onLine.find(
      (place) => place.from !== null && place.from <= row.column && row.column <= place.to,
    ) ??
    onLine.find((place) => place.from === null) ??
    null
  );
}

const escapeHtml = (text) =>
  text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");

// The chart in words, made from its Mermaid source: its boxes and
// decisions as the items of a numbered list, each with where it leads (a decision's
// "yes" and "no", a switch's cases). The order is the one in which the
// program meets them, as in its code: a depth-first walk from the start
// that takes a loop's body before its exit and a decision's first branch
// first, listed in reverse postorder, so that each box comes after every
// box that leads to it except by a loop's way back.
/**
 * @param {string} source  the chart's Mermaid source
 * @param {string} name  the program whose guide holds it
 * @returns {string[]}  each item's HTML, in order
 */
export function chartWords(source, name) {
  const { nodes, edges } = chartLinks(source, name);
  const ids = Object.keys(nodes);
  const leadsTo = (id) => {
    const out = edges.filter((edge) => edge.from === id);
    const body = nodes[id].loop ? new Set(nodes[id].body) : null;
    const rank = (edge) => (body && !body.has(edge.to) ? 1 : 0);
    return out.sort((a, b) => rank(a) - rank(b));
  };
  const seen = new Set();
  const post = [];
  const visit = (id) => {
    seen.add(id);
    for (const edge of leadsTo(id).reverse()) if (!seen.has(edge.to)) visit(edge.to);
    post.push(id);
  };
  const entered = new Set(edges.map((edge) => edge.to));
  for (const id of [ids.find((id) => !entered.has(id)) ?? ids[0], ...ids])
    if (id && !seen.has(id)) visit(id);
  const order = post.reverse();
  const number = new Map(order.map((id, i) => [id, i + 1]));

  const items = order.map((id) => {
    const node = nodes[id];
    const out = leadsTo(id);
    const isSwitch = node.decision && out.some((edge) => /^(case\b|default$)/.test(edge.label));
    const kind = !entered.has(id)
      ? "Start"
      : out.length === 0
        ? "End"
        : isSwitch
          ? "Switch"
          : node.decision
            ? "Decision"
            : "";
    const go = (edge) => {
      const to = number.get(edge.to);
      return `${to <= number.get(id) ? "back to" : "go to"} ${to}`;
    };
    const ways = out.map((edge) =>
      edge.label ? `${escapeHtml(edge.label)}: ${go(edge)}` : `then ${go(edge)}`,
    );
    const what = `<code>${escapeHtml(node.label)}</code>`;
    const after = ways
      .map((way, i) => (i === 0 && way.startsWith("then") ? ", " : "; ") + way)
      .join("");
    return `${kind ? `<span class="chart-word-kind">${kind}:</span> ` : ""}${what}${after}.`;
  });
  return items;
}

/**
 * A chart's description, for a screen reader: an introduction, then each
 * item of its words, numbered.
 * @param {string[]} items  chartWords's
 * @returns {{intro: string, description: string}}  description in HTML
 */
export function chartDescription(items) {
  const intro =
    "Each box of the chart, numbered in the order the program meets them, and where it leads.";
  return { intro, description: [intro, ...items.map((item, i) => `${i + 1}. ${item}`)].join(" ") };
}
