// Builds the static site: a home page for learners made from site/home.md
// and the guides, a reading page made from the top README's sections on how
// the programs read and write, and one page per program made from its guide
// (PROGRAM/README.md) and its main.cpp, with a terminal in which the
// program's WebAssembly build runs. The site holds only files that its pages
// load or link: the WebAssembly builds go in as PROGRAM.wasm.js, not as
// .wasm files.
//
//   node site/build/build.mjs --programs-file FILE --wasm-dir DIR --out OUTDIR
//
// FILE lists the programs, one name a line, in the README's order; DIR holds
// PROGRAM.wasm for each. Everything is drawn and highlighted here, at build
// time: the pages load no Mermaid and no highlighter, only the terminal.
// The pages use classic scripts and no fetch, so that they work opened from
// disk (file://) as well as from any static web server.
//
// The work is shared out: guides.mjs renders the Markdown, charts.mjs draws
// the flowcharts, home.mjs picks what the home and reading pages hold,
// pages.mjs writes the pages' HTML, and trace.mjs builds the traced programs
// that the pages step through.

import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";
import { chartSources, drawCharts } from "./charts.mjs";
import { buildCompiler } from "./compiler.mjs";
import { buildEditor } from "./editor.mjs";
import { BuildError, fail, readFile } from "./errors.mjs";
import { markdownRenderer, splitGuide } from "./guides.mjs";
import { homeTokens, readingTokens } from "./home.mjs";
import { indexPage, licencesPage, programPage, readingPage } from "./pages.mjs";
import { buildStyles } from "./styles.mjs";

const siteDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const repoDir = path.dirname(siteDir);
const modulesDir = path.join(siteDir, "node_modules");

// Removes what an earlier build wrote into out, and only that.
function clearOutput(out) {
  fs.mkdirSync(out, { recursive: true });
  fs.rmSync(path.join(out, "assets"), { recursive: true, force: true });
  for (const file of fs.readdirSync(out)) {
    if (/\.(html|wasm|wasm\.js|trace\.js)$/.test(file)) fs.rmSync(path.join(out, file));
  }
}

// ---- Stepping: each program's traced build, PROGRAM.trace.js -------------
// trace.mjs's buildTrace makes, for one program, what the page loads when
// stepping is first asked for: the traced module and its table, written
// here as the classic script PROGRAM.trace.js, which sets
// globalThis.programTrace = { wasm: "<base64>", table } (or the script's
// text itself, if buildTrace returns a string). Until trace.mjs has
// buildTrace, the site is built without these files, and a page asked to
// step says that a file is missing.
async function traceBuilder() {
  if (!fs.existsSync(path.join(siteDir, "build", "trace.mjs"))) return null;
  const { buildTrace } = await import("./trace.mjs");
  return typeof buildTrace === "function" ? buildTrace : null;
}

// chart is the guide's Mermaid source, svg the chart drawn from it.
async function writeTrace(buildTrace, page, chart, svg, out) {
  const built = await buildTrace({
    name: page.name,
    sourceFile: path.join(repoDir, page.name, "main.cpp"),
    chart,
    svg,
  });
  const script =
    typeof built === "string"
      ? built
      : `globalThis.programTrace = ${JSON.stringify({ wasm: Buffer.from(built.wasm).toString("base64"), table: built.table })};\n`;
  fs.writeFileSync(path.join(out, `${page.name}.trace.js`), script);
}
// ---------------------------------------------------------------------------

async function build({ programsFile, wasmDir, out }) {
  const programs = readFile(programsFile, "the list of programs")
    .split("\n")
    .map((line) => line.trim())
    .filter(Boolean);
  if (programs.length === 0) fail(`${programsFile} names no program`);

  const md = markdownRenderer();
  let readmeAnchors = new Set();
  const pageEnv = (file) => ({ file, programs, slugs: new Map(), charts: null, readmeAnchors });
  const readmeEnv = pageEnv("README.md");
  const reading = readingTokens(
    md.parse(readFile(path.join(repoDir, "README.md"), "the top README"), readmeEnv),
  );
  readmeAnchors = reading.anchors;
  const pages = programs.map((name, index) => {
    const file = `${name}/README.md`;
    const env = pageEnv(file);
    const tokens = md.parse(readFile(path.join(repoDir, file), "the guide"), env);
    const source = readFile(path.join(repoDir, name, "main.cpp"), "the program");
    env.reads = source.includes("std::cin");
    return {
      name,
      index,
      programs,
      env,
      tokens,
      guide: splitGuide(tokens, name),
      source,
      wasmDir,
      wasm: readFile(path.join(wasmDir, `${name}.wasm`), "the WebAssembly build", null),
      md,
    };
  });

  const homeFile = path.join(siteDir, "home.md");
  const homeEnv = pageEnv("site/home.md");
  const home = homeTokens(
    md.parse(readFile(homeFile, "the home page"), homeEnv),
    pages,
    "site/home.md",
  );

  const sources = new Map();
  for (const page of pages) {
    for (const source of chartSources(page.tokens)) sources.set(source, page.name);
  }
  const charts = await drawCharts(sources);
  const buildTrace = await traceBuilder();

  clearOutput(out);
  const assets = path.join(out, "assets");
  fs.mkdirSync(assets);
  fs.copyFileSync(
    path.join(modulesDir, "@xterm/xterm/lib/xterm.js"),
    path.join(assets, "xterm.js"),
  );
  fs.copyFileSync(
    path.join(modulesDir, "@xterm/xterm/css/xterm.css"),
    path.join(assets, "xterm.css"),
  );
  for (const file of fs.readdirSync(path.join(siteDir, "page")).sort()) {
    if (!file.endsWith(".js")) continue; // the styles are joined into site.css, below
    fs.copyFileSync(path.join(siteDir, "page", file), path.join(assets, file));
  }
  // The page's style files, one a part, joined in a fixed order (styles.mjs).
  fs.writeFileSync(path.join(assets, "site.css"), buildStyles(path.join(siteDir, "page")));
  // The code editor, CodeMirror, bundled into one script that a page loads
  // only when the reader first asks to edit its code (editor.mjs).
  await buildEditor(assets);
  // The compiler that builds an edited program in the page: Clang and LLD
  // for WebAssembly, packed into classic scripts under assets/clang/ that a
  // page loads only when the reader first runs an edit (compiler.mjs).
  await buildCompiler(out);

  // The licences of what the pages run, linked from every page's foot.
  const licences = ["llvm.txt", "wasi-libc.txt", "yowasp-clang.txt", "Apache-2.0.txt"].map(
    (file) => ({
      file: file.replace(/\.txt$/, ""),
      text: readFile(path.join(siteDir, "licenses", file), "a licence"),
    }),
  );
  fs.writeFileSync(path.join(out, "licenses.html"), licencesPage(licences));

  fs.writeFileSync(path.join(out, "index.html"), indexPage({ tokens: home, md, env: homeEnv }));
  fs.writeFileSync(
    path.join(out, "reading.html"),
    readingPage({ tokens: reading.tokens, md, env: readmeEnv }),
  );
  for (const page of pages) {
    page.env.charts = charts;
    fs.writeFileSync(path.join(out, `${page.name}.html`), programPage(page));
    fs.writeFileSync(
      path.join(out, `${page.name}.wasm.js`),
      `globalThis.programWasm = "${page.wasm.toString("base64")}";\n`,
    );
    if (buildTrace) {
      const [source] = chartSources(page.tokens);
      await writeTrace(buildTrace, page, source, charts.get(source), out);
    }
  }
}

try {
  const { values } = parseArgs({
    options: {
      "programs-file": { type: "string" },
      "wasm-dir": { type: "string" },
      out: { type: "string" },
    },
  });
  const missing = ["programs-file", "wasm-dir", "out"].filter((option) => !values[option]);
  if (missing.length) fail(`missing ${missing.map((o) => `--${o}`).join(", ")}`);
  await build({
    programsFile: values["programs-file"],
    wasmDir: values["wasm-dir"],
    out: values.out,
  });
} catch (error) {
  const message = error instanceof BuildError || error.code ? error.message : error.stack;
  console.error(`site/build/build.mjs: ${message}`);
  console.error(
    "usage: node site/build/build.mjs --programs-file FILE --wasm-dir DIR --out OUTDIR",
  );
  process.exit(1);
}
