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
// The steps, in order (build() below): read the programs, read their
// guides, draw the charts, make the traced builds, write the pages, copy
// the assets, pack the compiler, bundle the editor, write the licences.
// The work is shared out: guides.mjs renders the Markdown, charts.mjs draws
// the flowcharts, home.mjs picks what the home and reading pages hold,
// pages.mjs writes the pages' HTML, trace.mjs builds the traced programs
// that the pages step through, editor.mjs bundles the code editor and
// compiler.mjs packs the in-page compiler.

import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";
import { bundlePages } from "./bundle.mjs";
import { chartSources, drawCharts } from "./charts.mjs";
import { buildCompiler } from "./compiler.mjs";
import { buildEditor } from "./editor.mjs";
import { BuildError, fail, readFile } from "./errors.mjs";
import { markdownRenderer, splitGuide } from "./guides.mjs";
import { homeTokens, readingTokens } from "./home.mjs";
import { licenceSections } from "./licences.mjs";
import { indexPage, licencesPage, programPage, readingPage } from "./pages.mjs";
import { buildStyles } from "./styles.mjs";
import { buildTrace } from "./trace.mjs";

const siteDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const repoDir = path.dirname(siteDir);
const modulesDir = path.join(siteDir, "node_modules");
const pageDir = path.join(siteDir, "page");

// The start of a data script's one statement, which puts its value in the
// page's one global: site.files.NAME = (docs/design.md).
const deposit = (name) => `((globalThis.site ||= {}).files ||= {}).${name} = `;

// The programs, one name a line of programsFile.
function readPrograms(programsFile) {
  const programs = readFile(programsFile, "the list of programs")
    .split("\n")
    .map((line) => line.trim())
    .filter(Boolean);
  if (programs.length === 0) fail(`${programsFile} names no program`);
  return programs;
}

// The Markdown of the site, parsed: the top README's reading sections, each
// program's guide with its code and WebAssembly build, and the home page.
// Each page has its own env, in which the renderer keeps its anchors; the
// guides' links into the README are checked against the README's anchors.
function readGuides(programs, wasmDir) {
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
    const wasm = readFile(path.join(wasmDir, `${name}.wasm`), "the WebAssembly build", null);
    env.wasm = wasm; // the sessions' typed lines are found by running it
    return {
      name,
      index,
      programs,
      env,
      tokens,
      guide: splitGuide(tokens, name),
      source,
      wasmDir,
      wasm,
      md,
    };
  });
  const homeEnv = pageEnv("site/home.md");
  const home = homeTokens(
    md.parse(readFile(path.join(siteDir, "home.md"), "the home page"), homeEnv),
    pages,
    "site/home.md",
  );
  return { md, pages, home: { tokens: home, env: homeEnv }, reading: { ...reading, readmeEnv } };
}

// Every guide's flowchart drawn, by its Mermaid source.
async function drawGuideCharts(pages) {
  const sources = new Map();
  for (const page of pages) {
    for (const source of chartSources(page.tokens)) sources.set(source, page.name);
  }
  return drawCharts(sources);
}

// Each program's traced build, for stepping: the text of PROGRAM.trace.js,
// the script that the page loads when stepping is first asked for, with the
// rows linked to the guide's (first) chart, by program.
function tracedBuilds(pages, charts) {
  const traces = new Map();
  for (const page of pages) {
    const [chart] = chartSources(page.tokens);
    const script = buildTrace({
      name: page.name,
      sourceFile: path.join(repoDir, page.name, "main.cpp"),
      chart,
      svg: charts.get(chart),
    });
    traces.set(page.name, script);
  }
  return traces;
}

// Removes what an earlier build wrote into out, and only that.
function clearOutput(out) {
  fs.mkdirSync(out, { recursive: true });
  fs.rmSync(path.join(out, "assets"), { recursive: true, force: true });
  for (const file of fs.readdirSync(out)) {
    if (/\.(html|wasm|wasm\.js|trace\.js)$/.test(file)) fs.rmSync(path.join(out, file));
  }
}

// The pages: home, reading, and each program's with its WebAssembly build
// (PROGRAM.wasm.js) and its traced build (PROGRAM.trace.js).
function writePages(out, { md, pages, home, reading }, charts, traces) {
  fs.writeFileSync(
    path.join(out, "index.html"),
    indexPage({ tokens: home.tokens, md, env: home.env }),
  );
  fs.writeFileSync(
    path.join(out, "reading.html"),
    readingPage({ tokens: reading.tokens, md, env: reading.readmeEnv }),
  );
  for (const page of pages) {
    page.env.charts = charts;
    fs.writeFileSync(path.join(out, `${page.name}.html`), programPage(page));
    fs.writeFileSync(
      path.join(out, `${page.name}.wasm.js`),
      `${deposit("wasm")}"${page.wasm.toString("base64")}";\n`,
    );
    fs.writeFileSync(path.join(out, `${page.name}.trace.js`), traces.get(page.name));
  }
}

// The pages' scripts and style (site/page/, but for the editor's entry,
// which editor.mjs bundles), and the terminal, xterm.js, into assets/.
// Returns esbuild's metafile of the bundles.
async function copyAssets(assets) {
  fs.mkdirSync(assets);
  fs.copyFileSync(
    path.join(modulesDir, "@xterm/xterm/css/xterm.css"),
    path.join(assets, "xterm.css"),
  );
  // The page's style files, one a part, joined in a fixed order (styles.mjs);
  // its scripts, site/page/'s ES modules (xterm.js among them), bundled into
  // classic scripts (bundle.mjs).
  fs.writeFileSync(path.join(assets, "site.css"), buildStyles(pageDir));
  const { metafile } = await bundlePages(assets);
  return metafile;
}

// The licences, in one page linked from every page's foot: of everything
// that the bundles (by esbuild's metafiles) and the packed compiler hold,
// and of the libraries in the programs (licences.mjs).
function writeLicences(out, metafiles) {
  fs.writeFileSync(
    path.join(out, "licenses.html"),
    licencesPage(licenceSections({ metafiles, outDir: out })),
  );
}

async function build({ programsFile, wasmDir, out }) {
  const programs = readPrograms(programsFile);
  const site = readGuides(programs, wasmDir);
  const charts = await drawGuideCharts(site.pages);
  const traces = tracedBuilds(site.pages, charts);
  clearOutput(out);
  writePages(out, site, charts, traces);
  const assets = path.join(out, "assets");
  const pagesMetafile = await copyAssets(assets);
  // The compiler that builds an edited program in the page: Clang and LLD
  // for WebAssembly, packed into classic scripts under assets/clang/ that a
  // page loads only when the reader first runs an edit.
  await buildCompiler(out);
  // The code editor, CodeMirror, bundled into one script that a page loads
  // only when the reader first asks to edit its code.
  const editorMetafile = await buildEditor(assets);
  writeLicences(out, [pagesMetafile, editorMetafile]);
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
