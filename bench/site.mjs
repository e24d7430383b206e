// Speed and weight of the site's pages: for each program, the bytes of all
// the files its page loads, the size of its WebAssembly module, and the time
// from navigation to the program's first line on the terminal's screen, in
// headless Chromium (Debian's). It is a benchmark, not a test: it asserts
// nothing. Build the site first: cmake --workflow --preset site
//
//   node bench/site.mjs [ROUNDS]      (from the project's top folder)
import { statSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launchBrowser, openSitePage } from "../site/tests/browser.mjs";
import { programs, siteDir } from "../site/tests/programs.mjs";

const rounds = Number(process.argv[2] ?? 15);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const kb = (bytes) => (bytes / 1024).toFixed(1) + " KiB";

const browser = await launchBrowser();
const rows = [];
for (const program of programs) {
  const times = [];
  let loaded = 0;
  for (let round = 0; round < rounds; round++) {
    const opened = await openSitePage(browser, program + ".html");
    // The first line the program writes, as it stands on the screen.
    const prompt = await opened.page.waitForFunction(() => {
      const rows = document.querySelector("#terminal .xterm-rows");
      const lines = rows ? [...rows.children].map((row) => row.textContent) : [];
      return lines.length > 1 && lines[1].trim() !== "" && performance.now();
    }, null, { polling: "raf" });
    times.push(await prompt.jsonValue());
    // Every file the page loaded, counted once, by its size on disk.
    loaded = [...new Set(opened.requests)]
      .filter((url) => url.startsWith("file:"))
      .reduce((sum, url) => sum + statSync(fileURLToPath(url)).size, 0);
    await opened.close();
  }
  rows.push([program, loaded, statSync(path.join(siteDir, program + ".wasm")).size, median(times)]);
}
await browser.close();

console.log(`${rounds} loads a page, from file://; median time from navigation to the first line on screen`);
console.log("program                 page loads    .wasm       to prompt");
for (const [program, loaded, wasm, time] of rows)
  console.log(`${program.padEnd(22)}  ${kb(loaded).padStart(10)}  ${kb(wasm).padStart(10)}  ${time.toFixed(0).padStart(7)} ms`);
