// The traced build of a program, for stepping through it in the page: its
// unchanged main.cpp compiled to LLVM IR, with a call to a hook at the start
// of each line-table row of main and a call that registers each local of
// main, then compiled to WebAssembly. page/core/trace.js runs it and applies
// gdb's rule for `next` to the rows, so that the steps are a debugger's.
//
//   instrument(ir)       the hooks put in; the rows and locals found
//   traceBuild({...})    the traced module of a program, and its table
//   chartLinks(source)   a guide's chart read: nodes, edges, lines comment
//   linkChart(...)       each row linked to its chart target, and checked
//   buildTrace({...})    all of it for one program: PROGRAM.trace.js
//
// A row is a run of machine code with one source location. The rows are
// read from the IR as LLVM's code generator at -O0 makes them: code that
// makes no machine instruction (allocas, debug intrinsics, a branch to the
// block right after it, values that nothing uses) starts no row, and a row
// is a statement (where a debugger may stop) when its line differs from the
// row before it. gdb, which reads the native (x86-64) line table, ignores
// rows of line 0, and so do these rows. The flags are read from the IR, not
// from the WebAssembly object's own line table, because that table differs
// from the native one: it has rows for the structured-control-flow markers
// of WebAssembly, and none for the exception landing pads that the native
// code lays out between blocks. The test site.trace holds the steps that
// these rows give against gdb's, on the native debug build.

import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";
import zlib from "node:zlib";
import { traceProgram } from "../page/core/trace.js";
import { fail } from "./errors.mjs";

const siteDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");

// The byte that a local is filled with when it comes into being, so that a
// local not yet assigned can be told ("?"). The tests fill the native
// build's frame with the same byte.
export const UNSET_BYTE = 0xaa;

// --- LLVM IR -------------------------------------------------------------

// The metadata nodes of a module, by number: !12 = !DILocation(line: 3, ...)
// gives { kind: 'DILocation', line: 3, ... }, with references kept as '!N'.
function metadata(ir) {
  const nodes = new Map();
  for (const match of ir.matchAll(/^!(\d+) = (?:distinct )?!(DI\w+)\((.*)\)$/gm)) {
    const fields = { kind: match[2] };
    for (const field of match[3].matchAll(/(\w+): ("(?:[^"\\]|\\.)*"|[^,]+)/g)) {
      const value = field[2];
      fields[field[1]] = value.startsWith('"')
        ? value.slice(1, -1)
        : /^-?\d+$/.test(value)
          ? Number(value)
          : value;
    }
    nodes.set(`!${match[1]}`, fields);
  }
  return nodes;
}

// A local's type as the page shows it: a number type by its DWARF encoding
// and size, or null for anything else (a class, a lambda, a pointer).
function numberType(nodes, ref) {
  for (let node = nodes.get(ref); node; node = nodes.get(node.baseType)) {
    if (node.kind === "DIBasicType") {
      const size = node.size / 8;
      if (/DW_ATE_float/.test(node.encoding) && (size === 4 || size === 8))
        return { kind: "float", size, name: node.name };
      if (/DW_ATE_(signed|unsigned)/.test(node.encoding) && [1, 2, 4, 8].includes(size)) {
        return {
          kind: /unsigned/.test(node.encoding) ? "unsigned" : "signed",
          size,
          name: node.name,
        };
      }
      if (/DW_ATE_boolean/.test(node.encoding)) return { kind: "bool", size, name: node.name };
      return null;
    }
    if (
      node.kind !== "DIDerivedType" ||
      !/DW_TAG_(typedef|const_type|volatile_type)/.test(node.tag)
    )
      return null;
  }
  return null;
}

// The instructions of main, each { text, block, dbg, defines, branch },
// and where main's body begins and ends in the IR's lines.
function mainInstructions(lines) {
  const start = lines.findIndex((line) => /^define .*@main\(/.test(line));
  if (start < 0) throw new Error("the IR has no function main");
  const end = lines.indexOf("}", start);
  const instructions = [];
  let block = 0;
  const blockNames = ["0"];
  for (let i = start + 1; i < end; i++) {
    const line = lines[i];
    const label = /^([\w.]+):/.exec(line);
    if (label) {
      blockNames.push(label[1]);
      block = blockNames.length - 1;
      continue;
    }
    if (!line.startsWith("  ")) continue;
    // An instruction may go on over lines that are indented further.
    const index = i;
    let text = line.trim();
    while (/^(\s{3,}\S|\s+\])/.test(lines[i + 1] ?? "")) text += ` ${lines[++i].trim()}`;
    instructions.push({
      index,
      text,
      block,
      dbg: /, !dbg (!\d+)/.exec(text)?.[1] ?? null,
      defines: /^(%[\w.]+) = /.exec(text)?.[1] ?? null,
      branch: /^br label %([\w.]+)/.exec(text)?.[1] ?? null,
    });
  }
  return { start, end, instructions, blockNames };
}

// Whether an instruction makes no machine code at -O0.
function makesNoCode(instruction, used, blockNames) {
  const { text, defines, branch, block } = instruction;
  if (/^%[\w.]+ = alloca /.test(text) || /^call void @llvm\.dbg\./.test(text)) return true;
  if (branch !== null) return blockNames[block + 1] === branch; // falls through
  if (/^%[\w.]+ = bitcast /.test(text)) return true;
  // A value that nothing uses, made by an instruction with no side effect.
  const pure =
    /^%[\w.]+ = (load|zext|sext|trunc|icmp|fcmp|select|getelementptr|add|sub|mul|[su]div|[su]rem|and|or|xor|sh[lr]|ashr|f(add|sub|mul|div|ext|trunc)|[su]itofp|fpto[su]i|ptrtoint|inttoptr) /;
  return defines !== null && !used.has(defines) && pure.test(text);
}

/**
 * Instruments main in a module's IR (clang -O0 -g -S -emit-llvm). Returns
 * the IR with the hooks put in, and the table the page needs:
 *   rows    one per hook: { line, column, stmt, mid, scope }; a mid hook
 *           marks a block that begins inside a row (a jump lands there)
 *   locals  main's locals that hold numbers, in declaration order:
 *           { name, line, type, size, kind, scope }
 *   scopes  each lexical scope's parent, by its metadata reference
 */
export function instrument(ir) {
  const lines = ir.split("\n");
  const nodes = metadata(ir);
  const { instructions, blockNames } = mainInstructions(lines);

  const used = new Set();
  for (const { text, defines } of instructions) {
    for (const match of text.replace(/^%[\w.]+ = /, "").matchAll(/%[\w.]+/g)) used.add(match[0]);
    void defines;
  }

  // The rows, as the code generator's line table has them and as gdb reads
  // it: a row of line 0 (code with no location) is no row to gdb, which
  // counts its code as part of the row before it.
  const rows = [];
  const hooks = new Map(); // IR line index -> hook ids to call before it
  const addHook = (instruction, row) => {
    rows.push(row);
    const list = hooks.get(instruction.index) ?? [];
    list.push(rows.length - 1);
    hooks.set(instruction.index, list);
  };
  let previous = null; // the row of the last code, before any
  let previousBlock = -1;
  for (const instruction of instructions) {
    if (makesNoCode(instruction, used, blockNames)) continue;
    const location = instruction.dbg && nodes.get(instruction.dbg);
    const newBlock = instruction.block !== previousBlock;
    previousBlock = instruction.block;
    if (location?.line && instruction.dbg !== previous?.ref) {
      // A new row: a statement when its line is not the line before it.
      addHook(instruction, {
        line: location.line,
        column: location.column ?? 0,
        stmt: previous === null || location.line !== previous.line,
        mid: false,
        scope: location.scope,
      });
      previous = {
        ref: instruction.dbg,
        line: location.line,
        column: location.column ?? 0,
        scope: location.scope,
      };
    } else if (newBlock && previous) {
      // A block that begins inside a row: a jump lands in its middle.
      addHook(instruction, {
        line: previous.line,
        column: previous.column,
        stmt: false,
        mid: true,
        scope: previous.scope,
      });
    }
  }

  // The locals: each llvm.dbg.declare of main names one and its address.
  const locals = [];
  const registrations = new Map(); // IR line index -> the call that registers its local
  for (const instruction of instructions) {
    const declare =
      /^call void @llvm\.dbg\.declare\(metadata ([^,]+\*) (%[\w.]+), metadata (!\d+)/.exec(
        instruction.text,
      );
    if (!declare) continue;
    const variable = nodes.get(declare[3]);
    const type =
      variable &&
      variable.kind === "DILocalVariable" &&
      !variable.arg &&
      numberType(nodes, variable.type);
    if (!type) continue;
    const id = locals.length;
    locals.push({
      name: variable.name,
      line: variable.line,
      type: type.name,
      size: type.size,
      kind: type.kind,
      scope: variable.scope,
    });
    registrations.set(instruction.index, [
      `  %__trace.local.${id} = ptrtoint ${declare[1]} ${declare[2]} to i32`,
      `  call void @__trace_local(i32 ${id}, i32 %__trace.local.${id}, i32 ${type.size})`,
    ]);
  }

  // Every lexical scope's parent, so that the page can tell which locals a
  // row sees: those of its scope and of the scopes around it.
  const scopes = {};
  for (const [ref, node] of nodes) {
    if (node.kind === "DILexicalBlock" || node.kind === "DILexicalBlockFile")
      scopes[ref] = node.scope;
  }

  // The hooks go in before their instructions; the registrations after.
  const out = [];
  // A landing pad must begin its block: its hook goes after it (landing
  // pads never run here, as the module has no exceptions).
  const pads = new Set(
    instructions.filter((i) => / = landingpad /.test(i.text)).map((i) => i.index),
  );
  const hookCalls = (index) =>
    (hooks.get(index) ?? []).map((id) => `  call void @__trace_step(i32 ${id})`);
  let pending = [];
  lines.forEach((line, index) => {
    if (pads.has(index)) pending = hookCalls(index);
    else out.push(...hookCalls(index));
    out.push(line);
    if (pending.length && !/^\s{3,}\S/.test(lines[index + 1] ?? "")) {
      out.push(...pending);
      pending = [];
    }
    out.push(...(registrations.get(index) ?? []));
  });
  let text = out.join("\n");

  // Each step flushes standard output (only: a flush of every stream
  // would throw away what standard input has read ahead), so that the
  // output so far is all written.
  if (/^@stdout = /m.test(text) || /^declare [^\n]*@fflush\(/m.test(text)) {
    throw new Error("the program declares stdout or fflush itself: the tracer cannot add its own");
  }

  // main keeps optnone, so that it stays as -O0 made it; every other
  // function loses it, and is built at -Os.
  const mainAttributes = /^define [^\n]*@main\([^)]*\) #(\d+)/m.exec(text)[1];
  const groups = [...text.matchAll(/^attributes #(\d+) = \{(.*)\}$/gm)];
  const next = Math.max(...groups.map((group) => Number(group[1]))) + 1;
  const mainGroup = groups.find((group) => group[1] === mainAttributes)[2];
  text = text.replace(/^(define [^\n]*@main\([^)]*\) )#\d+/m, `$1#${next}`);
  text = text.replace(
    /^(attributes #\d+ = \{)(.*)\}$/gm,
    (_, head, body) => `${head}${body.replace(/ (optnone|noinline)(?= )/g, "")}}`,
  );
  text += `
attributes #${next} = {${mainGroup}}
attributes #${next + 1} = { "wasm-import-module"="trace" "wasm-import-name"="row" }
attributes #${next + 2} = { "wasm-import-module"="trace" "wasm-import-name"="local" }
attributes #${next + 3} = { "wasm-import-module"="trace" "wasm-import-name"="flushed" }
declare i32 @__trace_row(i32) #${next + 1}
declare void @__trace_local(i32, i32, i32) #${next + 2}
declare void @__trace_flushed() #${next + 3}
declare i32 @fflush(i8*)
@stdout = external constant i8*
define internal void @__trace_step(i32 %id) {
  %stop = call i32 @__trace_row(i32 %id)
  %flush = icmp ne i32 %stop, 0
  br i1 %flush, label %step, label %done
step:
  %out = load i8*, i8** @stdout
  %1 = call i32 @fflush(i8* %out)
  call void @__trace_flushed()
  br label %done
done:
  ret void
}
`;
  return { ir: text, rows, locals, scopes };
}

// --- One program -----------------------------------------------------------

/**
 * Builds the traced module of a program and its table. clang is the C++
 * compiler that builds the site's programs (clang++ for wasm32-wasi);
 * compileFlags and linkFlags are those of the site's build.
 * Returns { wasm: Buffer, table }.
 */
export function traceBuild({
  name,
  sourceFile,
  clang = "clang++",
  compileFlags = [],
  linkFlags = [],
}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `trace-${name}-`));
  try {
    const target = ["--target=wasm32-wasi", "-std=c++20"];
    const irFile = path.join(dir, "main.ll");
    const run = (args) => execFileSync(clang, args, { stdio: ["ignore", "ignore", "pipe"] });
    run([...target, ...compileFlags, "-O0", "-g", "-S", "-emit-llvm", sourceFile, "-o", irFile]);
    const { ir, rows, locals, scopes } = instrument(fs.readFileSync(irFile, "utf8"));
    const tracedIr = path.join(dir, "traced.ll");
    const wasmFile = path.join(dir, "traced.wasm");
    fs.writeFileSync(tracedIr, ir);
    run([...target, "-Os", tracedIr, "-o", wasmFile, ...linkFlags, "-Wl,--strip-all"]);
    return {
      wasm: fs.readFileSync(wasmFile),
      table: { program: name, unset: UNSET_BYTE, rows, locals, scopes },
    };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// --- The chart's links ---------------------------------------------------

// A chart's text as the page says it: #quot; as ", a line break as "; ".
const chartText = (label) =>
  label
    .replace(/#quot;/g, '"')
    .replace(/<br\s*\/?>/g, "; ")
    .trim();

/**
 * A guide's mermaid flowchart, read for stepping: its nodes, its edges (with
 * the id mermaid gives each edge's path) and its lines comment,
 *   %% lines: TARGET=PLACE; ...
 * where a target is a node id or FROM->TO, and a place is a line or
 * LINE:FROM-TO in 1-based inclusive columns. A decision ({...}) is a loop's
 * test when its yes edge leads back to it.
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
          edges.push({ from, to, label, element: `L_${pair}_${count}` });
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

// The place of a row: a place with columns on its line that holds its
// column, else a place of its whole line, else none.
function placeOf(row, places) {
  const onLine = places.filter((place) => place.line === row.line);
  return (
    onLine.find(
      (place) => place.from !== null && place.from <= row.column && row.column <= place.to,
    ) ??
    onLine.find((place) => place.from === null) ??
    null
  );
}

// Inputs that take the programs down their paths, for the check that a
// run's lit targets follow the chart's edges.
const pathInputs = [
  "",
  "abc\n",
  "0\n",
  "1\n",
  "2\n",
  "3\n",
  "4\n",
  "5\n",
  "7\n",
  "-1\n",
  "59\n",
  "65\n",
  "75\n",
  "85\n",
  "95\n",
  "15000\n",
  "25000\n",
  "35000\n",
  "45000\n",
  "5 7\n",
  "7 5\n",
  "5 5\n",
  "30 10\n",
  "40 20\n",
  "48 25\n",
  "60 30\n",
  "2147483648\n",
];

/**
 * Links a table's rows to its chart, and checks that the links hold: every
 * row where the debugger can stop maps to a target, every target is drawn
 * in svg, and the lit targets of runs on pathInputs follow the chart's
 * edges. runTrace(table, input) runs the traced module.
 */
export function linkChart(table, links, svg, runTrace) {
  const { program } = table;
  for (const row of table.rows) {
    const place = placeOf(row, links.places);
    row.target = place?.target ?? null;
    row.place = place ? { line: row.line, from: place.from, to: place.to } : null;
    if (!place && row.stmt)
      throw new Error(
        `${program}: line ${row.line}, column ${row.column}, where the debugger can stop, maps to nothing in the chart's lines comment`,
      );
  }
  for (const id of Object.keys(links.nodes)) {
    if (!new RegExp(`id="flowchart-${id}-\\d+"`).test(svg))
      throw new Error(`${program}: the chart's node ${id} is not in the drawn chart`);
  }
  for (const edge of links.edges) {
    if (!svg.includes(`id="${edge.element}"`))
      throw new Error(
        `${program}: the chart's edge ${edge.from} -> ${edge.to} is not in the drawn chart`,
      );
  }
  table.chart = { nodes: links.nodes, edges: links.edges };
  const joined = (a, b) =>
    links.edges.some(
      (e) =>
        (e.from === a && e.to === b) ||
        (`${e.from}->${e.to}` === b && e.from === a) ||
        (`${e.from}->${e.to}` === a && e.to === b),
    );
  for (const input of pathInputs) {
    const trace = runTrace(table, input);
    const lit = trace.steps.flatMap((step) => step.via);
    for (let i = 1; i < lit.length; i++) {
      if (!joined(lit[i - 1], lit[i])) {
        throw new Error(
          `${program}: with the input ${JSON.stringify(input)}, the chart's lit ${lit[i - 1]} is followed by ${lit[i]}, which no edge joins`,
        );
      }
    }
  }
}

/**
 * The traced build of one program, for its page: PROGRAM.trace.js, a
 * classic script that sets site.files.trace = { wasmGzip, table } (in the
 * page's one global),
 * the module gzip-compressed in base64, and its table. chart is the guide's mermaid source, svg
 * the chart drawn from it.
 */
export function buildTrace({ name, sourceFile, chart, svg, clang, compileFlags, linkFlags }) {
  let built;
  try {
    built = traceBuild({ name, sourceFile, clang, compileFlags, linkFlags });
    if (chart) {
      const module = new WebAssembly.Module(built.wasm);
      const encoder = new TextEncoder();
      linkChart(built.table, chartLinks(chart, name), svg, (t, input) =>
        traceProgram(module, t, [encoder.encode(input), new Uint8Array()]),
      );
    } else {
      built.table.chart = { nodes: {}, edges: [] }; // a planted fault: no chart
    }
  } catch (error) {
    fail(`the traced build of ${name}: ${error.message}${error.stderr ? `\n${error.stderr}` : ""}`);
  }
  // The module goes gzip-compressed (a third of its size), as the page
  // reads it with DecompressionStream.
  const wasmGzip = zlib.gzipSync(built.wasm, { level: 9 }).toString("base64");
  return `((globalThis.site ||= {}).files ||= {}).trace = ${JSON.stringify({ wasmGzip, table: built.table })};\n`;
}

// Run as a command, it builds the traced module of a program that has no
// guide (the tests' planted faults), with no chart:
//   node site/build/trace.mjs --name NAME --source FILE.cpp --out NAME.trace.js
if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const { values } = parseArgs({
    options: { name: { type: "string" }, source: { type: "string" }, out: { type: "string" } },
  });
  try {
    fs.writeFileSync(values.out, buildTrace({ name: values.name, sourceFile: values.source }));
  } catch (error) {
    console.error(`site/build/trace.mjs: ${error.message}`);
    process.exit(1);
  }
}
