// The compiler's Worker: it takes the toolchain's index and its pieces
// (base64 of Brotli, or of gzip for the Brotli decoder itself) as they
// load, decodes them while the rest still load, and runs the compiler. The
// package's own fetch of its files is answered from those bytes: a page
// opened from disk can fetch none of its own files.
import { fromBase64 } from "../core/base64.js";
import { keepSections } from "../core/lines.js";
import { readModuleCache } from "../core/module-cache.js";
import { runScript, startWorker } from "../core/worker.js";
import decoderSource from "./decode.worker.js?worker";
import { buildEdit, chartEdit, withChart } from "./edit-trace.js";
import { COMPILER_MEMORY_LIMIT, capMemory, compilerFailed } from "./memory-cap.js";
import { dropPiecesBut, keepPiece, keptPieces, readPiece } from "./piece-store.js";

let flags = null;
// name → {encoding, bytes, count, pieceBytes, hashes, given: Set, pieces: [deferred]}
const files = new Map();

const deferred = () => {
  const handle = {};
  handle.promise = new Promise((resolve, reject) => {
    handle.resolve = resolve;
    handle.reject = reject;
  });
  handle.promise.catch(() => {});
  return handle;
};
const file = (name) => {
  if (!files.has(name)) files.set(name, { pieces: [], given: new Set() });
  return files.get(name);
};
const piece = (name, number) => {
  const { pieces } = file(name);
  pieces[number] ??= deferred();
  return pieces[number].promise;
};
// A file's pieces as one stream, each as soon as it is decoded.
const stream = (name) => {
  let number = 0;
  return new ReadableStream({
    async pull(controller) {
      if (number === file(name).count) controller.close();
      else controller.enqueue(await piece(name, number++));
    },
  });
};
const whole = async (name) => new Uint8Array(await new Response(stream(name)).arrayBuffer());
const text = async (name) => new TextDecoder().decode(await whole(name));

// Brotli pieces are decoded by a few Workers of this one's (decode.worker.js),
// at once, each with the decoder (shipped gzipped, which the browser undoes),
// started at the first piece to decode: a page whose pieces are all kept
// (piece-store.js) starts none.
const decoderFiles = Promise.all([text("brotli-dec.js"), whole("brotli-dec.wasm")]);
let decoders = null;
const startDecoders = () =>
  decoderFiles.then(([script, wasm]) => {
    const count = Math.max(1, Math.min(4, (navigator.hardwareConcurrency || 2) - 1));
    const pool = Array.from({ length: count }, () => {
      const decoder = startWorker(decoderSource);
      decoder.postMessage({ script, wasm });
      decoder.onmessage = ({ data }) => {
        const job = jobs.get(data.job);
        jobs.delete(data.job);
        if (data.error) job.reject(new Error(data.error));
        else job.resolve(data.bytes);
        endDecoders();
      };
      return decoder;
    });
    return pool;
  });
const jobs = new Map(); // job → the piece's deferred
let lastJob = 0;
let remaining = 0; // Brotli pieces neither handed to a decoder nor kept

// Once every Brotli piece is decoded or came kept, the decoders go.
function endDecoders() {
  if (decoders && jobs.size === 0 && remaining === 0) {
    decoders.then((pool) => {
      for (const worker of pool) worker.terminate();
    });
    decoders = null;
  }
}

async function decode(encoding, data, into) {
  if (encoding === "gzip") {
    const unzipped = new Blob([fromBase64(data)])
      .stream()
      .pipeThrough(new DecompressionStream("gzip"));
    into.resolve(new Uint8Array(await new Response(unzipped).arrayBuffer()));
    return;
  }
  decoders ??= startDecoders();
  const pool = await decoders;
  const job = ++lastJob;
  jobs.set(job, into);
  remaining--;
  pool[job % pool.length].postMessage({ job, base64: data });
}

// A piece is given once: by its script (base64, decoded here and then kept
// for the next page), or from the pieces kept before.
function given(name, number) {
  const entry = file(name);
  piece(name, number);
  if (!entry.hashes || entry.given.has(number)) return null; // not this build's, or given
  entry.given.add(number);
  return entry;
}

function receive([name, number, data]) {
  const entry = given(name, number);
  if (!entry) return;
  const into = entry.pieces[number];
  decode(entry.encoding, data, into).catch((error) => into.reject(error));
  into.promise.then((bytes) => unkept.push([entry.hashes[number], bytes]));
}

async function fromStore([name, number]) {
  const entry = given(name, number);
  if (!entry) return;
  const size = Math.min(entry.pieceBytes, entry.bytes - number * entry.pieceBytes);
  const bytes = await readPiece(entry.hashes[number], size);
  if (!bytes) {
    // Gone since it was listed, or not whole: the page sends its script after all.
    entry.given.delete(number);
    postMessage({ missing: [name, number] });
    return;
  }
  entry.pieces[number].resolve(bytes);
  if (entry.encoding === "br") {
    remaining--;
    endDecoders();
  }
}

// The pieces decoded here, kept for the next page once a job is done (so
// that keeping them never holds up a compile), and the pieces of earlier
// builds dropped.
const unkept = [];
const indexHashes = new Set(); // every piece's, of this build
let keeping = false;
async function keepPieces() {
  if (keeping) return;
  keeping = true;
  while (unkept.length) await keepPiece(...unkept.shift());
  await dropPiecesBut(indexHashes);
  keeping = false;
}

// The package fetches its files from https://toolchain.invalid/NAME;
// each is answered as a stream of its pieces, so that the compiler's
// WebAssembly compiles while the rest still decodes. A module's memory may
// grow to COMPILER_MEMORY_LIMIT and no further (its first piece holds its
// maximum), so that a compile that would take more fails with clang's
// "out of memory" instead of taking the browser's.
const capped = (name) => {
  const pieces = stream(name);
  if (!name.endsWith(".wasm")) return pieces;
  let first = true;
  return pieces.pipeThrough(
    new TransformStream({
      transform(bytes, controller) {
        // A copy capped: the piece stays as it came, to be kept.
        if (first) {
          bytes = bytes.slice();
          capMemory(bytes, COMPILER_MEMORY_LIMIT);
        }
        first = false;
        controller.enqueue(bytes);
      },
    }),
  );
};
const clang = text("yowasp-clang.js").then((script) => {
  self.fetch = async (url) => {
    const name = new URL(url).pathname.slice(1);
    return new Response(capped(name), {
      headers: {
        "content-type": name.endsWith(".wasm") ? "application/wasm" : "application/octet-stream",
      },
    });
  };
  runScript(script);
  // The package fetches and compiles its files on its first run; this
  // run of nothing starts that now.
  return Promise.all([
    self.yowaspClang.runLLVM(null, {}, { fetchProgress() {} }),
    moduleCache("compile"),
  ]).then(() => {
    // The package has its own copy of its files.
    for (const name of [...files.keys()]) if (!name.startsWith("modules.")) files.delete(name);
    return self.yowaspClang;
  });
});
clang.finally(() => postMessage({ ready: true })).catch(() => {});

// The module caches (compiler.mjs's moduleFlags), each read once: "compile"
// with the toolchain, "traced" once an edit is first stepped through (its
// pieces are sent then).
const caches = {};
const moduleCache = (kind) => {
  caches[kind] ??= whole(`modules.${kind}`).then(readModuleCache);
  return caches[kind];
};

// The flags of each kind of compile (compiler.mjs's compileArgs, in the
// toolchain's index), with which the module caches were built.
const args = (kind) => flags.args[kind];

// A compile in two runs of clang, compiling, then linking (said to the
// page as {id, phase: "linking"}), each with the module cache.
async function compile(id, source) {
  const { runClang, Exit } = await clang;
  const modules = await moduleCache("compile");
  let diagnostics = "";
  const decoder = new TextDecoder();
  const write = (bytes) => {
    if (bytes) diagnostics += decoder.decode(bytes, { stream: true });
  };
  const options = { stdout: write, stderr: write, decodeASCII: false, fetchProgress() {} };
  try {
    const compiled = await runClang(
      ["clang++", ...args("compile"), "-c", "main.cpp", "-o", "main.o"],
      { "main.cpp": source, ...modules },
      options,
    );
    postMessage({ id, phase: "linking" });
    const linked = await runClang(
      ["clang++", ...flags.compile, "main.o", "-o", "main.wasm", ...flags.link],
      { "main.o": compiled["main.o"], ...flags.linkFiles },
      options,
    );
    // Of the debugging information, only the line table stays.
    return { ok: true, wasm: keepSections(linked["main.wasm"], flags.keep), diagnostics };
  } catch (error) {
    if (error instanceof Exit) return { ok: false, wasm: null, diagnostics };
    return { ok: false, wasm: null, diagnostics, failure: compilerFailed(error, diagnostics) };
  }
}

// An edit's traced build, for stepping through it (edit-trace.js): clang is
// run as for a compile, with the module cache built at -O0 -g, and its
// words, where it fails, are the reason given. The build comes first (what
// makes its first step), then its chart, asked for apart: the table given
// back with its rows placed in the chart.
async function traced(source, program, table = null) {
  const { runClang, Exit } = await clang;
  const modules = await moduleCache("traced");
  const run = async (args, tree, options = {}) => {
    let said = "";
    let out = "";
    const decoder = new TextDecoder();
    const outDecoder = new TextDecoder();
    const write = (bytes) => {
      if (bytes) said += decoder.decode(bytes, { stream: true });
    };
    // What clang writes to its standard output (the syntax tree's dump),
    // kept apart when it is asked for.
    const writeOut = (bytes) => {
      if (bytes) out += outDecoder.decode(bytes, { stream: true });
    };
    try {
      const files = await runClang(["clang++", ...args], tree, {
        stdout: options.stdout ? writeOut : write,
        stderr: write,
        decodeASCII: false,
        fetchProgress() {},
      });
      options.stdout?.(out + outDecoder.decode());
      return files;
    } catch (error) {
      throw new Error(
        error instanceof Exit ? said.trim() || "clang failed." : compilerFailed(error, said),
      );
    }
  };
  const given = { ...flags, traced: args("traced") };
  if (!table) return buildEdit(run, source, given, program, modules);
  return { table: withChart(table, await chartEdit(run, source, given, program, modules)) };
}

addEventListener("message", async ({ data }) => {
  if (data.index) {
    flags = data.index.flags;
    for (const { name, encoding, bytes, pieces, hashes } of data.index.files) {
      Object.assign(file(name), { encoding, bytes, count: pieces, hashes });
      file(name).pieceBytes = data.index.pieceBytes;
      if (encoding === "br") remaining += pieces;
      for (const hash of hashes) indexHashes.add(hash);
    }
    // The pieces kept from before, which the page need not load.
    const kept = await keptPieces();
    postMessage({
      kept: data.index.files.flatMap(({ name, hashes }) =>
        hashes.flatMap((hash, number) => (kept.has(hash) ? [[name, number]] : [])),
      ),
    });
  } else if (data.fromStore) {
    fromStore(data.fromStore);
  } else if (data.piece) {
    receive(data.piece);
  } else if (data.compile) {
    // One compile at a time, in the order asked.
    const run = compiling
      .then(() => compile(data.compile, data.source))
      .catch((error) => ({
        ok: false,
        wasm: null,
        diagnostics: "",
        failure: `The compiler could not start: ${error}`,
      }));
    compiling = run;
    const result = await run;
    postMessage({ id: data.compile, ...result }, result.wasm ? [result.wasm.buffer] : []);
    keepPieces();
  } else if (data.trace) {
    const run = compiling
      .then(() => traced(data.source, data.program))
      .catch((error) => ({ ok: false, why: `The compiler could not start: ${error}` }));
    compiling = run;
    const result = await run;
    postMessage({ id: data.trace, ...result }, result.wasm ? [result.wasm.buffer] : []);
    keepPieces();
  } else if (data.chart) {
    // Without a chart where it cannot be drawn: the table as it came.
    const run = compiling
      .then(() => traced(data.source, data.program, data.table))
      .catch(() => ({ table: data.table }));
    compiling = run;
    postMessage({ id: data.chart, ...(await run) });
    keepPieces();
  }
});
let compiling = Promise.resolve();
