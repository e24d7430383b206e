// The ids that Mermaid gives the elements of a drawn flowchart, in one
// place: a node NAME's group is "flowchart-NAME-N", and the Nth edge from
// FROM to TO (counted from 0, in the source's order) is the path
// "L_FROM_TO_N". DOM-free: the chart model (chart.js), the build's check
// of the drawn charts (build/trace.mjs), the stepper's lighting and the
// tests all read them through here.

/** The selector of a drawn chart's node groups. */
export const NODE_SELECTOR = "[id^='flowchart-']";
/** The selector of a drawn chart's edges. */
export const EDGE_SELECTOR = "path[id^='L_']";

const NODE = /^flowchart-(.+)-\d+$/;

/**
 * The node an element's id is of, or null.
 * @param {string} id
 * @returns {string|null}
 */
export const nodeOfElement = (id) => NODE.exec(id)?.[1] ?? null;

/**
 * A pattern of the id of node name's element, whatever its number.
 * @param {string} name
 * @returns {RegExp}
 */
export const nodeElementPattern = (name) =>
  new RegExp(`^flowchart-${name.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}-\\d+$`);

/**
 * The start of the ids of the edges from one node to another.
 * @param {string} from
 * @param {string} to
 */
export const edgePrefix = (from, to) => `L_${from}_${to}_`;

/**
 * The id of the nth edge (from 0) from one node to another.
 * @param {string} from
 * @param {string} to
 * @param {number} n
 */
export const edgeElement = (from, to, n) => `${edgePrefix(from, to)}${n}`;

/**
 * The edge an element's id is of, {from, to}, or null. A name may hold an
 * underscore, so where the chart's node names are given, the split is the
 * one that names two of them; else the first underscore splits.
 * @param {string} id
 * @param {Iterable<string>} [names]
 * @returns {{from: string, to: string}|null}
 */
export function edgeOfElement(id, names) {
  const found = /^L_(.+)_\d+$/.exec(id);
  if (!found) return null;
  const pair = found[1];
  const known = names ? new Set(names) : null;
  for (let at = pair.indexOf("_"); at > 0; at = pair.indexOf("_", at + 1)) {
    const [from, to] = [pair.slice(0, at), pair.slice(at + 1)];
    if (!known || (known.has(from) && known.has(to))) return { from, to };
  }
  return null;
}
