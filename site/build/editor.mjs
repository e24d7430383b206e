// Bundles the code editor of a program's page, at build time: CodeMirror 6
// with its C++ language (site/page/editor/codemirror.js, which says what the
// editor does), in one classic script, assets/codemirror.js, which
// page/editor/editor.js adds to the page only when the reader first asks to
// edit (a page opened from disk may not load ES modules). The script puts
// {create} in the page's one global, site.lazy.codemirror.
import path from "node:path";
import { fileURLToPath } from "node:url";
import esbuild from "esbuild";

const siteDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");

/** The bundle's file name under assets/ (page/editor/editor.js loads it by this name). */
export const editorScript = "codemirror.js";

// The bundle's entry: it runs in the page, not here.
const entry = path.join(siteDir, "page", "editor", "codemirror.js");

/**
 * Writes the editor's bundle into assetsDir (the site's assets folder).
 * @returns {Promise<object>} esbuild's metafile: what went into the bundle
 */
export async function buildEditor(assetsDir) {
  const result = await esbuild.build({
    entryPoints: [entry],
    bundle: true,
    format: "iife",
    minify: true,
    target: "es2020",
    legalComments: "none",
    banner: {
      js:
        "/* The code editor of the programs' pages: CodeMirror 6 (https://codemirror.net, MIT licence, " +
        "(c) Marijn Haverbeke and others) with its C++ language, bundled by site/build/editor.mjs. */",
    },
    outfile: path.join(assetsDir, editorScript),
    logLevel: "silent",
    metafile: true,
  });
  return result.metafile;
}
