// Packs the C++ compiler that runs in the page (page/compile.js) into
// classic scripts, at build time:
//
//   node site/build/compiler.mjs --out DIR
//
// writes DIR/assets/clang/. The compiler is the npm package @yowasp/clang:
// Clang and LLD built for WebAssembly, with wasi-libc and libc++ for wasm32
// in a tar of resources that it mounts at /usr. A page opened from disk
// (file://) may not load ES modules, start Workers from files or fetch its
// own files, so the package cannot be used as it is. Instead:
//
// - its JavaScript is bundled by esbuild into one classic script, which
//   compile.js runs in a Worker made from a Blob; the Worker answers the
//   package's own fetch of its .wasm and .tar files from bytes it was given;
// - each file it needs is cut into pieces of PIECE bytes, each compressed
//   with Brotli (Node's own, at its best quality) and written as base64 into
//   a classic script of its own; the Worker decodes them with a Brotli
//   decoder in WebAssembly (brotli-dec-wasm), itself shipped gzipped, which
//   the browser's DecompressionStream undoes. Brotli makes the files a third
//   smaller than gzip; cut in pieces, they compress in parallel here and
//   decode while the rest still loads;
// - the resource tar keeps only what a program for wasm32-wasip1 can
//   include or link against (no headers of other targets, no C++03 copies
//   of libc++'s headers, no shared libraries or C++ modules);
// - libc++'s headers are compiled here into Clang modules, by the same
//   compiler run in Node, with the flags the page compiles with;
// - toolchain.js, the index, lists the scripts with their sizes, the files
//   and the compiler's flags, so that compile.js and the module caches
//   cannot disagree.
//
// Compressing takes minutes of processor time, and building the module
// caches some minutes, so what they make is kept in a cache
// (site/node_modules/.cache/compiler) by the hash of what they made it from.
import { createHash } from "node:crypto";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { parseArgs } from "node:util";
import { Worker } from "node:worker_threads";
import zlib from "node:zlib";
import esbuild from "esbuild";
import { MEMORY_LIMIT, STACK_SIZE } from "../page/core/limits.js";
import { capMemory } from "../page/editor/memory-cap.js";

const siteDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const modulesDir = path.join(siteDir, "node_modules");
const genDir = path.join(modulesDir, "@yowasp/clang/gen");
const brotliDir = path.join(modulesDir, "brotli-dec-wasm/pkg");
const defaultCache = path.join(modulesDir, ".cache/compiler");

// The most bytes of a file in one piece, and so in one script.
const PIECE = 8 * 1024 * 1024;

// How every program is compiled and linked. The module caches are built
// with the same flags: clang rebuilds a module made with other ones.
//
// Exceptions are off: the package's libc++ and libc++abi are built without
// them (it has no libunwind, and no build of them for WebAssembly's
// exception handling), so a throw in the library aborts, with a message:
// libc++'s __libcpp_verbose_abort (and libc++abi's __abort_message, which
// says "libc++abi: " first), which the link wraps (--wrap), so that
// the module imports it and the run answers it (core/run.js): how the run
// knows an abort of the library's from text that the program wrote.
// Clang's checks of undefined behaviour are on, with their handlers
// (__ubsan_handle_NAME_abort, given the check's data: its place and the
// type it checked) imported from "env" and answered by the run, so that a
// run that does what C++ leaves undefined stops there and says what it did,
// in which type; not the checks of alignment and object size, which would
// share the null pointer's handler and so its words, nor vptr's, which
// needs a runtime's own data. The line table is kept
// (-gline-tables-only), for the line where a run crashed: the linker keeps
// all the debugging information, and the page keeps only .debug_line of it
// (lineSections, core/lines.js's keepSections), which is what --strip-all
// would leave without it.
//
// libc++'s headers include only what they need
// (_LIBCPP_REMOVE_TRANSITIVE_INCLUDES), so that a name whose header the
// code did not include is unknown, as with g++ and libstdc++: std::vector
// with only <iostream>, std::sort without <algorithm>.
//
// clock() is wasi-libc's emulation (the time since the program began, by
// the monotonic clock), which needs its define and its library. A program's
// memory may grow to MEMORY_LIMIT and no further: past it, malloc returns
// null and new aborts. Its stack is STACK_SIZE, a native program's, at the
// start of its memory (wasm-ld's --stack-first), so that a stack that runs
// out goes below 0 and traps; the run reads __stack_pointer to tell it.
// fflush and stdout are exported for the run to flush stdout before a
// read of stdin, as glibc does at a terminal.
/** @type {string[]} */
export const compileFlags = [
  "--target=wasm32-wasip1",
  "-std=c++20",
  "-Os",
  "-fno-exceptions",
  "-fsanitize=undefined",
  "-fno-sanitize=alignment,object-size,vptr",
  "-fno-sanitize-recover=all",
  "-gline-tables-only",
  "-D_WASI_EMULATED_PROCESS_CLOCKS",
  "-D_LIBCPP_REMOVE_TRANSITIVE_INCLUDES",
  // Well below the depth at which clang would run out of JavaScript stack
  // (a RangeError) before it could say so itself: a plain recursion gets
  // to about 190 in a Worker of Chromium's, whose stack a page cannot set.
  "-ftemplate-depth=100",
];
/** @type {string[]} */
export const warningFlags = ["-Wall", "-Wextra", "-Wpedantic", "-Wimplicit-fallthrough"];
// The handlers of the checks that may be left undefined, to be imported.
const checkHandlers = `type_mismatch_v1 alignment_assumption add_overflow sub_overflow mul_overflow
  negate_overflow divrem_overflow shift_out_of_bounds out_of_bounds local_out_of_bounds
  builtin_unreachable missing_return vla_bound_not_positive float_cast_overflow
  load_invalid_value invalid_builtin function_type_mismatch implicit_conversion nonnull_arg
  nonnull_return_v1 nullability_arg nullability_return_v1 pointer_overflow cfi_check_fail`
  .trim()
  .split(/\s+/)
  .flatMap((name) => [`__ubsan_handle_${name}`, `__ubsan_handle_${name}_abort`]);
// What the run answers itself: libc++'s abort (wrapped), and the calls that
// wasi-libc declares but cannot make in the page (it has no other programs
// to run), each of which ends the run with a sentence that names it.
// libc++'s std::__2::__libcpp_verbose_abort and libc++abi's __abort_message.
const aborts = ["_ZNSt3__222__libcpp_verbose_abortEPKcz", "__abort_message"];
const runImports = [...aborts.map((name) => `__wrap_${name}`), "system"];
/**
 * The files the link reads, beside the program: given to clang with it.
 * @type {Record<string, string>}
 */
export const linkFiles = {
  "ubsan.imports": `${[...checkHandlers, ...runImports].join("\n")}\n`,
};
/** @type {string[]} */
export const linkFlags = [
  "-fno-exceptions",
  "-fsanitize=undefined",
  "-Wl,--allow-undefined-file=ubsan.imports",
  ...aborts.map((name) => `-Wl,--wrap=${name}`),
  "-Wl,--export=fflush",
  "-Wl,--export=stdout",
  "-Wl,--export=__stack_pointer",
  `-Wl,--max-memory=${MEMORY_LIMIT}`,
  `-Wl,-z,stack-size=${STACK_SIZE}`,
  "-lwasi-emulated-process-clocks",
];
/** The custom sections of a linked program that the page keeps. */
export const lineSections = [".debug_line", ".debug_line_str"];
// libc++'s headers as Clang modules (its module map), from a module cache
// built here, at site-build time, with each set of flags the page compiles
// with: an #include of a standard header, in any order, imports its
// compiled module instead of parsing it, and only what the code included
// (and what that includes) is visible, as without modules. The cache is
// read only: no locks (the page's file system has no links), no index, no
// pruning (its files have no times).
/** @type {string[]} */
export const moduleFlags = [
  "-fmodules",
  "-fimplicit-module-maps",
  "-fmodules-cache-path=/modules",
  "-Xclang",
  "-fno-implicit-modules-use-lock",
  "-Xclang",
  "-fno-modules-global-index",
  "-Xclang",
  "-fmodules-prune-interval=0",
];
/**
 * The flags of a compile, for each kind (what the module caches are built
 * with, and so what the page must use): "compile", an edit as it runs;
 * "traced", an edit's IR for its traced build (edit-trace.js).
 * @param {{compile: string[], warnings: string[], modules: string[]}} flags
 * @returns {{compile: string[], traced: string[]}}
 */
export function compileArgs(flags) {
  return {
    compile: [...flags.compile, ...flags.modules, ...flags.warnings, "-fcolor-diagnostics"],
    // Without the checks of undefined behaviour and their line table, which
    // are the terminal's build's: the traced build is stripped, as the
    // shipped traced builds are. Without the debugging information of the
    // members that the code does not call (-gomit-unreferenced-methods),
    // which halves the IR, and the time clang takes to write it out; the
    // rows and locals that instrument() finds are the same.
    traced: [
      ...flags.compile.filter((flag) => !/^-O|^-f(no-)?sanitize|^-g/.test(flag)),
      "-O0",
      "-g",
      "-gomit-unreferenced-methods",
      "-w",
      ...flags.modules,
    ],
  };
}

// The standard headers that compile for wasm32-wasip1 (<csetjmp>,
// <csignal> and their C headers need options these programs do not use).
// Whatever is kept of the resources must compile them all.
const standardHeaders = `algorithm any array atomic barrier bit bitset charconv chrono codecvt
  compare complex concepts condition_variable coroutine deque exception execution expected
  filesystem format forward_list fstream functional future initializer_list iomanip ios iosfwd
  iostream istream iterator latch limits list locale map memory memory_resource mutex new
  numbers numeric optional ostream print queue random ranges ratio regex scoped_allocator
  semaphore set shared_mutex source_location span sstream stack stdexcept stop_token streambuf
  string string_view strstream syncstream system_error thread tuple type_traits typeindex
  typeinfo unordered_map unordered_set utility valarray variant vector version
  cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath cstdarg cstddef cstdint
  cstdio cstdlib cstring ctime cuchar cwchar cwctype
  assert.h complex.h ctype.h errno.h fenv.h float.h inttypes.h iso646.h limits.h locale.h
  math.h stdalign.h stdarg.h stdbool.h stddef.h stdint.h stdio.h stdlib.h string.h tgmath.h
  time.h uchar.h wchar.h wctype.h unistd.h`
  .trim()
  .split(/\s+/);

// ---- The resource tar, trimmed --------------------------------------------

// Clang's own headers that are not one target's intrinsics or for GPUs.
const clangHeaders =
  /^(__float_|__stdarg_|__stddef_|(float|inttypes|iso646|limits|std\w*|tgmath|unwind|varargs|wasm_simd128)\.h$)/;

/**
 * Whether a file of the resource tar (a path under /usr) is kept.
 * @param {string} name
 * @returns {boolean}
 */
export function keepResource(name) {
  const parts = name.split("/");
  if (parts[0] === "include") {
    if (parts.length === 2) return clangHeaders.test(parts[1]) || parts[1] === "module.modulemap";
    if (parts[1] === "wasm32-wasip1") return true;
    if (parts[1] === "c++") return parts[3] !== "__cxx03";
    return false;
  }
  if (parts[0] === "lib") {
    if (parts[1] === "wasm32-unknown-wasip1") return parts[2] === "libclang_rt.builtins.a";
    return parts[1] === "wasm32-wasip1" && /\.(a|o)$/.test(name) && !name.includes("experimental");
  }
  return false;
}

const field = (block, offset, length) => {
  const bytes = block.subarray(offset, offset + length);
  const end = bytes.indexOf(0);
  return new TextDecoder().decode(end < 0 ? bytes : bytes.subarray(0, end));
};

// The tar's entries: each its name, type, and 512-byte header with its data.
function tarEntries(tar) {
  const entries = [];
  for (let offset = 0; offset + 512 <= tar.length; ) {
    const header = tar.subarray(offset, offset + 512);
    const name = field(header, 0, 100);
    if (!name) break;
    const type = String.fromCharCode(header[156] || 48);
    // The package's reader knows plain files and directories, by their
    // 100-byte names only.
    if ((type !== "0" && type !== "5") || field(header, 345, 155))
      throw new Error(
        `llvm-resources.tar: ${name}: an entry that the package's reader cannot read`,
      );
    const size = parseInt(field(header, 124, 12).trim() || "0", 8);
    const length = 512 + Math.ceil(size / 512) * 512;
    entries.push({ name, type, block: tar.subarray(offset, offset + length) });
    offset += length;
  }
  return entries;
}

// The header with its name and size replaced, and its checksum made again.
function rewritten(header, name, size) {
  const copy = Uint8Array.from(header);
  copy.fill(0, 0, 100);
  copy.set(new TextEncoder().encode(name), 0);
  copy.set(new TextEncoder().encode(`${size.toString(8).padStart(11, "0")}\0`), 124);
  copy.fill(32, 148, 156);
  const sum = copy.reduce((total, byte) => total + byte, 0);
  copy.set(new TextEncoder().encode(`${sum.toString(8).padStart(6, "0")}\0 `), 148);
  return copy;
}

// libc++'s module map, for the module cache (moduleFlags): <csignal> is
// made a textual header, as <csetjmp> already is, since neither compiles
// for wasm32-wasip1 (wasi-libc's signal.h is an #error); the std module
// then builds, and code that includes either fails as it would anywhere.
export function wasiModuleMap(text) {
  const edited = text.replace(
    /(module csignal \{\s*)header "csignal"/,
    '$1textual header "csignal"',
  );
  if (edited === text) throw new Error("libc++'s module.modulemap: no csignal module to change");
  return edited;
}
const rewrites = { "include/c++/v1/module.modulemap": wasiModuleMap };

/**
 * The resource tar with only the files that keepResource keeps and the
 * directories that hold them, in the tar's order (each directory before
 * what it holds). No name ends in "/": the package's reader would make a
 * directory's entry into an entry named "" inside it.
 * @param {Uint8Array} tar
 * @returns {Uint8Array}
 */
export function trimResources(tar) {
  const entries = tarEntries(tar);
  const kept = new Set();
  for (const { name, type } of entries) {
    if (type !== "0" || !keepResource(name)) continue;
    const parts = name.split("/");
    for (let i = 1; i <= parts.length; i++) kept.add(parts.slice(0, i).join("/"));
  }
  const blocks = [];
  for (const { name, block } of entries) {
    const bare = name.replace(/\/+$/, "");
    if (!kept.has(bare)) continue;
    const size = parseInt(field(block, 124, 12).trim() || "0", 8);
    if (rewrites[bare]) {
      const data = Buffer.from(
        rewrites[bare](new TextDecoder().decode(block.subarray(512, 512 + size))),
      );
      const padded = Buffer.alloc(Math.ceil(data.length / 512) * 512);
      data.copy(padded);
      blocks.push(Buffer.concat([rewritten(block.subarray(0, 512), bare, data.length), padded]));
    } else {
      blocks.push(
        bare === name
          ? block
          : Buffer.concat([rewritten(block.subarray(0, 512), bare, size), block.subarray(512)]),
      );
    }
  }
  blocks.push(new Uint8Array(1024)); // the end of the archive
  return Buffer.concat(blocks);
}

// ---- Running the compiler in Node -------------------------------------------

// clang++ from the package's own ES module, run from a folder in which it
// finds the trimmed tar instead of its own, so that what is checked and
// compiled here is what the page will have. Returns clang(args, files)
// → the files after the run; a failed run throws with clang's messages.
async function nodeCompiler(tar, memoryLimit) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "clang-"));
  try {
    fs.copyFileSync(path.join(genDir, "bundle.js"), path.join(dir, "bundle.mjs"));
    for (const file of fs.readdirSync(genDir).filter((name) => name.endsWith(".wasm"))) {
      if (memoryLimit) {
        // A copy whose memory may grow to memoryLimit only, as in the page.
        const bytes = fs.readFileSync(path.join(genDir, file));
        if (capMemory(bytes.subarray(0, PIECE), memoryLimit)) {
          fs.writeFileSync(path.join(dir, file), bytes);
          continue;
        }
      }
      fs.symlinkSync(path.join(genDir, file), path.join(dir, file));
    }
    fs.writeFileSync(path.join(dir, "llvm-resources.tar"), tar);
    const { runClang } = await import(pathToFileURL(path.join(dir, "bundle.mjs")).href);
    // options.stdout, if given, is handed what clang wrote to its standard
    // output (as the page's compiler Worker does, for an edit's chart).
    const clang = async (args, files, options = {}) => {
      let output = "";
      let out = "";
      const decoder = new TextDecoder();
      const outDecoder = new TextDecoder();
      const write = (bytes) => {
        if (bytes) output += decoder.decode(bytes, { stream: true });
      };
      const writeOut = (bytes) => {
        if (bytes) out += outDecoder.decode(bytes, { stream: true });
      };
      try {
        const made = await runClang(["clang++", ...args], files, {
          stdout: options.stdout ? writeOut : write,
          stderr: write,
          decodeASCII: false,
          fetchProgress: () => {},
        });
        options.stdout?.(out + outDecoder.decode());
        return made;
      } catch (error) {
        throw new Error(`clang++ ${args.join(" ")}: ${error.message}\n${output}`);
      }
    };
    await clang(["--version"], {}); // it reads its files on its first run
    return clang;
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// ---- Packing ------------------------------------------------------------------

// A classic script that defines the global `name` from the ES module entry.
async function classicScript(entry, name) {
  const result = await esbuild.build({
    entryPoints: [entry],
    bundle: true,
    format: "iife",
    globalName: name,
    platform: "browser",
    target: "es2022",
    // Both packages find their files next to themselves; the Worker
    // answers their fetches, or is handed the bytes.
    define: { "import.meta.url": JSON.stringify("https://toolchain.invalid/") },
    external: ["node:*"],
    minify: true,
    legalComments: "none",
    // A global even where the script is run as strict code (eval in the Worker).
    footer: { js: `globalThis.${name} = ${name};` },
    logLevel: "error",
    write: false,
  });
  return Buffer.from(result.outputFiles[0].contents);
}

// Brotli at its best: quality 11, a 16 MiB window. Each piece in a thread
// of its own, as many at once as there are processors (8 at most: each
// takes some hundreds of MB).
async function brotliAll(pieces) {
  const source = `
    const { parentPort, workerData } = require("node:worker_threads");
    const zlib = require("node:zlib");
    const { BROTLI_PARAM_QUALITY, BROTLI_PARAM_LGWIN, BROTLI_PARAM_SIZE_HINT } = zlib.constants;
    parentPort.postMessage(zlib.brotliCompressSync(workerData, { params: {
      [BROTLI_PARAM_QUALITY]: 11, [BROTLI_PARAM_LGWIN]: 24, [BROTLI_PARAM_SIZE_HINT]: workerData.length } }));`;
  const results = new Array(pieces.length);
  let next = 0;
  const run = async () => {
    while (next < pieces.length) {
      const i = next++;
      results[i] = await new Promise((resolve, reject) => {
        const worker = new Worker(source, { eval: true, workerData: pieces[i] });
        worker.once("message", (data) => resolve(Buffer.from(data)));
        worker.once("error", reject);
      });
    }
  };
  await Promise.all(Array.from({ length: Math.min(8, os.availableParallelism()) }, run));
  return results;
}

// Files made before, by their content's hash: Brotli's output for each
// piece, and the module caches for each tar and set of flags. Those of
// the last build are kept, the rest removed.
class Cache {
  constructor(dir) {
    this.dir = dir;
    this.used = new Set();
    if (dir) fs.mkdirSync(dir, { recursive: true });
  }

  static key(...parts) {
    const hash = createHash("sha256");
    for (const part of parts)
      hash.update(typeof part === "string" ? part : Buffer.from(part)).update("\0");
    return hash.digest("hex");
  }

  has(key) {
    return Boolean(this.dir) && fs.existsSync(path.join(this.dir, key));
  }

  // The bytes kept under key, or those that make() makes, then kept.
  async get(key, make) {
    if (!this.dir) return Buffer.from(await make());
    this.used.add(key);
    const file = path.join(this.dir, key);
    if (this.has(key)) return fs.readFileSync(file);
    const data = Buffer.from(await make());
    fs.writeFileSync(`${file}.partial`, data);
    fs.renameSync(`${file}.partial`, file);
    return data;
  }

  prune() {
    if (!this.dir) return;
    for (const name of fs.readdirSync(this.dir))
      if (!this.used.has(name)) fs.rmSync(path.join(this.dir, name), { force: true });
  }
}

// The module cache that a compile with args builds (in a thread of its
// own: it takes minutes), packed as one file: its files one after another,
// each a line "PATH SIZE\n" and then its bytes (readModuleCache).
function moduleCache(tar, args, headers) {
  const source = `
    const { parentPort, workerData } = require("node:worker_threads");
    import(workerData.module).then(async ({ buildModuleCache }) =>
      parentPort.postMessage(await buildModuleCache(workerData.tar, workerData.args, workerData.headers)));`;
  return new Promise((resolve, reject) => {
    const worker = new Worker(source, {
      eval: true,
      workerData: { module: import.meta.url, tar, args, headers },
      resourceLimits: { stackSizeMb: 8 },
    });
    worker.once("message", (data) => resolve(Buffer.from(data)));
    worker.once("error", reject);
  });
}

/**
 * Builds the module cache of a compile with args (see moduleCache).
 * @param {Uint8Array} tar  the trimmed resources
 * @param {string[]} args
 * @param {string} headers  a source that includes every standard header
 * @returns {Promise<Uint8Array>}
 */
export async function buildModuleCache(tar, args, headers) {
  const clang = await nodeCompiler(tar);
  const made = await clang([...args, "-fsyntax-only", "headers.cpp"], { "headers.cpp": headers });
  const parts = [];
  const walk = (tree, at) => {
    for (const [name, entry] of Object.entries(tree)) {
      const where = `${at}/${name}`;
      if (entry instanceof Uint8Array) {
        parts.push(Buffer.from(`${where} ${entry.length}\n`), Buffer.from(entry));
      } else walk(entry, where);
    }
  };
  walk(made.modules, "modules");
  return Buffer.concat(parts);
}

/**
 * The page's compiler, run in Node (for the tests): clang(args, files) runs
 * clang++ with the resources the page has, and resolves to the files after
 * the run; a failed run rejects with clang's messages.
 * @param {{memoryLimit?: number}} [options]  memoryLimit: the most bytes of
 *   memory the compiler may have, as the page caps it (page/editor/memory-cap.js);
 *   by default, as much as WebAssembly gives it (4 GiB)
 * @returns {Promise<(args: string[], files: object) => Promise<object>>}
 */
export function nodeClang({ memoryLimit } = {}) {
  return nodeCompiler(
    trimResources(fs.readFileSync(path.join(genDir, "llvm-resources.tar"))),
    memoryLimit,
  );
}

const packageVersion = (name) =>
  JSON.parse(fs.readFileSync(path.join(modulesDir, name, "package.json"), "utf8")).version;

// The files the page needs, each {name, data, encoding, package}: "gzip"
// for the Brotli decoder and the scripts (small), "br" for the rest; the
// npm package each is made from (for the licences page, licences.mjs).
async function toolchainFiles(cache) {
  const tar = trimResources(fs.readFileSync(path.join(genDir, "llvm-resources.tar")));
  const flags = { compile: compileFlags, warnings: warningFlags, modules: moduleFlags };
  const args = compileArgs(flags);
  // Everything a program can include compiles with what was kept, and
  // builds its modules.
  const headers = standardHeaders.map((name) => `#include <${name}>\n`).join("");
  const caches = await Promise.all(
    ["compile", "traced"].map((kind) =>
      cache.get(
        Cache.key("modules", packageVersion("@yowasp/clang"), args[kind].join(" "), headers, tar),
        () => moduleCache(tar, args[kind], headers),
      ),
    ),
  );
  const read = (name) => fs.readFileSync(path.join(genDir, name));
  return [
    {
      name: "brotli-dec.js",
      encoding: "gzip",
      package: "brotli-dec-wasm",
      data: await classicScript(path.join(brotliDir, "brotli_dec_wasm.js"), "brotliDecoder"),
    },
    {
      name: "brotli-dec.wasm",
      encoding: "gzip",
      package: "brotli-dec-wasm",
      data: fs.readFileSync(path.join(brotliDir, "brotli_dec_wasm_bg.wasm")),
    },
    {
      name: "yowasp-clang.js",
      encoding: "gzip",
      package: "@yowasp/clang",
      data: await classicScript(path.join(genDir, "bundle.js"), "yowaspClang"),
    },
    ...["llvm.core.wasm", "llvm.core2.wasm", "llvm.core3.wasm", "llvm.core4.wasm"].map((name) => ({
      name,
      encoding: "br",
      package: "@yowasp/clang",
      data: read(name),
    })),
    { name: "llvm-resources.tar", encoding: "br", package: "@yowasp/clang", data: tar },
    // Made by the package's clang from its own headers.
    { name: "modules.compile", encoding: "br", package: "@yowasp/clang", data: caches[0] },
    // Loaded only when an edit is first stepped through.
    {
      name: "modules.traced",
      encoding: "br",
      package: "@yowasp/clang",
      data: caches[1],
      lazy: true,
    },
  ];
}

/**
 * Writes the packed toolchain into outDir/assets/clang: toolchain.js, the
 * index (site.files.toolchain, in the page's one global: {version, flags,
 * pieceBytes, files, scripts}; each file with the npm package it is made
 * from and its pieces' hashes), and a script a piece, each of which pushes
 * [file, piece, base64] onto site.files.clangPieces. What was made before is taken from cacheDir
 * (null for no cache).
 * @param {string} outDir
 * @param {{cacheDir?: string | null}} [options]
 * @returns {Promise<{file: string, bytes: number}[]>} every file written:
 *   its path relative to outDir, and its size
 */
export async function buildCompiler(outDir, { cacheDir = defaultCache } = {}) {
  const cache = new Cache(cacheDir);
  const files = await toolchainFiles(cache);
  const pieces = [];
  for (const file of files) {
    file.pieces = [];
    for (let offset = 0; offset === 0 || offset < file.data.length; offset += PIECE) {
      const piece = { file, data: file.data.subarray(offset, offset + PIECE) };
      file.pieces.push(piece);
      pieces.push(piece);
    }
  }
  // Brotli takes minutes of processor time: only for pieces not made before.
  const brotliKey = (data) => Cache.key("br", process.versions.brotli, data);
  const missing = pieces.filter(
    ({ file, data }) => file.encoding === "br" && !cache.has(brotliKey(data)),
  );
  for (const [i, packed] of (await brotliAll(missing.map(({ data }) => data))).entries()) {
    missing[i].packed = packed;
  }
  for (const piece of pieces) {
    piece.packed =
      piece.file.encoding === "br"
        ? await cache.get(brotliKey(piece.data), () => piece.packed)
        : zlib.gzipSync(piece.data, { level: 9 });
  }
  cache.prune();

  const dir = path.join(outDir, "assets/clang");
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  const written = [];
  const write = (name, text) => {
    fs.writeFileSync(path.join(dir, name), text);
    written.push({ file: path.posix.join("assets/clang", name), bytes: Buffer.byteLength(text) });
  };
  const index = {
    version: packageVersion("@yowasp/clang"),
    flags: {
      compile: compileFlags,
      warnings: warningFlags,
      link: linkFlags,
      linkFiles,
      keep: lineSections,
      modules: moduleFlags,
      // What the module caches were built with, and the Worker compiles with.
      args: compileArgs({ compile: compileFlags, warnings: warningFlags, modules: moduleFlags }),
    },
    pieceBytes: PIECE,
    files: [],
    scripts: [],
  };
  for (const file of files) {
    index.files.push({
      name: file.name,
      encoding: file.encoding,
      package: file.package,
      bytes: file.data.length,
      pieces: file.pieces.length,
      // Each piece's hash, under which the page keeps it once decoded.
      hashes: file.pieces.map(({ data }) => createHash("sha256").update(data).digest("hex")),
      ...(file.lazy ? { lazy: true } : {}),
    });
    file.pieces.forEach((piece, i) => {
      const src = `${file.name}.${i}.js`;
      const text =
        "(((globalThis.site ||= {}).files ||= {}).clangPieces ||= []).push(" +
        `[${JSON.stringify(file.name)}, ${i}, "${piece.packed.toString("base64")}"]);\n`;
      write(src, text);
      index.scripts.push({ src, bytes: Buffer.byteLength(text) });
    });
  }
  write(
    "toolchain.js",
    `((globalThis.site ||= {}).files ||= {}).toolchain = ${JSON.stringify(index, null, 1)};\n`,
  );
  return written;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const { values } = parseArgs({
    options: { out: { type: "string" }, "no-cache": { type: "boolean" } },
  });
  if (!values.out) {
    console.error("usage: node site/build/compiler.mjs --out DIR [--no-cache]");
    process.exit(2);
  }
  const started = performance.now();
  const written = await buildCompiler(
    path.resolve(values.out),
    values["no-cache"] ? { cacheDir: null } : {},
  );
  const total = written.reduce((sum, { bytes }) => sum + bytes, 0);
  for (const { file, bytes } of written)
    console.log(`${(bytes / 1e6).toFixed(2).padStart(8)} MB  ${file}`);
  console.log(
    `${(total / 1e6).toFixed(2).padStart(8)} MB  in all, ${written.length} files, ` +
      `in ${((performance.now() - started) / 1000).toFixed(1)} s`,
  );
}
