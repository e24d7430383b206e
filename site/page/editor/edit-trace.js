// The traced build of an edit, made in the page as site/build/trace.mjs
// makes the shipped program's: the edit compiled to LLVM IR at -O0 -g,
// instrumented by the same instrument() (page/core/instrument.js, which
// works on text alone), then compiled at -Os and linked, with the flags of
// the page's own builds. The hooks' definitions come with the IR that
// instrument() writes; the module imports trace.row, trace.local and
// trace.pending beside WASI's calls, as the shipped traced builds do.
// DOM-free: the compiler's Worker runs it (compile.worker.js), and so does
// the test site.edittrace, in Node, with the same compiler.
//
// Its chart is drawn from the edit's own code (core/flowchart.js): clang's
// syntax tree of main, dumped as JSON by a third run of the compiler, made
// into a Mermaid source whose lines comment links the rows to its boxes and
// arrows, as a guide's chart links the shipped program's rows.
import { chartLinks, placeOf } from "../core/chart.js";
import { flowchart } from "../core/flowchart.js";
import { instrument } from "../core/instrument.js";

// The byte a local is filled with when it comes into being (trace.mjs's
// UNSET_BYTE): the page's trace.js reads a local of these bytes as unset.
const UNSET_BYTE = 0xaa;

/**
 * @typedef {(args: string[], files: Record<string, string|Uint8Array>,
 *   options?: {stdout?: (text: string) => void}) =>
 *   Promise<Record<string, string|Uint8Array>>} Clang  runs clang++ on the
 *   files; resolves to the files after the run, rejects with clang's words;
 *   options.stdout, if given, is handed what clang wrote to its standard
 *   output (the IR, or the syntax tree's dump)
 * @typedef {{compile: string[], link: string[], linkFiles?: Record<string, string>, traced: string[]}} Flags  the
 *   page's flags (compiler.mjs): traced, those of the IR's compile
 *   (compileArgs's)
 */

/**
 * Builds an edit's traced module and its table, with its chart (buildEdit,
 * then chartEdit and withChart).
 * @param {Clang} clang
 * @param {string} source  the edit's main.cpp
 * @param {Flags} flags
 * @param {string} [program]  the program's name, for the table
 * @param {Record<string, object>} [files]  more files for the IR's compile
 *   and the syntax tree's (the module cache that flags.traced names)
 * @returns {Promise<{ok: true, wasm: Uint8Array, table: object} | {ok: false, why: string}>}
 *   why: a sentence, for the stepper's status, where the edit cannot be traced;
 *   table.chartSource: the chart's Mermaid source, or null where none could
 *   be drawn (table.chart is then empty, and no row stands for a box)
 */
export async function traceEdit(clang, source, flags, program = "main", files = {}) {
  const built = await buildEdit(clang, source, flags, program, files);
  if (!built.ok) return built;
  const chart = await chartEdit(clang, source, flags, program, files);
  return { ...built, table: withChart(built.table, chart) };
}

// Without the checks of undefined behaviour and their line table.
const unchecked = (list) => list.filter((flag) => !/^-f(no-)?sanitize|^-g/.test(flag));

/**
 * Builds an edit's traced module and its table, without its chart (which
 * withChart adds): the stepper can show the first step while the chart is
 * drawn.
 * @param {Clang} clang
 * @param {string} source
 * @param {Flags} flags
 * @param {string} [program]
 * @param {Record<string, object>} [files]
 * @returns {Promise<{ok: true, wasm: Uint8Array, table: object} | {ok: false, why: string}>}
 *   table: as traceEdit's, with no chart (chartSource null)
 */
export async function buildEdit(clang, source, flags, program = "main", files = {}) {
  // Without the checks of undefined behaviour and their line table, which
  // are the terminal's build's (compiler.mjs), and stripped as the shipped
  // traced builds are.
  const compile = unchecked(flags.compile);
  const link = [...unchecked(flags.link), "-Wl,--strip-all"];
  // The IR is taken from clang's standard output: written to a file, it
  // took clang twice as long (its writes to the page's file system are
  // many and small).
  let ir = "";
  try {
    await clang(
      [...flags.traced, "-S", "-emit-llvm", "main.cpp", "-o", "-"],
      { "main.cpp": source, ...files },
      {
        stdout: (text) => {
          ir = text;
        },
      },
    );
  } catch (error) {
    return { ok: false, why: `The edit could not be compiled for stepping: ${error.message}` };
  }
  let instrumented;
  try {
    instrumented = instrument(ir);
  } catch (error) {
    return {
      ok: false,
      why: /no function main/.test(error.message)
        ? "This edit cannot be stepped through: it has no main() to step through (stepping follows int main())."
        : `This edit cannot be stepped through: its main() could not be traced (${error.message}).`,
    };
  }
  let wasm;
  try {
    // With the link's files (what the run answers: libc++'s aborts, so that
    // the stepper's last step says what the library would have thrown).
    const linked = await clang([...compile, "traced.ll", "-o", "traced.wasm", ...link], {
      "traced.ll": instrumented.ir,
      ...flags.linkFiles,
    });
    wasm = Uint8Array.from(linked["traced.wasm"]);
  } catch (error) {
    return { ok: false, why: `The edit's traced build could not be made: ${error.message}` };
  }
  const { functions, rows, locals, scopes } = instrumented;
  return {
    ok: true,
    wasm,
    table: withChart(
      {
        program,
        unset: UNSET_BYTE,
        rows,
        locals,
        scopes,
        functions,
        source: source.split("\n"),
        edited: true,
      },
      null,
    ),
  };
}

/**
 * An edit's table with its chart: each row placed in it, or, with no
 * chart, none (no row then stands for a box).
 * @param {object} table  buildEdit's
 * @param {{source: string, nodes: object, edges: object[], places: object[]} | null} chart
 *   chartEdit's
 * @returns {object}  the table, with chart and chartSource
 */
export function withChart(table, chart) {
  return {
    ...table,
    // A block that begins inside a row (mid) lights nothing of its own:
    // clang gives the blocks where an if's ways meet again the place of
    // the if's last token, which its last box stands for, and the box
    // lit stays the one before.
    rows: table.rows.map((row) => {
      // (A row of another function than main stands for none of main's chart.)
      const place = chart && !row.fn ? placeOf(row, chart.places) : null;
      return {
        ...row,
        target: (!row.mid && place?.target) || null,
        place: place ? { line: row.line, from: place.from, to: place.to } : null,
      };
    }),
    chart: chart ? { nodes: chart.nodes, edges: chart.edges } : { nodes: {}, edges: [] },
    chartSource: chart?.source ?? null,
  };
}

// The chart of the edit's main, drawn from clang's syntax tree (JSON), with
// its model (chart.js), or null where clang gives no tree or the tree gives
// no chart: the edit is then stepped without one. With the standard headers
// as modules, the tree of the whole file holds only its own declarations
// (the modules' are not read for a dump), and is made in a tenth of the
// time that a filter takes, which reads them all to match their names;
// without modules, the headers' declarations are the file's own, and the
// filter keeps those named like main.
/**
 * The chart of an edit's main, and its model.
 * @param {Clang} clang
 * @param {string} source
 * @param {Flags} flags
 * @param {string} [program]
 * @param {Record<string, object>} [files]
 * @returns {Promise<{source: string, nodes: object, edges: object[], places: object[]} | null>}
 */
export async function chartEdit(clang, source, flags, program = "main", files = {}) {
  const traced = flags.traced;
  let dump = "";
  const filter = traced.includes("-fmodules") ? [] : ["-Xclang", "-ast-dump-filter=main"];
  try {
    await clang(
      [...traced, "-fsyntax-only", "-Xclang", "-ast-dump=json", ...filter, "main.cpp"],
      { "main.cpp": source, ...files },
      {
        stdout: (text) => {
          dump = text;
        },
      },
    );
    const drawn = flowchart(dump, source);
    return drawn ? { source: drawn, ...chartLinks(drawn, program) } : null;
  } catch {
    return null;
  }
}
