// What the site's tests share about the programs: their list, their guides'
// sessions, and a run of each build, the browser's (in Node, through the
// page's own core/run.js) and the native one.
import { spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import vm from "node:vm";
import { gunzipSync } from "node:zlib";
import { runProgram } from "../page/core/run.js";

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const build = (name, fallback) => path.resolve(root, process.env[name] ?? fallback);
export const siteDir = build("SITE_DIR", "build/site");
export const wasmDir = build("WASM_DIR", "build/wasm/bin");
export const nativeDir = build("NATIVE_DIR", "build/wasm/native/bin");
export const plantDir = build("PLANT_DIR", "build/wasm/site/plants");
export const screenshotDir = build("SCREENSHOT_DIR", "build/wasm/screenshots");

export const programs = readFileSync(build("PROGRAMS_FILE", "build/wasm/programs.txt"), "utf8")
  .split("\n")
  .filter(Boolean);

const modules = new Map();
function wasmModule(file) {
  if (!modules.has(file)) modules.set(file, new WebAssembly.Module(readFileSync(file)));
  return modules.get(file);
}

const encoder = new TextEncoder();

/** The browser build run as from a pipe: all of input, then its end. */
export function runWasm(program, input) {
  const result = runProgram(wasmModule(path.join(wasmDir, `${program}.wasm`)), [
    encoder.encode(input),
    new Uint8Array(),
  ]);
  return { state: result.state, status: result.status, output: Buffer.from(result.output) };
}

/** The native build, with input on a pipe, under a time limit. */
export function runNative(program, input) {
  const result = spawnSync(path.join(nativeDir, program), { input, timeout: 10000 });
  // A program that reads nothing may have ended before all the input was written.
  if (result.error && result.error.code !== "EPIPE") throw result.error;
  return {
    state: result.signal ? "killed" : "exited",
    status: result.status,
    output: result.stdout,
  };
}

/**
 * The terminal sessions of a program's guide: each ```console block's text
 * (its lines joined by line ends), its command (what follows "$ " on its
 * first line), its screen (each line after it, with its line end) and its
 * line in the guide. A program whose output has no last line end leaves the
 * shell's prompt "$" on its last line.
 */
export function sessions(program) {
  const guide = readFileSync(path.join(root, program, "README.md"), "utf8").split("\n");
  const found = [];
  for (let i = 0; i < guide.length; i++) {
    if (guide[i] !== "```console") continue;
    const end = guide.indexOf("```", i + 1);
    found.push({
      text: guide.slice(i + 1, end).join("\n"),
      line: i + 2,
      command: guide[i + 1].replace(/^\$ /, ""),
      screen: guide
        .slice(i + 2, end)
        .map((line) => `${line}\n`)
        .join(""),
    });
    i = end;
  }
  return found;
}

/**
 * The lines a person types in a session: each time the program waits, the
 * rest of the screen's line after what has been shown so far. Returns null
 * where the screen is not what the program shows.
 */
export function typedLines(program, screen) {
  const module = wasmModule(path.join(wasmDir, `${program}.wasm`));
  const lines = [];
  let seen = ""; // the screen so far: output and the typed lines' echo
  let printed = 0;
  for (;;) {
    const result = runProgram(
      module,
      lines.map((line) => encoder.encode(`${line}\n`)),
    );
    const output = new TextDecoder().decode(result.output);
    seen += output.slice(printed);
    printed = output.length;
    if (!screen.startsWith(seen)) return null;
    const end = screen.indexOf("\n", seen.length);
    if (result.state !== "waiting" || end < 0) return lines;
    lines.push(screen.slice(seen.length, end));
    seen += `${lines.at(-1)}\n`;
  }
}

// One number or two: the programs' limits and either side of them, what
// wraps, and what does not fit.
const numbers = [
  "0",
  "1",
  "-1",
  "2",
  "3",
  "4",
  "5",
  "-4",
  "69",
  "70",
  "79",
  "80",
  "89",
  "90",
  "100",
  "19999.99",
  "19999.25",
  "20000",
  "20000.01",
  "30000",
  "30000.01",
  "30000.85",
  "40000",
  "40000.01",
  "123456.5",
  "999999.7",
  "1234567",
  "1.2e37",
  "0.0001",
  "0.00001",
  "46341",
  "65536",
  "214748364",
  "214748365",
  "1073741824",
  "2147483647",
  "-2147483648",
  "35 9",
  "35 10",
  "36 10",
  "45 19",
  "45 20",
  "46 20",
  "50 24",
  "50 25",
  "51 25",
  "7 5",
  "5 7",
  "5 5",
  "-3 -2",
  "-2147483648 2147483647",
];

// Odd input: blanks and line ends around a number, an empty input, reads
// that fail, numbers that stop early or overflow, two numbers on one line.
const odd = [
  "",
  " ",
  "\n\n\n",
  "\t\v\f\r 7\r\n",
  "  42  ",
  "7",
  "5\n\n\n7\n",
  "5 7 9\n",
  "abc\n",
  "-\n",
  "+\n",
  ".\n",
  "e5\n",
  "1e\n",
  "1e-\n",
  "+04\n",
  "010\n",
  "-0\n",
  "2.5\n",
  ".5\n",
  "5.\n",
  "+.5\n",
  "1.2.3\n",
  "1E5\n",
  "25,000\n",
  "5,7\n",
  "5 abc\n",
  "abc 5\n",
  "2147483648\n",
  "-2147483649\n",
  "99999999999999999999\n",
  "2147483648 5\n",
  "1e38\n",
  "3.4028235e38\n",
  "1e-45\n",
  "1e-50\n",
  "0x\n",
  "in\n",
  "12abc\n",
  "1e+5x\n",
  "0x10\n",
  "0x1p3\n",
  "inf\n",
  "-inf\n",
  "nan\n",
  "1e39\n",
  "-1e39\n",
];

/** The native test table of a program: its guide's sessions, then numbers and odd input. */
export function nativeTable(program) {
  const guide = sessions(program).map(
    ({ screen }) => `${typedLines(program, screen).join("\n")}\n`,
  );
  return [...new Set([...guide, ...numbers.map((n) => `${n}\n`), ...odd])];
}

// Odd input: none, blanks and empty lines, a read that fails, numbers that
// overflow, two numbers on one line, a sign and leading zeros.
export const oddInputs = [
  "",
  "  \n\n\t\n",
  "abc\n",
  "2147483648\n",
  "-99999999999\n",
  "5 7\n",
  "7 5 9\n",
  "+04\n",
];

/**
 * A built trace file (PROGRAM.trace.js, or the path of another such as the
 * planted runaway's) read as the page reads it: its module and its table.
 * @param {string} file  a program's name, or a trace file's path
 */
export function traced(file) {
  const at = file.endsWith(".js") ? file : path.join(siteDir, `${file}.trace.js`);
  const context = {};
  vm.runInNewContext(readFileSync(at, "utf8"), context);
  const { wasmGzip, table } = context.site.files.trace;
  return { module: new WebAssembly.Module(gunzipSync(Buffer.from(wasmGzip, "base64"))), table };
}
