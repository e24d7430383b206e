// A page opened again, as a reader opens it another day: times_table in a
// fresh browser that kept its profile from the browser before, for builds
// of the site side by side. In each round, each site in turn, on a new
// profile: a first browser opens the page, Edit, Run (and leaves the page
// some seconds to store what it stores); then a second browser on that
// profile opens the page again: Edit, and the time until the compiler has
// set itself up, then Run, timed to the prompt (a warm page); then a third:
// Edit, and Run at once, timed from Edit to the prompt. Each from disk or,
// with --http, from a web server. It is a benchmark, not a test: it asserts
// nothing.
//
//   node bench/reopen.mjs [--http] ROUNDS SITE_DIR...   (from the project's top folder)
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { launchBrowserWithProfile, openSitePage, serveSite } from "../site/tests/browser.mjs";
import { runOnce } from "./editing.mjs";

const args = process.argv.slice(2);
const http = args[0] === "--http";
if (http) args.shift();
const rounds = Number(args[0] ?? 3);
const sites = args.slice(1).map((dir) => path.resolve(dir));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const seconds = (values) => `${(median(values) / 1000).toFixed(2)} s`;

// Opens times_table on the profile and clicks Edit; gives the page, the
// moment of the click, and close().
async function openAndEdit(profile, where) {
  const browser = await launchBrowserWithProfile(profile);
  const { page } = await openSitePage(browser, "times_table.html", where);
  await page.waitForFunction(() => globalThis.site?.terminal);
  await page.evaluate(() => globalThis.site.terminal.settled());
  const clicked = performance.now();
  await page.getByRole("button", { name: "Edit", exact: true }).click();
  await page.waitForSelector(".cm-content");
  return { page, clicked, close: () => browser.close() };
}
const setUp = async (page) => {
  await page.waitForFunction(() => globalThis.site.lazy?.compiler, null, { timeout: 60000 });
  await page.evaluate(() => globalThis.site.lazy.compiler.compileProgram.preload());
};

const times = sites.map(() => ({ setup: [], warm: [], atOnce: [] }));
for (let round = 0; round < rounds; round++) {
  for (const [i, dir] of sites.entries()) {
    const server = http ? await serveSite(dir) : null;
    const where = server ? { base: server.base } : { dir };
    const profile = mkdtempSync(path.join(tmpdir(), "reopen-"));
    try {
      const first = await openAndEdit(profile, where);
      await setUp(first.page);
      await runOnce(first.page);
      await first.page.waitForTimeout(5000);
      await first.close();

      const warm = await openAndEdit(profile, where);
      await setUp(warm.page);
      times[i].setup.push(performance.now() - warm.clicked);
      times[i].warm.push(await runOnce(warm.page));
      await warm.close();

      const atOnce = await openAndEdit(profile, where);
      const ran = await runOnce(atOnce.page);
      times[i].atOnce.push(ran);
      await atOnce.close();
    } finally {
      server?.close();
      rmSync(profile, { recursive: true, force: true });
    }
  }
}
console.log(
  `times_table opened again in a fresh browser on a kept profile, ${http ? "from a web server" : "from disk"}; medians of ${rounds} rounds`,
);
console.log(
  "site                                  Edit to set-up done   Run (warm)   Run at once after Edit",
);
for (const [i, dir] of sites.entries())
  console.log(
    `${dir.padEnd(36)}  ${seconds(times[i].setup).padStart(19)}   ${seconds(times[i].warm).padStart(10)}   ${seconds(times[i].atOnce).padStart(22)}`,
  );
