// The licences page names every npm package that ships in the site, with
// its version: each package of which esbuild bundles a file into the pages'
// scripts (the bundles made afresh, their metafiles' inputs mapped to
// package-lock.json's packages), and each that the in-page compiler is
// packed from (assets/clang/toolchain.js's index). Every file in assets/ is
// one that this check knows how to read: a new bundle must be added here.
// The Debian texts committed in site/licenses/ are the installed packages'
// own, where the packages are installed.
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";
import { bundlePages, entries } from "../build/bundle.mjs";
import { buildEditor, editorScript } from "../build/editor.mjs";
import { root, siteDir } from "./programs.mjs";

const site = path.join(root, "site");
const lock = JSON.parse(readFileSync(path.join(site, "package-lock.json"), "utf8")).packages;
const page = readFileSync(path.join(siteDir, "licenses.html"), "utf8");

// The page's headings of components, as text: "NAME VERSION…".
const headings = [...page.matchAll(/<h3 id="[^"]+">(.*?)<\/h3>/g)].map(([, html]) =>
  html
    .replace(/<[^>]+>/g, "")
    .replace(/&amp;/g, "&")
    .replace(/&#39;/g, "'"),
);
const named = (name, version) =>
  headings.some(
    (heading) => heading === `${name} ${version}` || heading.startsWith(`${name} ${version} `),
  );

// The lockfile's package that holds a file: the longest node_modules/… key
// that the file's path begins with.
function lockedPackage(file) {
  const parts = file.split("/");
  for (let end = parts.length - 1; end > 0; end--) {
    const key = parts.slice(parts.indexOf("node_modules"), end).join("/");
    if (lock[key]?.version) return { name: key.replace(/.*node_modules\//, ""), ...lock[key] };
  }
  assert.fail(`${file}: in no package of package-lock.json`);
}

test("every npm package that a bundle holds is named with its version", async () => {
  const dir = mkdtempSync(path.join(os.tmpdir(), "bundles-"));
  try {
    // The bundles, made as the site's build makes them.
    const { metafile } = await bundlePages(dir);
    const editor = await buildEditor(dir);
    const inputs = [...Object.keys(metafile.inputs), ...Object.keys(editor.inputs)]
      .map((file) => file.replace(/^[\w-]+:/, ""))
      .map((file) => path.relative(site, path.resolve(site, file)).split(path.sep).join("/"))
      .filter((file) => file.startsWith("node_modules/"));
    const packages = new Map(inputs.map(lockedPackage).map((p) => [`${p.name}@${p.version}`, p]));
    // xterm.js and CodeMirror at the least, or the inputs were misread.
    assert.ok([...packages.keys()].some((key) => key.startsWith("@xterm/xterm@")));
    assert.ok([...packages.keys()].some((key) => key.startsWith("@codemirror/view@")));
    const missing = [...packages.keys()].filter((key) => {
      const { name, version } = packages.get(key);
      return !named(name, version);
    });
    assert.deepEqual(missing, [], "bundled but not named on licenses.html");
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test("every npm package the in-page compiler is packed from is named with its version", (t) => {
  const index = path.join(siteDir, "assets/clang/toolchain.js");
  if (!existsSync(index)) return t.skip("the site was built without the compiler");
  const text = readFileSync(index, "utf8");
  const { files } = JSON.parse(text.slice(text.indexOf(".toolchain = ") + 13).replace(/;\s*$/, ""));
  const unknown = files.filter((file) => !file.package).map((file) => file.name);
  assert.deepEqual(unknown, [], "files of the compiler from no package");
  const names = new Set(files.map((file) => file.package));
  assert.deepEqual([...names].sort(), ["@yowasp/clang", "brotli-dec-wasm"]);
  for (const name of names) {
    const { version } = lock[`node_modules/${name}`];
    assert.ok(named(name, version), `${name} ${version} is not named`);
  }
  // What @yowasp/clang holds: LLVM at the version of its libc++, and wasi-libc.
  assert.ok(named("LLVM: Clang, LLD, libc++, libc++abi and compiler-rt", "22.1.0"));
  assert.ok(headings.some((heading) => heading.startsWith("wasi-libc git snapshot")));
  assert.ok(named("brotli-decompressor", "5.0.0"));
});

test("every file in assets/ is one whose packages this test reads", () => {
  const known = new Set([...Object.keys(entries), editorScript, "site.css", "xterm.css"]);
  const unknown = readdirSync(path.join(siteDir, "assets")).filter(
    (file) => file !== "clang" && !known.has(file),
  );
  assert.deepEqual(unknown, [], "assets that no licence check covers");
});

test("the programs' libraries are named, and the committed Debian texts are the packages' own", () => {
  assert.ok(
    headings.some((heading) => heading.startsWith("LLVM: libc++, libc++abi and compiler-rt 22 ")),
  );
  assert.ok(headings.some((heading) => heading.startsWith("wasi-libc 0.0~git20220510.9886d3d ")));
  assert.match(page, /University of Illinois\/NCSA/, "libc++'s legacy licence");
  assert.match(page, /CC0 1\.0 Universal/, "CC0's text in full");
  const copies = [
    ["llvm-22-debian.txt", "/usr/share/doc/libc++-22-dev-wasm32/copyright"],
    // The same file, for the same LLVM sources, in Debian's clang-22.
    ["llvm-22-debian.txt", "/usr/share/doc/clang-22/copyright"],
    ["wasi-libc-debian.txt", "/usr/share/doc/wasi-libc/copyright"],
    ["Apache-2.0.txt", "/usr/share/common-licenses/Apache-2.0"],
    ["CC0-1.0.txt", "/usr/share/common-licenses/CC0-1.0"],
  ];
  for (const [file, installed] of copies) {
    if (!existsSync(installed)) continue;
    assert.equal(
      readFileSync(path.join(site, "licenses", file), "utf8"),
      readFileSync(installed, "utf8"),
      `site/licenses/${file} is not ${installed}`,
    );
  }
});
