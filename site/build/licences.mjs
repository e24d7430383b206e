// What the licences page names: every third-party component that ships in
// the site, with its version and its licence's text, in four groups:
//
// - the programs' WebAssembly modules: the C++ and C libraries that Debian's
//   clang links into them (texts committed in site/licenses/, taken from the
//   Debian packages' copyright files);
// - the pages' scripts: every npm package of which esbuild bundled a file
//   (its metafiles' inputs), found by the package.json nearest to the file,
//   with the package's own licence files, read from node_modules;
// - the in-page compiler: the npm packages that compiler.mjs packs (the
//   `package` of each file in assets/clang/toolchain.js's index), with what
//   they hold (LLVM and wasi-libc in @yowasp/clang, Rust crates in
//   brotli-dec-wasm), whose texts are committed (the crates' licences are
//   named, with the full texts at the page's foot);
// - what made parts of the pages at build time and is in them as its
//   output: Mermaid's SVG charts (with its style sheet), markdown-it's HTML,
//   highlight.js's classes.
//
// site/tests/licences.test.mjs holds the built page to every package that
// the bundles and the packed compiler hold.
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { fail, readFile } from "./errors.mjs";

const siteDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const modulesDir = path.join(siteDir, "node_modules");
const licencesDir = path.join(siteDir, "licenses");

// What each committed text of site/licenses/ is, and where it was taken from.
const committedTitles = {
  "llvm-22-debian.txt":
    "Debian's copyright file for LLVM 22 (/usr/share/doc/libc++-22-dev-wasm32/copyright, the same in clang-22)",
  "libcxx-legacy.txt": "libc++'s legacy licence (libcxx/LICENSE.TXT of the LLVM project)",
  "wasi-libc-debian.txt":
    "Debian's copyright file for wasi-libc (/usr/share/doc/wasi-libc/copyright)",
  "wasi-libc-upstream.txt": "wasi-libc's LICENSE",
  "yowasp-clang.txt": "@yowasp/clang's licence, as its package.json and README name it",
  "Apache-2.0.txt": "The Apache License 2.0 (Debian's /usr/share/common-licenses/Apache-2.0)",
  "CC0-1.0.txt": "CC0 1.0 Universal (Debian's /usr/share/common-licenses/CC0-1.0)",
  "MIT.txt": "The MIT licence (as Debian's copyright file for wasi-libc gives it)",
  "BSD-3-Clause.txt":
    "The BSD 3-clause licence (as Debian's copyright file for wasi-libc gives it)",
};

/** The committed text of site/licenses/FILE. */
const committed = (file) => ({
  title: committedTitles[file] ?? file,
  text: readFile(path.join(licencesDir, file), "a licence"),
});

/**
 * The npm package that holds a file (a path relative to site/ or absolute):
 * the nearest package.json above it that has a name and a version, or null
 * for a file under no node_modules.
 * @param {string} file
 * @returns {{name: string, version: string, licence: string | undefined, dir: string} | null}
 */
export function packageOf(file) {
  const full = path.resolve(siteDir, file);
  if (!full.split(path.sep).includes("node_modules")) return null;
  for (let dir = path.dirname(full); dir.includes(`${path.sep}node_modules`); ) {
    const manifest = path.join(dir, "package.json");
    if (fs.existsSync(manifest)) {
      const { name, version, license } = JSON.parse(fs.readFileSync(manifest, "utf8"));
      if (name && version) return { name, version, licence: license, dir };
    }
    dir = path.dirname(dir);
  }
  fail(`${file}: in no npm package with a name and a version`);
}

/**
 * The npm packages that esbuild's metafiles' inputs come from, each once,
 * by name and version, in the order of their names.
 * @param {{inputs: object}[]} metafiles
 */
export function bundledPackages(metafiles) {
  const packages = new Map();
  for (const { inputs } of metafiles) {
    for (const file of Object.keys(inputs)) {
      // esbuild names a plugin's modules "namespace:path".
      const pkg = packageOf(file.replace(/^[\w-]+:/, ""));
      if (pkg) packages.set(`${pkg.name}@${pkg.version}`, pkg);
    }
  }
  return [...packages.values()].sort((a, b) => a.name.localeCompare(b.name));
}

/**
 * The npm packages whose files compiler.mjs packed into outDir's
 * assets/clang/, from its index, toolchain.js (empty without one).
 * @param {string} outDir
 */
export function packedPackages(outDir) {
  const index = path.join(outDir, "assets/clang/toolchain.js");
  if (!fs.existsSync(index)) return [];
  const text = fs.readFileSync(index, "utf8");
  const marker = ".toolchain = ";
  const { files } = JSON.parse(
    text.slice(text.indexOf(marker) + marker.length).replace(/;\s*$/, ""),
  );
  const names = [...new Set(files.map((file) => file.package))];
  return names.map((name) => packageOf(path.join(modulesDir, name, "package.json")));
}

// A package's licence files, as it ships them, or the committed texts for
// one that has none.
const licenceFile = /^(licen[cs]e|copying|notice)([.-]|$)/i;
const committedFor = { "@yowasp/clang": ["yowasp-clang.txt"] };

function packageTexts(pkg) {
  const files = fs
    .readdirSync(pkg.dir)
    .filter((file) => licenceFile.test(file))
    .sort();
  if (files.length)
    return files.map((file) => ({
      title: `${pkg.name}/${file}`,
      text: fs.readFileSync(path.join(pkg.dir, file), "utf8"),
    }));
  if (committedFor[pkg.name]) return committedFor[pkg.name].map(committed);
  fail(`the npm package ${pkg.name} ships no licence file, and site/licenses/ has no text for it`);
}

const npmComponent = (pkg, where) => ({
  name: pkg.name,
  version: pkg.version,
  licence: pkg.licence ?? "as its licence file says (its package.json names none)",
  where,
  texts: packageTexts(pkg),
});

// The LLVM version of what @yowasp/clang holds: libc++'s _LIBCPP_VERSION
// (XXYYZZ) in its resource tar's <__config>. Clang, LLD and the runtimes
// are built from the one LLVM tree.
function yowaspLlvmVersion() {
  const tar = fs.readFileSync(path.join(modulesDir, "@yowasp/clang/gen/llvm-resources.tar"));
  const name = Buffer.from("include/c++/v1/__config\0");
  for (let offset = 0; offset + 512 <= tar.length; ) {
    const size = parseInt(
      tar
        .subarray(offset + 124, offset + 136)
        .toString()
        .trim() || "0",
      8,
    );
    if (tar.subarray(offset, offset + name.length).equals(name)) {
      const header = tar.subarray(offset + 512, offset + 512 + size).toString();
      const [, version] = header.match(/define _LIBCPP_VERSION (\d+)/) ?? [];
      if (!version) break;
      return [version.slice(0, -4), version.slice(-4, -2), version.slice(-2)].map(Number).join(".");
    }
    if (!tar[offset]) break;
    offset += 512 + Math.ceil(size / 512) * 512;
  }
  fail("@yowasp/clang: its resource tar holds no <__config> with _LIBCPP_VERSION");
}

// The Rust crates built into brotli-dec-wasm's WebAssembly module, as its
// panic messages' paths name them (alloc-no-stdlib, which alloc-stdlib
// builds on, by its 2.0 series), and Rust's standard library, by the
// compiler in the module's producers section. The package holds no licence
// file of theirs: each is under the licence its Cargo manifest declares,
// whose text is under "Full texts".
const rustCrates = [
  ["brotli-decompressor", "5.0.0", "BSD-3-Clause OR MIT", "Copyright (c) 2016 Dropbox, Inc."],
  ["alloc-stdlib", "0.2.2", "BSD-3-Clause", "Copyright (c) 2016 Dropbox, Inc."],
  ["alloc-no-stdlib", "2.0", "BSD-3-Clause", "Copyright (c) 2016 Dropbox, Inc."],
  ["wasm-bindgen", "0.2.114", "MIT OR Apache-2.0"],
  ["console_error_panic_hook", "0.1.7", "Apache-2.0 OR MIT"],
  ["dlmalloc", "0.2.7", "MIT OR Apache-2.0"],
  [
    "Rust's standard library (core, alloc, std)",
    "1.87.0-nightly (rustc f4a216d28 2025-03-02)",
    "MIT OR Apache-2.0",
  ],
].map(([name, version, licence, copyright]) => ({
  name,
  version,
  licence,
  where: `Built into brotli-dec-wasm's decoder (Rust compiled to WebAssembly). ${copyright ? `${copyright} ` : ""}The text of each licence named is under "Full texts".`,
  texts: [],
}));

const llvmLicence =
  "Apache-2.0 WITH LLVM-exception; libc++ and libc++abi also under their legacy licence, NCSA OR MIT";

// What a packed npm package holds that has a licence of its own.
function packedContents(name) {
  if (name === "@yowasp/clang") {
    const llvm = yowaspLlvmVersion();
    return [
      {
        id: "yowasp-llvm",
        name: "LLVM: Clang, LLD, libc++, libc++abi and compiler-rt",
        version: `${llvm} (YoWASP's build of the LLVM project's sources)`,
        licence: llvmLicence,
        where:
          "The in-page compiler is Clang and LLD compiled to WebAssembly; the libraries it links into an edited program are libc++, libc++abi and compiler-rt's builtins. The terms are LLVM 22's, as Debian's copyright file for LLVM 22 lists them.",
        texts: ["llvm-22-debian.txt", "libcxx-legacy.txt"].map(committed),
      },
      {
        id: "yowasp-wasi-libc",
        name: "wasi-libc",
        version: "git snapshot (built with wasi-sdk's Clang 21.1.4)",
        licence:
          "Apache-2.0 WITH LLVM-exception OR Apache-2.0 OR MIT, with parts under CC0-1.0, BSD-2-Clause and MIT",
        where:
          "The C library that the in-page compiler links into an edited program: a snapshot of wasi-libc's sources that YoWASP built with wasi-sdk's Clang 21.1.4, as its libc.a records (the package records no wasi-libc release or commit). Its own licence file follows; its third-party parts (musl, cloudlibc, libpreopen, dlmalloc) are those that Debian's copyright file for wasi-libc, above, lists with their texts.",
        texts: [committed("wasi-libc-upstream.txt")],
      },
    ];
  }
  if (name === "brotli-dec-wasm") return rustCrates;
  return [];
}

// The site's programs: built by Debian's clang-22 with Debian's libc++ 22
// and wasi-libc for wasm32.
const moduleComponents = () => [
  {
    id: "programs-llvm",
    name: "LLVM: libc++, libc++abi and compiler-rt",
    version: "22 (Debian's 1:22.1.8-1~deb12u1)",
    licence: llvmLicence,
    where:
      "The C++ standard library and runtime built into every program's WebAssembly module, by Debian's clang-22 from its packages libc++-22-dev-wasm32, libc++abi-22-dev-wasm32 and libclang-rt-22-dev-wasm32 (llvm-toolchain-22). Debian's copyright file for them, then libc++'s legacy licence:",
    texts: ["llvm-22-debian.txt", "libcxx-legacy.txt"].map(committed),
  },
  {
    id: "programs-wasi-libc",
    name: "wasi-libc",
    version: "0.0~git20220510.9886d3d (Debian's 0.0~git20220510.9886d3d-2)",
    licence:
      "CC0-1.0, with parts under MIT, BSD-2-Clause, BSD-3-Clause, ISC, Apache-2.0 and others, as listed",
    where:
      "The C library built into every program's WebAssembly module. Debian's copyright file for the package:",
    texts: [committed("wasi-libc-debian.txt")],
  },
];

// What made parts of the pages at build time, whose output is in them.
const buildTools = [
  ["mermaid", "Drew the flowcharts: each chart's SVG, with its style sheet, is Mermaid's output."],
  ["markdown-it", "Made the guides' HTML from their Markdown."],
  ["highlight.js", "Coloured the code: the classes of its spans are highlight.js's."],
];

// The full texts that the components' own texts refer to by name.
const fullTexts = ["Apache-2.0.txt", "MIT.txt", "BSD-3-Clause.txt", "CC0-1.0.txt"];

/**
 * The licences page's sections, each {id, title, intro, components}; a
 * component is {id?, name, version, licence, where, texts: [{title, text}]}.
 * @param {{metafiles: {inputs: object}[], outDir: string}} made
 *   esbuild's metafiles of every bundle the pages load; the built site
 */
export function licenceSections({ metafiles, outDir }) {
  const scripts = bundledPackages(metafiles);
  const packed = packedPackages(outDir);
  const shipped = new Set([...scripts, ...packed].map((pkg) => pkg.name));
  return [
    {
      id: "programs",
      title: "In every program",
      intro:
        "Each program's WebAssembly module holds these libraries, linked in when it was built.",
      components: moduleComponents(),
    },
    {
      id: "scripts",
      title: "In the pages' scripts",
      intro: "The pages' scripts (assets/) hold these npm packages, bundled by esbuild.",
      components: scripts.map((pkg) => npmComponent(pkg, "Bundled into the pages' scripts.")),
    },
    {
      id: "compiler",
      title: "In the in-page compiler",
      intro:
        "The compiler that builds an edited program in the page (assets/clang/) is packed from these npm packages, with what they hold.",
      components: packed.flatMap((pkg) => [
        npmComponent(pkg, "Packed into the in-page compiler."),
        ...packedContents(pkg.name),
      ]),
    },
    {
      id: "build",
      title: "Made at build time",
      intro: "These npm packages ran when the site was built; what they made is in the pages.",
      components: buildTools
        .filter(([name]) => !shipped.has(name))
        .map(([name, where]) =>
          npmComponent(packageOf(path.join(modulesDir, name, "package.json")), where),
        ),
    },
    {
      id: "texts",
      title: "Full texts",
      intro: "The licences that the texts above name but do not hold in full.",
      components: fullTexts.map((file) => ({
        name: file.replace(/\.txt$/, ""),
        texts: [committed(file)],
      })),
    },
  ];
}
