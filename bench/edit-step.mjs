// Step through on an edit of times_table, from the click to the first step
// on screen, for builds of the site side by side: in each round, each
// site in turn, in a fresh browser: Edit, Run, Step through (the first
// time: the files that only stepping an edit needs load, and the traced
// build is made), then three new edits (another bound of the loop), each
// Run, then stepped through (a later run: its traced build made at the
// click, which comes without the pointer on the button first). It is a
// benchmark, not a test: it asserts nothing.
//
//   node bench/edit-step.mjs ROUNDS SITE_DIR...   (from the project's top folder)
import { readFileSync } from "node:fs";
import path from "node:path";
import { launchBrowser, openSitePage } from "../site/tests/browser.mjs";
import { root } from "../site/tests/programs.mjs";
import { runOnce, stepEdit } from "./editing.mjs";

const rounds = Number(process.argv[2] ?? 3);
const sites = process.argv.slice(3);
const code = readFileSync(path.join(root, "times_table/main.cpp"), "utf8");
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const seconds = (values) => `${(median(values) / 1000).toFixed(2)} s`;

const times = sites.map(() => ({ first: [], later: [] }));
for (let round = 0; round < rounds; round++) {
  for (const [i, dir] of sites.entries()) {
    const browser = await launchBrowser();
    const { page } = await openSitePage(browser, "times_table.html", { dir });
    await page.waitForFunction(() => globalThis.site?.terminal);
    await page.evaluate(() => globalThis.site.terminal.settled());
    await page.getByRole("button", { name: "Edit", exact: true }).click();
    await page.waitForSelector(".cm-content");
    await runOnce(page, code.replace("i <= 10", "i < 10"));
    times[i].first.push(await stepEdit(page));
    for (const bound of [9, 8, 7]) {
      await runOnce(page, code.replace("i <= 10", `i <= ${bound}`));
      times[i].later.push(await stepEdit(page));
    }
    await browser.close();
  }
}
console.log(`Step through an edit of times_table, to its first step; medians of ${rounds} rounds`);
console.log("site                                        first time   a later run (new edit)");
for (const [i, dir] of sites.entries())
  console.log(
    `${dir.padEnd(42)}  ${seconds(times[i].first).padStart(9)}   ${seconds(times[i].later).padStart(9)}`,
  );
