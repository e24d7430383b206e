// The C++ compiler of the pages: Clang and LLD built for WebAssembly (the
// npm package @yowasp/clang), packed at build time by compiler.mjs into
// classic scripts in assets/clang/, beside this one. A classic script: it
// defines the one global function compileProgram.
//
// Nothing is loaded until the first compile. Then toolchain.js, the index,
// is added to the page, and after it the scripts that hold the compiler's
// files in pieces (base64 of Brotli, or of gzip for the Brotli decoder
// itself). Each piece goes to a Worker, made from a Blob, which decodes it
// while the rest still loads, and which runs the compiler. The package's
// own fetch of its files is answered, in the Worker, from those bytes: a
// page opened from disk can fetch none of its own files. The Worker stays,
// so that later compiles are fast; one that takes longer than 60 s is
// ended, and the next compile starts a new one.
//
// A program is compiled as main.cpp with the flags the toolchain was built
// with (-std=c++20 -Os and the warnings of the site's own build, in colour)
// for wasm32-wasip1, and linked without exceptions (the package's libc++
// has none). The module imports only WASI's preview 1 calls, as the site's
// own builds do, and so runs with run.js's runProgram; besides theirs it
// imports fd_prestat_get and fd_prestat_dir_name, which wasi-libc calls
// only to open a file by its path, and which runProgram answers as not
// supported. Where the code's first line (after comments) is
// exactly `#include <iostream>`, the header precompiled at build time
// stands in for it, which makes a compile a few times faster; code that
// does not begin so is compiled without it, so that code which forgot an
// include fails as it would anywhere.
(function () {
  "use strict";
  const TIME_LIMIT_MS = 60000;

  // Where the toolchain is: assets/clang/ beside this script.
  const here = document.currentScript && document.currentScript.src;
  const toolchainUrl = new URL("clang/", here || document.baseURI).href;

  /**
   * Compiles a program.
   * @param {string} source  the program's main.cpp
   * @param {{onProgress?: function, timeLimit?: number}} [options]
   *   onProgress({loaded, total}) as the toolchain's bytes load (the first
   *   time only), then onProgress({phase: "compiling"}); timeLimit, the
   *   most milliseconds a compile may take (60 s)
   * @returns {Promise<{ok: boolean, wasm: Uint8Array|null, diagnostics: string,
   *   errors: {line: number|null, column: number|null, message: string, severity: string}[]}>}
   *   ok and wasm (a wasm32-wasi module) where it compiled and linked;
   *   diagnostics, what clang wrote (with ANSI colours); errors, each of its
   *   diagnostics: severity "error", "warning" or "note", and the line and
   *   column in main.cpp (null for one elsewhere, or the linker's). Rejects
   *   only where the toolchain cannot be loaded.
   */
  function compileProgram(source, options = {}) {
    const run = queue.then(() => compile(String(source), options));
    queue = run.catch(() => {});
    return run;
  }
  let queue = Promise.resolve();

  /**
   * Loads the toolchain and warms the compiler up (its first compile is
   * some seconds slower than the rest) before any code is compiled: for a
   * page to call when a compile is likely to come.
   * @param {{onProgress?: function}} [options]  as for compileProgram
   * @returns {Promise<void>} once a first compile has been made
   */
  compileProgram.preload = (options = {}) => {
    if (!warmed) {
      warmed = compileProgram("#include <iostream>\nint main() {}\n", options).then(
        () => {},
        (error) => {
          warmed = null;
          throw error;
        },
      );
    }
    return warmed;
  };
  let warmed = null;

  async function compile(source, { onProgress = () => {}, timeLimit = TIME_LIMIT_MS }) {
    await load(onProgress);
    onProgress({ phase: "compiling" });
    const worker = startWorker();
    const id = ++lastId;
    const result = await new Promise((resolve) => {
      const timer = setTimeout(() => {
        stopWorker();
        resolve({
          ok: false,
          wasm: null,
          diagnostics: "",
          failure: `The compiler was stopped: it took longer than ${timeLimit / 1000} s.`,
        });
      }, timeLimit);
      waiting = {
        id,
        done(value) {
          clearTimeout(timer);
          resolve(value);
        },
      };
      worker.postMessage({ compile: id, source, pch: beginsWithIostream(source) });
    });
    waiting = null;
    if (result.failure) stopWorker(); // the next compile starts afresh
    const errors = parseDiagnostics(result.diagnostics);
    if (result.failure) {
      errors.push({ line: null, column: null, message: result.failure, severity: "error" });
      result.diagnostics +=
        (result.diagnostics && !result.diagnostics.endsWith("\n") ? "\n" : "") +
        "\x1b[1;31m" +
        result.failure +
        "\x1b[0m\n";
    }
    return { ok: result.ok, wasm: result.wasm, diagnostics: result.diagnostics, errors };
  }

  // ---- Loading the toolchain's scripts ----------------------------------------

  let index = null; // toolchain.js's globalThis.compilerToolchain
  const pieces = []; // [file, piece, base64], each as it came
  let loaded = null; // a promise, once all have loaded

  function addScript(src) {
    return new Promise((resolve, reject) => {
      const script = document.createElement("script");
      script.src = toolchainUrl + src;
      script.onload = () => {
        script.remove();
        resolve();
      };
      script.onerror = () => {
        script.remove();
        reject(
          new Error(
            `The compiler could not be loaded: a file of the site is missing ` +
              `(assets/clang/${src}). Build the site again, or copy the whole folder.`,
          ),
        );
      };
      document.head.append(script);
    });
  }

  function load(onProgress) {
    if (!loaded) {
      loaded = loadAll(onProgress).catch((error) => {
        loaded = null; // a later compile tries again
        throw error;
      });
    }
    return loaded;
  }

  async function loadAll(onProgress) {
    if (
      typeof WebAssembly !== "object" ||
      typeof Worker !== "function" ||
      typeof DecompressionStream !== "function"
    )
      throw new Error(
        "This browser cannot run the compiler: it needs WebAssembly, Workers and DecompressionStream.",
      );
    if (!index) {
      await addScript("toolchain.js");
      if (!globalThis.compilerToolchain)
        throw new Error("The compiler could not be loaded: assets/clang/toolchain.js is damaged.");
      index = globalThis.compilerToolchain;
    }
    const total = index.scripts.reduce((sum, { bytes }) => sum + bytes, 0);
    const have = new Set(pieces.map(([file, piece]) => `${file}.${piece}.js`));
    let done = index.scripts
      .filter(({ src }) => have.has(src))
      .reduce((sum, { bytes }) => sum + bytes, 0);
    onProgress({ loaded: done, total });
    startWorker();
    await Promise.all(
      index.scripts
        .filter(({ src }) => !have.has(src))
        .map(({ src, bytes }) =>
          addScript(src).then(() => {
            for (const piece of (globalThis.compilerPieces || []).splice(0)) {
              pieces.push(piece);
              if (worker) worker.postMessage({ piece });
            }
            done += bytes;
            onProgress({ loaded: done, total });
          }),
        ),
    );
  }

  // ---- The Worker ---------------------------------------------------------------

  let worker = null;
  let waiting = null; // {id, done(result)}: the compile the Worker is on
  let lastId = 0;

  function startWorker() {
    if (worker) return worker;
    const url = URL.createObjectURL(
      new Blob(["(" + compilerWorker.toString() + ")();"], { type: "text/javascript" }),
    );
    worker = new Worker(url);
    URL.revokeObjectURL(url);
    worker.onmessage = ({ data }) => {
      if (waiting && data.id === waiting.id) waiting.done(data);
    };
    worker.onerror = (event) => {
      event.preventDefault();
      const message = "The compiler failed: " + (event.message || "its Worker stopped");
      stopWorker();
      if (waiting) waiting.done({ ok: false, wasm: null, diagnostics: "", failure: message });
    };
    worker.postMessage({ index });
    for (const piece of pieces) worker.postMessage({ piece });
    return worker;
  }

  function stopWorker() {
    if (worker) worker.terminate();
    worker = null;
  }

  // The Worker's code, run from its own text: it must need nothing outside.
  function compilerWorker() {
    "use strict";
    let flags = null;
    const files = new Map(); // name → {encoding, bytes, count, pieces: [deferred]}

    const deferred = () => {
      let resolve, reject;
      const promise = new Promise((yes, no) => ((resolve = yes), (reject = no)));
      promise.catch(() => {});
      return { promise, resolve, reject };
    };
    const file = (name) => {
      if (!files.has(name)) files.set(name, { pieces: [] });
      return files.get(name);
    };
    const piece = (name, number) => {
      const { pieces } = file(name);
      return (pieces[number] ??= deferred()).promise;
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

    const fromBase64 = (data) => {
      if (typeof Uint8Array.fromBase64 === "function") return Uint8Array.fromBase64(data);
      const binary = atob(data);
      const bytes = new Uint8Array(binary.length);
      for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
      return bytes;
    };

    // Brotli pieces are decoded by a few Workers of this one's, at once,
    // each with the decoder (shipped gzipped, which the browser undoes).
    function decoderWorker() {
      let decoder = null;
      onmessage = ({ data }) => {
        if (data.script) {
          (0, eval)(data.script);
          decoder = self.brotliDecoder;
          decoder.initSync({ module: data.wasm });
          return;
        }
        try {
          const bytes = decoder.decompress(fromBase64(data.base64));
          postMessage({ job: data.job, bytes }, [bytes.buffer]);
        } catch (error) {
          postMessage({ job: data.job, error: String(error) });
        }
      };
    }
    const decoders = Promise.all([text("brotli-dec.js"), whole("brotli-dec.wasm")]).then(
      ([script, wasm]) => {
        const url = URL.createObjectURL(
          new Blob(
            [
              "const fromBase64 = ",
              fromBase64.toString(),
              ";\n(",
              decoderWorker.toString(),
              ")();",
            ],
            { type: "text/javascript" },
          ),
        );
        const count = Math.max(1, Math.min(4, (navigator.hardwareConcurrency || 2) - 1));
        const pool = Array.from({ length: count }, () => {
          const decoder = new Worker(url);
          decoder.postMessage({ script, wasm });
          decoder.onmessage = ({ data }) => {
            const job = jobs.get(data.job);
            jobs.delete(data.job);
            if (data.error) job.reject(new Error(data.error));
            else job.resolve(data.bytes);
            if (jobs.size === 0 && remaining === 0) pool.forEach((worker) => worker.terminate());
          };
          return decoder;
        });
        URL.revokeObjectURL(url);
        return pool;
      },
    );
    const jobs = new Map(); // job → the piece's deferred
    let lastJob = 0;
    let remaining = 0; // Brotli pieces not yet handed to a decoder

    async function decode(encoding, data, into) {
      if (encoding === "gzip") {
        const unzipped = new Blob([fromBase64(data)])
          .stream()
          .pipeThrough(new DecompressionStream("gzip"));
        into.resolve(new Uint8Array(await new Response(unzipped).arrayBuffer()));
        return;
      }
      const pool = await decoders;
      const job = ++lastJob;
      jobs.set(job, into);
      remaining--;
      pool[job % pool.length].postMessage({ job, base64: data });
    }

    function receive([name, number, data]) {
      const entry = file(name);
      piece(name, number);
      decode(entry.encoding, data, entry.pieces[number]).catch((error) =>
        entry.pieces[number].reject(error),
      );
    }

    // The package fetches its files from https://toolchain.invalid/NAME;
    // each is answered as a stream of its pieces, so that the compiler's
    // WebAssembly compiles while the rest still decodes.
    const clang = text("yowasp-clang.js").then((script) => {
      self.fetch = async (url) => {
        const name = new URL(url).pathname.slice(1);
        return new Response(stream(name), {
          headers: {
            "content-type": name.endsWith(".wasm")
              ? "application/wasm"
              : "application/octet-stream",
          },
        });
      };
      (0, eval)(script);
      // The package fetches and compiles its files on its first run; this
      // run of nothing starts that now.
      return self.yowaspClang.runLLVM(null, {}, { fetchProgress() {} }).then(() => {
        for (const name of [...files.keys()]) if (!name.endsWith(".pch")) files.delete(name); // it has its own copy
        return self.yowaspClang;
      });
    });
    let pchBytes = null;

    async function compile(source, pch) {
      const { runClang, Exit } = await clang;
      const tree = { "main.cpp": source };
      const args = ["clang++", ...flags.compile, ...flags.warnings, "-fcolor-diagnostics"];
      if (pch) {
        tree["iostream.pch"] = await (pchBytes ??= whole("iostream.pch"));
        tree[flags.pchHeader.name] = flags.pchHeader.text; // which the .pch names
        args.push("-include-pch", "iostream.pch");
      }
      args.push("main.cpp", "-o", "main.wasm", ...flags.link);
      let diagnostics = "";
      const decoder = new TextDecoder();
      const write = (bytes) => {
        if (bytes) diagnostics += decoder.decode(bytes, { stream: true });
      };
      try {
        const out = await runClang(args, tree, {
          stdout: write,
          stderr: write,
          decodeASCII: false,
          fetchProgress() {},
        });
        return { ok: true, wasm: Uint8Array.from(out["main.wasm"]), diagnostics };
      } catch (error) {
        if (error instanceof Exit) return { ok: false, wasm: null, diagnostics };
        return { ok: false, wasm: null, diagnostics, failure: "The compiler failed: " + error };
      }
    }

    onmessage = async ({ data }) => {
      if (data.index) {
        flags = data.index.flags;
        for (const { name, encoding, bytes, pieces } of data.index.files) {
          Object.assign(file(name), { encoding, bytes, count: pieces });
          if (encoding === "br") remaining += pieces;
        }
      } else if (data.piece) {
        receive(data.piece);
      } else if (data.compile) {
        // One compile at a time, in the order asked.
        const run = compiling
          .then(() => compile(data.source, data.pch))
          .catch((error) => ({
            ok: false,
            wasm: null,
            diagnostics: "",
            failure: "The compiler could not start: " + error,
          }));
        compiling = run;
        const result = await run;
        postMessage({ id: data.compile, ...result }, result.wasm ? [result.wasm.buffer] : []);
      }
    };
    let compiling = Promise.resolve();
  }

  // ---- What clang said ------------------------------------------------------------

  // Whether the code's first line, after blank lines and comments, is
  // `#include <iostream>`: then the precompiled header, put before it,
  // changes nothing.
  function beginsWithIostream(source) {
    let rest = source;
    for (;;) {
      rest = rest.replace(/^\s+/, "");
      if (rest.startsWith("//")) {
        const end = rest.indexOf("\n");
        // A line comment that ends in a backslash goes on to the next line.
        if (/\\\r?$/.test(end < 0 ? rest : rest.slice(0, end))) return false;
        rest = end < 0 ? "" : rest.slice(end + 1);
      } else if (rest.startsWith("/*")) {
        const end = rest.indexOf("*/", 2);
        if (end < 0) return false;
        rest = rest.slice(end + 2);
      } else {
        return /^#include <iostream>(?=[ \t]*(\r?\n|$|\/\/|\/\*))/.test(rest);
      }
    }
  }

  // Each diagnostic, from clang's text with its colours taken out: FILE:
  // LINE:COLUMN: SEVERITY: MESSAGE, or wasm-ld's or the driver's, which
  // name no place in the code.
  function parseDiagnostics(text) {
    const errors = [];
    for (const line of text.replace(/\x1b\[[0-9;]*m/g, "").split("\n")) {
      let match = /^(.*?):(\d+):(\d+): (fatal error|error|warning|note): (.*)$/.exec(line);
      if (match) {
        const inMain = match[1] === "main.cpp";
        errors.push({
          line: inMain ? Number(match[2]) : null,
          column: inMain ? Number(match[3]) : null,
          message: inMain ? match[5] : `${match[1]}:${match[2]}:${match[3]}: ${match[5]}`,
          severity: match[4] === "fatal error" ? "error" : match[4],
        });
      } else if (
        (match = /^(?:(?:wasm-ld|clang\+\+|clang): )?(fatal error|error|warning): (.*)$/.exec(line))
      ) {
        errors.push({
          line: null,
          column: null,
          message: match[2],
          severity: match[1] === "fatal error" ? "error" : match[1],
        });
      }
    }
    return errors;
  }

  globalThis.compileProgram = compileProgram;
})();
