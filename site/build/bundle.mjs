// Bundles the browser wing, site/page/ (ES modules), into the classic
// scripts that the pages load from assets/ (IIFE: a page opened from disk,
// file://, may run no module script). Each script is one entry:
//
//   theme.js    page/theme.js: the theme, run in every page's head
//   page.js     page/page.js: a program page's parts, wired together
//   home.js     page/guide/home.js: the home page's copy button
//   trace.js    page/stepper/runtime.js: the trace runtime, loaded on the
//               first "Step through"
//   compile.js  page/editor/compile.js: the compiler's glue, loaded on the
//               first Run of an edit (it loads assets/clang/, compiler.mjs)
//   flowchart.js page/chart/draw.js: Mermaid, to draw the chart of an edit,
//               loaded when the stepper first shows one
//
// A module that imports "./NAME.worker.js?worker" gets that file bundled
// on its own, as a string, to start a Worker from (core/worker.js): a page
// opened from disk may start no Worker from a file.
import path from "node:path";
import { fileURLToPath } from "node:url";
import esbuild from "esbuild";

const pageDir = path.join(path.dirname(fileURLToPath(import.meta.url)), "..", "page");

/** The bundles, by their file name under assets/, with the module each is made from. */
export const entries = {
  "theme.js": "theme.js",
  "page.js": "page.js",
  "home.js": "guide/home.js",
  "trace.js": "stepper/runtime.js",
  "compile.js": "editor/compile.js",
  "flowchart.js": "chart/draw.js",
};

const options = {
  bundle: true,
  format: "iife",
  platform: "browser",
  target: "es2022",
  charset: "utf8",
  minify: true,
  legalComments: "eof",
  logLevel: "silent",
  metafile: true,
};

// Merges esbuild's metafiles (inputs and outputs by path).
const merge = (into, { inputs, outputs }) => {
  Object.assign(into.inputs, inputs);
  Object.assign(into.outputs, outputs);
};

function workerPlugin(metafile) {
  return {
    name: "worker-source",
    setup(build) {
      build.onResolve({ filter: /\?worker$/ }, (args) => ({
        path: path.resolve(args.resolveDir, args.path.replace(/\?worker$/, "")),
        namespace: "worker-source",
      }));
      build.onLoad({ filter: /.*/, namespace: "worker-source" }, async (args) => {
        const result = await esbuild.build({
          ...options,
          entryPoints: [args.path],
          write: false,
          outfile: `${path.basename(args.path)}`,
          plugins: [workerPlugin(metafile)],
        });
        merge(metafile, result.metafile);
        return {
          contents: `export default ${JSON.stringify(result.outputFiles[0].text)};`,
          loader: "js",
          watchFiles: Object.keys(result.metafile.inputs).map((file) => path.resolve(file)),
        };
      });
    },
  };
}

/**
 * Writes the page scripts into outAssetsDir.
 * @param {string} outAssetsDir  the site's assets folder
 * @returns {Promise<{files: string[], metafile: {inputs: object, outputs: object}}>}
 *   the files written (names under outAssetsDir), and esbuild's metafile of
 *   all the bundles, the Workers' among them: what went into each
 */
export async function bundlePages(outAssetsDir) {
  const metafile = { inputs: {}, outputs: {} };
  for (const [file, entry] of Object.entries(entries)) {
    const result = await esbuild.build({
      ...options,
      entryPoints: [path.join(pageDir, entry)],
      outfile: path.join(outAssetsDir, file),
      plugins: [workerPlugin(metafile)],
    });
    merge(metafile, result.metafile);
  }
  return { files: Object.keys(entries), metafile };
}
