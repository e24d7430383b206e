// The site's one style sheet, assets/site.css, joined from the style files
// that sit with the parts they style in site/page/. The order is fixed and
// matters, as the cascade does: the tokens (the colours, light and dark,
// that every other file uses), the page itself, then the parts, each after
// the ones it may override:
//
//   tokens.css             fonts, spacing and colours
//   base.css               the page frame, type, guide, code, home pages
//   chart/chart.css        the flowchart, in the guide and the stepper
//   terminal/terminal.css  the terminal and the sessions beside it
//   stepper/stepper.css    stepping through a run
//   editor/editor.css      editing the code in the page
//   link/link.css          Copy link
//   worksheet/worksheet.css  the trace-table worksheet, its dialog and its print
//
// Each file keeps its own print and forced-colours rules at its end.

import fs from "node:fs";
import path from "node:path";
import { fail, readFile } from "./errors.mjs";

export const styleFiles = [
  "tokens.css",
  "base.css",
  "chart/chart.css",
  "terminal/terminal.css",
  "stepper/stepper.css",
  "editor/editor.css",
  "link/link.css",
  "worksheet/worksheet.css",
];

// The text of site.css: each of pageDir's style files in styleFiles' order,
// under a comment that names it. A style file in pageDir that styleFiles
// does not name is an error, so that none is left out unseen.
export function buildStyles(pageDir) {
  const found = fs
    .readdirSync(pageDir, { recursive: true })
    .map((file) => file.split(path.sep).join("/"))
    .filter((file) => file.endsWith(".css"));
  const unnamed = found.filter((file) => !styleFiles.includes(file));
  if (unnamed.length) fail(`site/build/styles.mjs does not name ${unnamed.join(", ")}`);
  return styleFiles
    .map((file) => {
      const text = readFile(path.join(pageDir, file), "the style file");
      return `/* ---- ${file} ---- */\n\n${text.trimEnd()}\n`;
    })
    .join("\n");
}
