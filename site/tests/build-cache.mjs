// Traced builds of edits made with the page's compiler in Node, kept on
// disk by their content, for the tests that use such a build only as a
// fixture to run (site.flowchart, site.questions): in one test run each
// edit is built once. site.edittrace builds every edit anew, holds its
// steps against gdb's, and keeps what it built; the others take a build
// kept under the same key, and build it themselves where none is kept
// (run alone, or before site.edittrace has kept it).
//
// A build's key is a hash of everything that makes it: the kind of build,
// the source, the flags and the program's name, and the content of every
// file that the build is made with: the compiler's pieces
// (@yowasp/clang's package), build/compiler.mjs (which trims its
// resources and holds its flags), and the page's modules that build and
// instrument an edit and draw its chart (page/core/ and page/editor/,
// whole: instrument.js, flowchart.js, chart.js, edit-trace.js, and
// whatever they come to import). A change to any of them makes new keys.
//
// The folder is BUILD_CACHE_DIR, which CTest sets (build/wasm/test-builds);
// without it nothing is kept or taken, and every build is made.
import { createHash } from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { deserialize, serialize } from "node:v8";
import { root } from "./programs.mjs";

const cacheDir = process.env.BUILD_CACHE_DIR ? path.resolve(process.env.BUILD_CACHE_DIR) : null;

const site = path.join(root, "site");
const inputFolders = [
  "node_modules/@yowasp/clang",
  "node_modules/@yowasp/clang/gen",
  "page/core",
  "page/editor",
].map((folder) => path.join(site, folder));
const inputFiles = [path.join(site, "build/compiler.mjs")];

let inputsHash = null;
// The hash of every file that makes a build, read once a thread.
function inputs() {
  if (inputsHash) return inputsHash;
  const files = [...inputFiles];
  for (const folder of inputFolders) {
    for (const entry of fs.readdirSync(folder, { withFileTypes: true }))
      if (entry.isFile()) files.push(path.join(folder, entry.name));
  }
  const hash = createHash("sha256");
  for (const file of files.sort()) {
    hash.update(`${path.relative(site, file)}\0`);
    hash.update(fs.readFileSync(file));
    hash.update("\0");
  }
  inputsHash = hash.digest("hex");
  return inputsHash;
}

/**
 * The key of a build: its kind and what it is made from (any JSON).
 * @param {string} kind
 * @param {unknown} what
 * @returns {string}
 */
export function buildKey(kind, what) {
  return createHash("sha256")
    .update(JSON.stringify({ kind, what, inputs: inputs() }))
    .digest("hex");
}

const fileOf = (key) => path.join(cacheDir, key);

/**
 * The build kept under key, or undefined.
 * @param {string} key
 * @returns {unknown}
 */
export function keptBuild(key) {
  if (!cacheDir) return undefined;
  try {
    return deserialize(fs.readFileSync(fileOf(key)));
  } catch (error) {
    if (error.code === "ENOENT") return undefined;
    throw error;
  }
}

/**
 * Keeps a build under key: written whole, then renamed into place, so that
 * a test that reads it at the same time reads all of it or nothing.
 * @param {string} key
 * @param {unknown} build  anything that a worker thread could be sent
 */
export function keepBuild(key, build) {
  if (!cacheDir) return;
  fs.mkdirSync(cacheDir, { recursive: true });
  const partial = `${fileOf(key)}.${process.pid}.${Math.random().toString(36).slice(2)}.partial`;
  fs.writeFileSync(partial, serialize(build));
  fs.renameSync(partial, fileOf(key));
}

/**
 * The build kept under key, or else the one that make() makes, then kept
 * if it was made (ok): a build that failed is never taken again.
 * @template T
 * @param {string} key
 * @param {() => Promise<T & {ok: boolean}>} make
 * @returns {Promise<T & {ok: boolean}>}
 */
export async function keptOrMade(key, make) {
  const kept = keptBuild(key);
  if (kept !== undefined) return kept;
  const made = await make();
  if (made.ok) keepBuild(key, made);
  return made;
}

/**
 * The key of an edit's traced build (page/editor/edit-trace.js's
 * traceEdit), by its source, flags and program's name.
 * @param {string} source
 * @param {object} flags
 * @param {string} program
 * @returns {string}
 */
export const traceKey = (source, flags, program) =>
  buildKey("traceEdit", { source, flags, program });
