// The compiler that runs in the page (page/editor/compile.js, bundled into
// assets/compile.js, with the toolchain that compiler.mjs packs): in headless Chromium, from disk and from a web
// server, it compiles a program's main.cpp into a module that runs as the
// native build does, and its errors name their line in the code.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import esbuild from "esbuild";
import { bundlePages } from "../build/bundle.mjs";
import { buildCompiler } from "../build/compiler.mjs";
import { stripColours } from "../page/core/diagnostics.js";
import { launchBrowser, launchBrowserWithProfile, openSitePage, serveSite } from "./browser.mjs";
import { nativeTable, programs, root, runNative } from "./programs.mjs";

const timesTable = readFileSync(path.join(root, "times_table/main.cpp"), "utf8");

// A page with nothing but the compiler's glue (assets/compile.js, as the site
// has it) and, for the test, the page's runProgram as a global, beside the
// toolchain.
const dir = mkdtempSync(path.join(tmpdir(), "compile-"));
let server;
let browser;
let fromDisk; // the page opened from disk, which the tests share, once opened
const diskPage = () => {
  fromDisk ??= openSitePage(browser, "index.html", { dir });
  return fromDisk;
};
before(async () => {
  await buildCompiler(dir);
  await bundlePages(path.join(dir, "assets"));
  await esbuild.build({
    stdin: {
      contents: 'import { runProgram } from "./core/run.js"; globalThis.runProgram = runProgram;',
      resolveDir: path.join(root, "site/page"),
    },
    bundle: true,
    format: "iife",
    outfile: path.join(dir, "assets/run.js"),
    logLevel: "silent",
  });
  writeFileSync(
    path.join(dir, "index.html"),
    '<!doctype html>\n<html lang="en"><head><meta charset="utf-8">' +
      '<title>Compile</title><script src="assets/run.js"></script><script src="assets/compile.js"></script>' +
      "</head><body></body></html>\n",
  );
  browser = await launchBrowser();
  server = await serveSite(dir);
});
after(async () => {
  await (await fromDisk)?.close();
  await browser?.close();
  server?.close();
  rmSync(dir, { recursive: true, force: true });
});

// Compiles source in the page, and runs the module on input if it compiled:
// the result, its run ({state, status, output} with output in base64), the
// progress reported, and how long the compile took from the call.
const compileAndRun = (opened, source, input = "") =>
  opened.page.evaluate(
    async ({ source, input }) => {
      const progress = [];
      const started = performance.now();
      const result = await globalThis.site.lazy.compiler.compileProgram(source, {
        onProgress: (event) => progress.push(event),
      });
      const ms = performance.now() - started;
      let run = null;
      if (result.ok) {
        const ran = runProgram(new WebAssembly.Module(result.wasm), [
          new TextEncoder().encode(input),
          new Uint8Array(),
        ]);
        run = {
          state: ran.state,
          status: ran.status,
          output: btoa(String.fromCharCode(...ran.output)),
        };
      }
      return { ...result, wasm: null, run, progress, ms };
    },
    { source, input },
  );

async function compilesTimesTable(t, opened) {
  const native = runNative("times_table", "7\n");
  const first = await compileAndRun(opened, timesTable, "7\n");
  assert.equal(first.ok, true, first.diagnostics);
  assert.deepEqual(first.errors, []);
  assert.deepEqual(first.run, {
    state: "exited",
    status: native.status,
    output: native.output.toString("base64"),
  });
  // The toolchain's bytes, as they loaded, its set-up, and then the compile
  // and the link.
  const loads = first.progress.slice(0, -3);
  assert.ok(
    loads.length > 2 && loads.every((event, i) => i === 0 || event.loaded >= loads[i - 1].loaded),
  );
  assert.equal(loads.at(-1).loaded, loads.at(-1).total);
  assert.deepEqual(first.progress.slice(-3), [
    { phase: "setup" },
    { phase: "compiling" },
    { phase: "linking" },
  ]);
  // A later compile loads nothing again.
  const later = await compileAndRun(opened, timesTable, "7\n");
  assert.deepEqual(later.run, first.run);
  assert.deepEqual(later.progress, [{ phase: "compiling" }, { phase: "linking" }]);
  t.diagnostic(`first compile ${Math.round(first.ms)} ms, a later one ${Math.round(later.ms)} ms`);
  assert.deepEqual(opened.errors, []);
  assert.deepEqual(opened.outside, []);
}

test("from disk, times_table compiles and runs as the native build does", async (t) => {
  await compilesTimesTable(t, await diskPage());
});

test("from a web server, times_table compiles and runs as the native build does", async (t) => {
  const opened = await openSitePage(browser, "index.html", { base: server.base });
  try {
    await compilesTimesTable(t, opened);
  } finally {
    await opened.close();
  }
});

// The toolchain's index (toolchain.js): its files, each with its pieces' hashes.
const toolchainIndex = () => {
  const text = readFileSync(path.join(dir, "assets/clang/toolchain.js"), "utf8");
  return JSON.parse(text.slice(text.indexOf(".toolchain = ") + 13).replace(/;\s*$/, ""));
};

// The pieces that the browser keeps for the compiler (its IndexedDB store,
// by hash), read or changed in page: change, if given, is [key, bytes or
// null to delete] pairs, done before the keys are read.
const keptPieces = (page, change = []) =>
  page.evaluate(
    (change) =>
      new Promise((resolve, reject) => {
        const request = indexedDB.open("compiler-pieces", 1);
        request.onupgradeneeded = () => request.result.createObjectStore("pieces");
        request.onerror = () => reject(request.error);
        request.onsuccess = () => {
          const db = request.result;
          const store = db.transaction("pieces", "readwrite").objectStore("pieces");
          for (const [key, bytes] of change)
            if (bytes) store.put(new Blob([new Uint8Array(bytes)]), key);
            else store.delete(key);
          const keys = store.getAllKeys();
          keys.onsuccess = () => {
            db.close();
            resolve(keys.result.sort());
          };
        };
      }),
    change,
  );

// Waits until the kept pieces are hashes, and no others.
async function keptAre(page, hashes, what) {
  const want = [...hashes].sort();
  const until = Date.now() + 30000;
  let kept = await keptPieces(page);
  while (JSON.stringify(kept) !== JSON.stringify(want) && Date.now() < until) {
    await new Promise((resolve) => setTimeout(resolve, 200));
    kept = await keptPieces(page);
  }
  assert.deepEqual(kept, want, what);
}

test("a page opened again takes the compiler's pieces that the browser kept, from disk and from a web server", async () => {
  const index = toolchainIndex();
  const eager = index.files.filter((file) => !file.lazy);
  const hashes = eager.flatMap((file) => file.hashes);
  const hashOf = (name, piece) => index.files.find((file) => file.name === name).hashes[piece];
  const native = runNative("times_table", "7\n").output.toString("base64");
  // One start of the browser on the kept profile: the page compiles and
  // runs times_table, and gives the compiler's scripts that it loaded.
  const start = async (profile, options, body = async () => {}) => {
    const kept = await launchBrowserWithProfile(profile);
    try {
      const opened = await openSitePage(kept, "index.html", options);
      await body(opened.page);
      const { ok, diagnostics, run } = await compileAndRun(opened, timesTable, "7\n");
      assert.ok(ok, diagnostics);
      assert.equal(run.output, native);
      assert.deepEqual(opened.errors, []);
      await keptAre(opened.page, hashes, "every piece the page used, kept, and no other");
      return opened.requests
        .filter((url) => url.includes("/assets/clang/"))
        .map((url) => url.slice(url.lastIndexOf("/") + 1))
        .sort();
    } finally {
      await kept.close();
    }
  };
  for (const options of [{ dir }, { base: server.base }]) {
    const where = options.dir ? "from disk" : "from a web server";
    const profile = mkdtempSync(path.join(tmpdir(), "profile-"));
    try {
      const scripts = eager.flatMap(({ name, pieces }) =>
        Array.from({ length: pieces }, (_, piece) => `${name}.${piece}.js`),
      );
      assert.deepEqual(
        await start(profile, options),
        ["toolchain.js", ...scripts].sort(),
        `${where}: the first page loads every piece`,
      );
      assert.deepEqual(
        await start(profile, options),
        ["toolchain.js"],
        `${where}: a page opened again loads only the index`,
      );
      // A piece gone from the store, one cut short, and one of an earlier
      // build: the first two load from their scripts and are kept again,
      // and the third is dropped.
      const damage = (page) =>
        keptPieces(page, [
          [hashOf("llvm.core.wasm", 3), null],
          [hashOf("llvm-resources.tar", 0), [1, 2, 3]],
          ["0".repeat(64), [4, 5, 6]],
        ]);
      assert.deepEqual(
        await start(profile, options, damage),
        ["llvm-resources.tar.0.js", "llvm.core.wasm.3.js", "toolchain.js"],
        `${where}: only the pieces not kept whole are loaded`,
      );
    } finally {
      rmSync(profile, { recursive: true, force: true });
    }
  }
});

test("a missing semicolon is an error at its line and column, with clang's caret", async () => {
  const broken = timesTable.replace("std::cin >> num;", "std::cin >> num");
  const line = broken.split("\n").findIndex((text) => text.includes("std::cin >> num")) + 1;
  const result = await compileAndRun(await diskPage(), broken);
  assert.equal(result.ok, false);
  const [error] = result.errors.filter(({ severity }) => severity === "error");
  assert.equal(error.line, line);
  assert.equal(error.column, "    std::cin >> num".length + 1);
  assert.match(error.message, /expected ';'/);
  assert.notEqual(stripColours(result.diagnostics), result.diagnostics); // in colour
  assert.match(
    stripColours(result.diagnostics),
    /^main\.cpp:\d+:\d+: error: .*\n.*std::cin >> num\n.*\^/m,
  );
});

// Code that uses std::cout before any #include <iostream> fails as it would
// natively.
test("code that forgot #include <iostream> before using it fails", async () => {
  const cases = [
    { name: "no include at all", source: 'int main() { std::cout << "hi\\n"; }\n', line: 1 },
    {
      name: "a declaration before the include",
      source: "std::ostream &out();\n#include <iostream>\nint main() { return 0; }\n",
      line: 1,
    },
    {
      name: "the include commented out",
      source: '/*\n#include <iostream>\n*/\nint main() {\n    std::cout << "hi\\n";\n}\n',
      line: 5,
    },
  ];
  for (const { name, source, line } of cases) {
    const result = await compileAndRun(await diskPage(), source);
    assert.equal(result.ok, false, name);
    assert.ok(
      result.errors.some((error) => error.severity === "error" && error.line === line),
      `${name}: ${JSON.stringify(result.errors)}`,
    );
  }
});

// The standard headers come as modules: in any order and any set, they
// compile, and a name that the included headers do not declare stays
// unknown, as with g++ and libstdc++ (libc++'s headers include only what
// they need, _LIBCPP_REMOVE_TRANSITIVE_INCLUDES): each case is held against
// g++, whose compile fails too where the page's does.
const includeCases = [
  // Included in several orders: all of them compile.
  ...[
    ["string", "iostream", "vector", "cmath", "iomanip", "algorithm"],
    ["iostream", "iomanip", "cmath", "string", "algorithm", "vector"],
    ["vector", "algorithm", "cmath", "string", "iomanip", "iostream"],
  ].map((headers) => ({
    headers: [...headers, "limits", "cstdlib", "ctime", "chrono", "random", "sstream", "map"],
    code:
      'std::vector<std::string> v{"b", "a"}; std::sort(v.begin(), v.end());\n' +
      "std::map<int, int> m{{1, 2}}; std::ostringstream out; out << m[1];\n" +
      "std::cout << std::setw(4) << std::sqrt(2.0) << v[0] << out.str() << std::rand() % 1\n" +
      "  << std::numeric_limits<int>::max() % 1 << (std::time(nullptr) > 0) << '\\n';",
    ok: true,
  })),
  { headers: ["iostream"], code: "std::string s;", ok: true },
  { headers: ["iostream"], code: "std::cout << std::max(1, 2);", ok: true },
  { headers: ["iostream"], code: "std::vector<int> v;", ok: false },
  {
    headers: ["iostream", "vector"],
    code: "std::vector<int> v{2, 1}; std::sort(v.begin(), v.end());",
    ok: false,
  },
  { headers: ["vector"], code: "std::vector<int> v; std::find(v.begin(), v.end(), 1);", ok: false },
  { headers: ["iostream"], code: "std::sqrt(2.0);", ok: false },
  { headers: ["iostream"], code: "std::cout << std::setprecision(2);", ok: false },
  { headers: ["map"], code: "std::vector<int> v;", ok: false },
  { headers: ["iostream"], code: "std::map<int, int> m;", ok: false },
  { headers: ["vector", "string"], code: "std::map<int, int> m;", ok: false },
  { headers: ["string"], code: "std::cout << 1;", ok: false },
  { headers: ["vector"], code: "std::cout << 1;", ok: false },
  { headers: ["cmath", "iostream"], code: "std::cout << std::setw(3);", ok: false },
  { headers: ["iostream"], code: "int a[2]{}; std::accumulate(a, a + 2, 0);", ok: false },
  { headers: ["algorithm"], code: "std::vector<int> v;", ok: false },
];

test("standard headers compile in any order, and what was not included stays unknown", async () => {
  const opened = await diskPage();
  for (const { headers, code, ok } of includeCases) {
    const source = `${headers.map((name) => `#include <${name}>\n`).join("")}int main() {\n${code}\n}\n`;
    const result = await compileAndRun(opened, source);
    const what = `${headers.join(", ")}: ${code}\n${stripColours(result.diagnostics)}`;
    assert.equal(result.ok, ok, what);
    const native = spawnSync("g++", ["-std=c++20", "-fsyntax-only", "-w", "-x", "c++", "-"], {
      input: source,
      encoding: "utf8",
    });
    assert.equal(native.status === 0, ok, `g++: ${what}\n${native.stderr}`);
    if (!ok)
      assert.ok(
        result.errors.some((error) => error.severity === "error" && error.line > headers.length),
        what,
      );
  }
});

// Recursion deeper than the compiler's JavaScript stack would take is
// stopped by clang itself, with its own words.
test("a deep template recursion gets clang's message, not a stack overflow", async () => {
  const source =
    "template <int N> struct Count { static constexpr int value = Count<N - 1>::value + 1; };\n" +
    "template <> struct Count<0> { static constexpr int value = 0; };\n" +
    "int main() { return Count<5000>::value; }\n";
  const result = await compileAndRun(await diskPage(), source);
  assert.equal(result.ok, false);
  assert.match(
    stripColours(result.diagnostics),
    /error: recursive template instantiation exceeded maximum depth/,
  );
  assert.doesNotMatch(result.diagnostics, /RangeError|call stack/);
});

// Every program, unchanged, compiled in the page: on the native test table
// it writes what the native build writes, byte for byte, with the same
// exit status, but where the in-page compiler's libc++ reads odd reals
// differently from libstdc++: the inputs below, with what each writes (the
// six of the native test table where the site's own build, also libc++ 22,
// differs: site.native).
const prompt = "Enter salary:\n";
const none = (net) => `${prompt}No Tax payable\nNet salary= ${net}\n`;
const inPageDifferences = new Map([
  ["12abc\n", none("0")],
  ["1e+5x\n", none("0")],
  ["0x10\n", none("16")],
  ["0x1p3\n", none("8")],
  ["1e39\n", `${prompt}Tax payable: 4% of the salary=inf\nNet salary= -nan\n`],
  ["-1e39\n", none("-inf")],
]);

test("the twelve programs compiled in the page write what the native build writes, on the native test table", async () => {
  const opened = await diskPage();
  const differences = [];
  for (const program of programs) {
    const source = readFileSync(path.join(root, program, "main.cpp"), "utf8");
    const inputs = nativeTable(program);
    const runs = await opened.page.evaluate(
      async ({ source, inputs }) => {
        const result = await globalThis.site.lazy.compiler.compileProgram(source);
        if (!result.ok) return { diagnostics: result.diagnostics };
        const module = new WebAssembly.Module(result.wasm);
        return {
          warnings: result.errors.length,
          runs: inputs.map((input) => {
            const ran = runProgram(module, [new TextEncoder().encode(input), new Uint8Array()]);
            return {
              state: ran.state,
              status: ran.status,
              output: String.fromCharCode(...ran.output),
            };
          }),
        };
      },
      { source, inputs },
    );
    assert.ok(runs.runs, `${program} does not compile in the page:\n${runs.diagnostics}`);
    assert.equal(runs.warnings, 0, `${program}: the compiler warns`);
    inputs.forEach((input, i) => {
      const native = runNative(program, input);
      const what = `${program} with input ${JSON.stringify(input)}`;
      assert.equal(runs.runs[i].state, "exited", what);
      assert.equal(runs.runs[i].status, native.status, what);
      if (runs.runs[i].output !== native.output.toString("latin1")) {
        differences.push([`${program} ${JSON.stringify(input)}`, runs.runs[i].output]);
      }
    });
  }
  const expected = [...inPageDifferences].map(([input, output]) => [
    `salary_tax ${JSON.stringify(input)}`,
    output,
  ]);
  assert.deepEqual(differences, expected);
});
