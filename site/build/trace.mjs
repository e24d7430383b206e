// The traced build of a program, for stepping through it in the page: its
// unchanged main.cpp compiled to LLVM IR, with a call to a hook at the start
// of each line-table row of main and a call that registers each local of
// main, then compiled to WebAssembly. page/core/trace.js runs it and applies
// gdb's rule for `next` to the rows, so that the steps are a debugger's.
//
//   traceBuild({...})    the traced module of a program, and its table
//   linkChart(...)       each row linked to its chart target (chart.mjs), and checked
//   buildTrace({...})    all of it for one program: PROGRAM.trace.js

import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";
import zlib from "node:zlib";
import { nodeElementPattern } from "../page/core/chart-ids.js";
import { instrument } from "../page/core/instrument.js";
import { traceProgram } from "../page/core/trace.js";
import { chartLinks, placeOf } from "./chart.mjs";
import { fail } from "./errors.mjs";

// The byte that a local is filled with when it comes into being, so that a
// local not yet assigned can be told ("?"). The tests fill the native
// build's frame with the same byte.
/** @type {number} */
export const UNSET_BYTE = 0xaa;

// --- One program -----------------------------------------------------------

/**
 * The table of a traced build, as the page reads it: instrument()'s rows
 * (each given its chart target and place by linkChart), locals and scopes,
 * and the chart's nodes and edges.
 * @typedef {object} TraceTable
 * @property {string} program
 * @property {number} unset  the byte a local is filled with when it comes into being
 * @property {(import("../page/core/instrument.js").Row & {target?: string | null, place?: object | null})[]} rows
 * @property {import("../page/core/instrument.js").Local[]} locals
 * @property {Record<string, string>} scopes
 * @property {string[]} source  main.cpp's lines, for the words of a step
 * @property {{nodes: object, edges: object[]}} [chart]
 */

// Debian keeps WASI's C library under the target's old name, wasm32-wasi,
// which clang 22 no longer looks in, and libc++ 22 for wasm32 under LLVM 22's
// own folder, built without exceptions; site/wasi.cmake names them the same.
const wasiCompile = [
  "-fno-exceptions",
  "-isystem",
  "/usr/lib/llvm-22/include/wasm32-wasi/c++/v1",
  "-isystem",
  "/usr/include/wasm32-wasi",
];
const wasiLink = [
  "-fno-exceptions",
  "-B/usr/lib/wasm32-wasi",
  "-L/usr/lib/llvm-22/lib/wasm32-wasi",
  "-L/usr/lib/wasm32-wasi",
];

/**
 * Builds the traced module of a program and its table. clang is the C++
 * compiler that builds the site's programs (clang++-22 for wasm32-wasi);
 * compileFlags and linkFlags are those of the site's build.
 * @param {{name: string, sourceFile: string, clang?: string, compileFlags?: string[], linkFlags?: string[]}} options
 * @returns {{wasm: Buffer, table: TraceTable}}
 */
export function traceBuild({
  name,
  sourceFile,
  clang = "clang++-22",
  compileFlags = [],
  linkFlags = [],
}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `trace-${name}-`));
  try {
    const target = ["--target=wasm32-wasip1", "-std=c++20"];
    const irFile = path.join(dir, "main.ll");
    const run = (args) => execFileSync(clang, args, { stdio: ["ignore", "ignore", "pipe"] });
    run([
      ...target,
      ...wasiCompile,
      ...compileFlags,
      "-O0",
      "-g",
      "-S",
      "-emit-llvm",
      sourceFile,
      "-o",
      irFile,
    ]);
    const { ir, functions, rows, locals, scopes } = instrument(fs.readFileSync(irFile, "utf8"));
    const tracedIr = path.join(dir, "traced.ll");
    const wasmFile = path.join(dir, "traced.wasm");
    fs.writeFileSync(tracedIr, ir);
    run([...target, ...wasiLink, "-Os", tracedIr, "-o", wasmFile, ...linkFlags, "-Wl,--strip-all"]);
    return {
      wasm: fs.readFileSync(wasmFile),
      table: {
        program: name,
        unset: UNSET_BYTE,
        rows,
        locals,
        scopes,
        functions,
        source: fs.readFileSync(sourceFile, "utf8").split("\n"),
      },
    };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// --- The chart's links ---------------------------------------------------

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
 * edges. runTrace(table, input) runs the traced module. Throws at the
 * first link that does not hold.
 * @param {TraceTable} table  changed in place: its rows' targets, and its chart
 * @param {import("./chart.mjs").ChartModel} links
 * @param {string} svg  the chart as drawn
 * @param {(table: TraceTable, input: string) => {steps: {via: string[]}[]}} runTrace
 * @returns {void}
 */
export function linkChart(table, links, svg, runTrace) {
  const { program } = table;
  for (const row of table.rows) {
    // A row of code with no location (lineless) stands for no target, nor
    // does a row of another function than main (the chart is main's).
    const place = row.lineless || row.fn ? null : placeOf(row, links.places);
    row.target = place?.target ?? null;
    row.place = place ? { line: row.line, from: place.from, to: place.to } : null;
    if (!place && row.stmt && !row.fn)
      throw new Error(
        `${program}: line ${row.line}, column ${row.column}, where the debugger can stop, maps to nothing in the chart's lines comment`,
      );
  }
  const ids = Array.from(svg.matchAll(/ id="([^"]+)"/g), (found) => found[1]);
  for (const id of Object.keys(links.nodes)) {
    if (!ids.some((element) => nodeElementPattern(id).test(element)))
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
 * page's one global), the module gzip-compressed in base64, and its table.
 * chart is the guide's mermaid source, svg the chart drawn from it; without
 * a chart (a planted fault) the table has an empty chart. Fails
 * (BuildError) with the program's name.
 * @param {{name: string, sourceFile: string, chart?: string, svg?: string, clang?: string, compileFlags?: string[], linkFlags?: string[]}} options
 * @returns {string}  the script's text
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
