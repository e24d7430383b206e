// A flowchart of main drawn from the code itself, for an edit, which has no
// guide's chart: clang's own syntax tree of main (its JSON dump,
//   clang++ -fsyntax-only -Xclang -ast-dump=json [-Xclang -ast-dump-filter=main]
// ) turned into a Mermaid source in the guides' style, with the same
// "%% lines:" comment that links each box and arrow to the code, so that
// stepping lights it as it lights a guide's chart (chart.js reads it).
//
// Boxes as the guides draw them: main's start and each return as rounded
// ends, a write or a read as a slanted box, a decision (if, a loop's test,
// switch) as a diamond with yes and no (a switch's arrows named by their
// cases), other statements as plain boxes, consecutive writes sharing one.
// A break, continue or goto is an arrow of its own, named by its keyword
// (after a decision's yes or no: "yes: break"); a label names the box it
// stands before ("stop: ..."). DOM-free and pure: the compiler's Worker
// runs it, and so do the tests, in Node.

const LABEL_MAX = 64; // characters of code in a box, cut with … after

/**
 * main's FunctionDecl in clang's JSON dump, which holds the translation
 * unit, or with a filter one JSON object for each declaration that the
 * filter matched (each begins at the start of a line), or null when there
 * is no main with a body.
 * @param {string} dump
 * @returns {object | null}
 */
export function mainOf(dump) {
  let found = null;
  for (const part of dump.split(/\n(?=\{)/)) {
    if (!part.trim()) continue;
    let decl;
    try {
      decl = JSON.parse(part);
    } catch {
      continue;
    }
    for (const one of decl.kind === "TranslationUnitDecl" ? (decl.inner ?? []) : [decl])
      if (
        one.kind === "FunctionDecl" &&
        one.name === "main" &&
        !one.loc?.includedFrom &&
        one.inner?.some((child) => child.kind === "CompoundStmt")
      )
        found = one;
  }
  return found;
}

/**
 * The flowchart of main, as a Mermaid source with its lines comment.
 * @param {string | object} dump  clang's JSON dump (mainOf), or main's FunctionDecl
 * @param {string} source  the code that clang read (main.cpp)
 * @returns {string | null}  null when the dump holds no main with a body
 */
export function flowchart(dump, source) {
  const main = typeof dump === "string" ? mainOf(dump) : dump;
  if (!main) return null;
  const bytes = new TextEncoder().encode(source);
  const decoder = new TextDecoder();
  const lineStarts = [0];
  for (let i = 0; i < bytes.length; i++) if (bytes[i] === 10) lineStarts.push(i + 1);
  const lineAt = (offset) => {
    let lo = 0;
    let hi = lineStarts.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (lineStarts[mid] <= offset) lo = mid;
      else hi = mid - 1;
    }
    return lo; // 0-based
  };
  // A node's extent in bytes: [begin, end), end past its last token.
  const extent = (n) => {
    const begin = n?.range?.begin;
    const end = n?.range?.end;
    if (begin?.offset === undefined || end?.offset === undefined) return null;
    if (begin.spellingLoc || begin.expansionLoc) return null; // a macro's
    return [begin.offset, end.offset + (end.tokLen ?? 0)];
  };
  const textOf = (n) => {
    const at = extent(n);
    return at ? decoder.decode(bytes.subarray(at[0], at[1])) : "";
  };

  const nodes = []; // {id, shape, label}
  const edges = []; // {from, to, label, span}
  const spans = []; // {target, at: [begin, end)}
  let count = 0;
  let labelsBefore = []; // the labels that stand before the next box
  const labels = new Map(); // a label's name → its box
  const gotos = []; // {pred, name}, joined once every label is known

  function box(shape, label, at, id = `n${++count}`) {
    const named = labelsBefore.length ? `${labelsBefore.join(": ")}: ${label}` : label;
    for (const name of labelsBefore) labels.set(name, id);
    labelsBefore = [];
    nodes.push({ id, shape, label: named });
    if (at) spans.push({ target: id, at });
    return id;
  }
  // Joins what leads here (preds: {from, label, at}) to the box to.
  function join(preds, to) {
    for (const pred of preds) {
      edges.push({ from: pred.from, to, label: pred.label, at: pred.at });
      if (pred.close) spans.push({ target: to, at: pred.close });
    }
  }
  const lead = (preds, shape, label, at) => {
    const id = box(shape, label, at);
    join(preds, id);
    return id;
  };

  // A jump: an arrow named by its keyword, from the one box before it, or a
  // box of its own where several lead to it.
  function jump(preds, word, at) {
    if (preds.length === 1) {
      const [pred] = preds;
      return { from: pred.from, label: pred.label ? `${pred.label}: ${word}` : word, at };
    }
    const id = lead(preds, "box", word, at);
    return { from: id, label: "" };
  }

  const loops = []; // {breaks, continues, kind}: the innermost last

  // Builds a statement from preds, the arrows that lead to it; returns the
  // arrows that leave it for the statement after it.
  function statement(n, preds, run) {
    if (!n?.kind) return preds;
    const inner = n.inner ?? [];
    switch (n.kind) {
      case "CompoundStmt": {
        // Its closing brace, where the code leaves the block (a debugger
        // may stop there): the arrow that leaves it, or where several do,
        // the box they lead to.
        const out = block(inner, preds);
        const at = extent(n);
        const close = at && [at[1] - 1, at[1]];
        if (close && out.length === 1 && !out[0].at) return [{ ...out[0], at: close }];
        if (close && out.length > 1) return out.map((pred) => ({ ...pred, close }));
        return out;
      }
      case "NullStmt":
        return preds;
      case "AttributedStmt": {
        const body = inner.find((child) => !/Attr$/.test(child.kind));
        if (inner.some((child) => child.kind === "FallThroughAttr"))
          return preds.map((pred) => ({
            ...pred,
            label: pred.label || "[[fallthrough]]",
            at: extent(n),
          }));
        return statement(body, preds, run);
      }
      case "LabelStmt":
        labelsBefore.push(n.name);
        run.last = null;
        return statement(inner[0], preds, run);
      case "DeclStmt": {
        const parts = inner
          .filter((decl) => decl.kind === "VarDecl" && decl.inner?.length)
          .map((decl) =>
            decl.init === "c"
              ? `${decl.name} = ${decl.inner[0].kind === "LambdaExpr" ? "a lambda" : textOf(decl.inner[0])}`
              : textOf(decl),
          );
        if (!parts.length) return preds;
        return simple("box", short(parts.join(", ")), extent(n), preds, run);
      }
      case "IfStmt": {
        const [cond, then, otherwise] = n.hasElse ? inner.slice(-3) : [...inner.slice(-2), null];
        preds = statement(n.hasInit ? inner[0] : null, preds, run);
        const test = lead(preds, "decision", short(textOf(cond)), extent(cond));
        run.last = null;
        const yes = statement(then, [{ from: test, label: "yes" }], run);
        run.last = null;
        const no = otherwise ? statement(otherwise, [{ from: test, label: "no" }], run) : null;
        run.last = null;
        return [...yes, ...(no ?? [{ from: test, label: "no" }])];
      }
      case "WhileStmt": {
        const [cond, body] = inner.slice(-2);
        const test = lead(preds, "decision", short(textOf(cond)), extent(cond));
        const loop = { breaks: [], continues: [], kind: "loop" };
        loops.push(loop);
        run.last = null;
        const back = statement(body, [{ from: test, label: "yes" }], run);
        loops.pop();
        join([...back, ...loop.continues], test);
        run.last = null;
        return [{ from: test, label: "no" }, ...loop.breaks];
      }
      case "DoStmt": {
        const [body, cond] = inner;
        const first = count + 1;
        const loop = { breaks: [], continues: [], kind: "loop" };
        loops.push(loop);
        run.last = null;
        // The body's closing brace stands with the test after it, as the
        // branch back is placed there.
        const whole = extent(body);
        const back =
          body?.kind === "CompoundStmt"
            ? block(body.inner ?? [], preds)
            : statement(body, preds, run);
        loops.pop();
        const at = extent(cond);
        const test = lead(
          [...back, ...loop.continues],
          "decision",
          short(textOf(cond)),
          at && whole && body.kind === "CompoundStmt" ? [whole[1] - 1, at[1]] : at,
        );
        join([{ from: test, label: "yes" }], first <= count - 1 ? `n${first}` : test);
        run.last = null;
        return [{ from: test, label: "no" }, ...loop.breaks];
      }
      case "ForStmt":
      case "CXXForRangeStmt": {
        let init;
        let cond;
        let step;
        let body;
        let testText;
        if (n.kind === "ForStmt") {
          [init, , cond, step, body] = inner;
          testText = cond?.kind ? short(textOf(cond)) : null;
        } else {
          body = inner[inner.length - 1];
          const loopVar = inner.find(
            (child) => child.kind === "DeclStmt" && child.inner?.[0]?.name,
          );
          const range = inner.find((child) => child.kind === "DeclStmt");
          const name = loopVar?.inner?.[0]?.name ?? "each";
          const rangeText = range ? textOf(range.inner?.[0]?.inner?.[0]) : "";
          testText = short(`next ${name} of ${rangeText}`);
          cond = n;
        }
        preds = init?.kind ? statement(init, preds, run) : preds;
        run.last = null;
        const first = count + 1;
        const test = testText ? lead(preds, "decision", testText, extent(cond)) : null;
        const loop = { breaks: [], continues: [], kind: "loop" };
        loops.push(loop);
        const back = statement(body, test ? [{ from: test, label: "yes" }] : preds, run);
        loops.pop();
        run.last = null;
        let again = [...back, ...loop.continues];
        if (step?.kind) {
          const id = lead(again, "box", short(textOf(step)), extent(step));
          again = [{ from: id, label: "" }];
        }
        const top = test ?? (first <= count ? `n${first}` : null);
        if (top) join(again, top);
        return [...(test ? [{ from: test, label: "no" }] : []), ...loop.breaks];
      }
      case "SwitchStmt": {
        const [cond, body] = inner.slice(-2);
        preds = statement(n.hasInit ? inner[0] : null, preds, run);
        const test = lead(preds, "decision", short(`switch (${textOf(cond)})`), extent(cond));
        const loop = { breaks: [], continues: null, kind: "switch", test, cases: 0, def: false };
        loops.push(loop);
        run.last = null;
        const end = statement(body, [], run);
        loops.pop();
        run.last = null;
        return [...end, ...loop.breaks, ...(loop.def ? [] : [{ from: test, label: "no case" }])];
      }
      case "CaseStmt":
      case "DefaultStmt": {
        const sw = [...loops].reverse().find((loop) => loop.kind === "switch");
        const through = preds.map((pred) => ({ ...pred, label: pred.label || "falls through" }));
        let label;
        if (n.kind === "DefaultStmt") {
          label = "default";
          if (sw) sw.def = true;
        } else {
          label = short(`case ${textOf(inner[0])}`);
        }
        run.last = null;
        const entry = sw ? [{ from: sw.test, label }] : [];
        return statement(inner[inner.length - 1], [...through, ...entry], run);
      }
      case "BreakStmt": {
        const loop = loops[loops.length - 1];
        if (loop && preds.length) loop.breaks.push(jump(preds, "break", extent(n)));
        run.last = null;
        return [];
      }
      case "ContinueStmt": {
        const loop = [...loops].reverse().find((l) => l.kind === "loop");
        if (loop && preds.length) loop.continues.push(jump(preds, "continue", extent(n)));
        run.last = null;
        return [];
      }
      case "GotoStmt": {
        const name = textOf(n).replace(/^goto\s+/, "");
        if (preds.length) gotos.push({ pred: jump(preds, `goto ${name}`, extent(n)), name });
        run.last = null;
        return [];
      }
      case "ReturnStmt": {
        const value = inner[0] ? ` ${textOf(inner[0])}` : "";
        lead(preds, "end", short(`return${value}`), extent(n));
        run.last = null;
        return [];
      }
      default: {
        const text = textOf(n);
        const io = inOut(text);
        if (io) return simple("io", io, extent(n), preds, run, io.startsWith("write"));
        return simple("box", short(text), extent(n), preds, run);
      }
    }
  }

  // A simple statement: a box of its own, or, for a write after a write,
  // a line more in its box.
  function simple(shape, label, at, preds, run, merges = false) {
    const last = run.last;
    if (
      merges &&
      last &&
      !labelsBefore.length &&
      preds.length === 1 &&
      preds[0].from === last.id &&
      !preds[0].label &&
      last.lines < 3
    ) {
      const node = nodes.find((n) => n.id === last.id);
      node.label += `<br>${label}`;
      last.lines++;
      if (at) spans.push({ target: last.id, at });
      return preds;
    }
    const id = lead(preds, shape, label, at);
    run.last = merges ? { id, lines: 1 } : null;
    return [{ from: id, label: "" }];
  }

  function block(statements, preds) {
    const run = { last: null };
    for (const n of statements) preds = statement(n, preds, run);
    return preds;
  }

  const body = main.inner.find((child) => child.kind === "CompoundStmt");
  const start = box("end", "main", null, "entry"); // not "start", a guide's, in the same page
  const mainAt = extent(main);
  if (mainAt) {
    // main's own line and its opening brace stand for its start.
    const open = extent(body);
    spans.push({ target: start, at: [mainAt[0], open ? open[0] + 1 : mainAt[0] + 1] });
  }
  const end = block(body.inner ?? [], [{ from: start, label: "" }]);
  if (end.length || labelsBefore.length) {
    const close = extent(body);
    lead(end, "end", "end of main", close ? [close[1] - 1, close[1]] : null);
  }
  for (const { pred, name } of gotos) if (labels.has(name)) join([pred], labels.get(name));
  for (const edge of edges)
    if (edge.at) spans.push({ target: `${edge.from}->${edge.to}`, at: edge.at });

  return mermaid(nodes, edges, places(spans, lineAt, lineStarts, bytes.length));
}

// A write (std::cout << a << b) or a read (std::cin >> a) in the guides'
// words, "write a b", "read a", or null for other code.
function inOut(text) {
  const write = /^(?:std::)?(?:cout|cerr)\s*<</.test(text);
  const read = /^(?:std::)?cin\s*>>/.test(text);
  if (!write && !read) return null;
  const parts = topLevel(text, write ? "<<" : ">>").slice(1);
  if (read) return short(`read ${parts.join(" ")}`);
  const shown = parts.filter((part) => !/^(?:std::)?endl$|^'\\n'$|^"\\n"$/.test(part));
  return shown.length ? short(`write ${shown.join(" ")}`) : "end the line";
}

// text split at each operator op that stands outside brackets and quotes.
function topLevel(text, op) {
  const parts = [];
  let depth = 0;
  let quote = null;
  let from = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quote) {
      if (c === "\\") i++;
      else if (c === quote) quote = null;
    } else if (c === '"' || c === "'") quote = c;
    else if ("([{".includes(c)) depth++;
    else if (")]}".includes(c)) depth--;
    else if (depth === 0 && text.startsWith(op, i)) {
      parts.push(text.slice(from, i).trim());
      from = i + op.length;
      i += op.length - 1;
    }
  }
  parts.push(text.slice(from).trim());
  return parts;
}

// Code in a box: on one line, its casts (static_cast<T>(x)) shown as what
// they cast, and cut when long.
const short = (text) => {
  let one = text.replace(/\s+/g, " ").trim();
  for (let at = one.search(/\bstatic_cast\s*<[^<>]*>\s*\(/); at >= 0; ) {
    const open = one.indexOf("(", at);
    let depth = 0;
    let close = open;
    for (; close < one.length; close++) {
      if (one[close] === "(") depth++;
      else if (one[close] === ")" && --depth === 0) break;
    }
    if (close >= one.length) break;
    const inner = one.slice(open + 1, close);
    const bare = /^[\w.]+$/.test(inner) ? inner : `(${inner})`;
    one = one.slice(0, at) + bare + one.slice(close + 1);
    at = one.search(/\bstatic_cast\s*<[^<>]*>\s*\(/);
  }
  return one.length > LABEL_MAX ? `${one.slice(0, LABEL_MAX - 1)}…` : one;
};

// The lines comment's places, from each target's extents in bytes: a line
// that one target alone stands on is its whole line; on a line shared by
// several, each has its columns (1-based, inclusive).
function places(spans, lineAt, lineStarts, size) {
  const onLine = new Map(); // line (1-based) → [{target, from, to}]
  for (const { target, at } of spans) {
    const [begin, end] = at;
    if (end <= begin) continue;
    for (let line = lineAt(begin); line <= lineAt(end - 1); line++) {
      const lineStart = lineStarts[line];
      const lineEnd = (lineStarts[line + 1] ?? size + 1) - 1;
      const from = Math.max(begin, lineStart) - lineStart + 1;
      const to = Math.min(end, lineEnd) - lineStart;
      if (to < from) continue;
      const list = onLine.get(line + 1) ?? [];
      list.push({ target, from, to });
      onLine.set(line + 1, list);
    }
  }
  const out = [];
  for (const [line, list] of [...onLine].sort((a, b) => a[0] - b[0])) {
    const targets = new Set(list.map((place) => place.target));
    if (targets.size === 1) out.push(`${list[0].target}=${line}`);
    else for (const { target, from, to } of list) out.push(`${target}=${line}:${from}-${to}`);
  }
  return out;
}

// A label as Mermaid reads it in quotes: the characters it would take for
// its own written as entity codes (chart.js reads them back).
const quoted = (label) =>
  label
    .split("<br>")
    .map((part) =>
      part
        .replace(/#/g, "#35;")
        .replace(/"/g, "#quot;")
        .replace(/</g, "#lt;")
        .replace(/>/g, "#gt;")
        .replace(/`/g, "#96;"),
    )
    .join("<br>");

const shapes = {
  end: (label) => `(["${label}"])`,
  io: (label) => `[/"${label}"/]`,
  decision: (label) => `{"${label}"}`,
  box: (label) => `["${label}"]`,
};

function mermaid(nodes, edges, lines) {
  const out = [
    '%%{init: {"flowchart": {"wrappingWidth": 500}}}%%',
    "flowchart TD",
    `%% lines: ${lines.join("; ")}`,
  ];
  const defined = new Set();
  const named = (id) => {
    if (defined.has(id)) return id;
    defined.add(id);
    const node = nodes.find((n) => n.id === id);
    return `${id}${shapes[node.shape](quoted(node.label))}`;
  };
  for (const edge of edges) {
    const arrow = edge.label ? ` -- "${quoted(edge.label)}" --> ` : " --> ";
    out.push(`    ${named(edge.from)}${arrow}${named(edge.to)}`);
  }
  for (const node of nodes) if (!defined.has(node.id)) out.push(`    ${named(node.id)}`);
  return `${out.join("\n")}\n`;
}
