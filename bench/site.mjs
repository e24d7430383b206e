// Speed and weight of the site's pages: for each program, the bytes of all
// the files its page loads, the size of its WebAssembly module, and the time
// from navigation to the program's first line on the terminal's screen, in
// headless Chromium (Debian's). Then stepping: the bytes that stepping
// loads on top (its traced build and scripts, loaded only when asked for),
// the time from the click on "Step through" to the first step on screen,
// and the time to go to a step, at steps across a 10,000-step trace (the
// planted runaway's, on a copy of the site). Then pasting 6,000 lines,
// and editing: the bytes, the time from Run to the first output and the
// tab's peak memory. It is a benchmark, not a test: it asserts nothing.
// Build the site first: cmake --workflow --preset site
//
//   node bench/site.mjs [ROUNDS]      (from the project's top folder)
import {
  cpSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  statSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launchBrowser, launchBrowserWithProfile, openSitePage } from "../site/tests/browser.mjs";
import {
  plantDir,
  programs,
  root,
  sessions,
  siteDir,
  typedLines,
  wasmDir,
} from "../site/tests/programs.mjs";
import { runOnce, stepEdit } from "./editing.mjs";

const rounds = Number(process.argv[2] ?? 15);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`;

// Every file a page loaded, counted once, by its size on disk.
const loadedBytes = (requests) =>
  [...new Set(requests)]
    .filter((url) => url.startsWith("file:"))
    .reduce((sum, url) => sum + statSync(fileURLToPath(url)).size, 0);

// The floor: a page that only opens xterm.js, as the pages' terminal does,
// and writes the same first lines. It is measured in the same rounds as
// each page, so that every run gives the pages' time as a ratio to it.
const floorDir = mkdtempSync(path.join(tmpdir(), "site-floor-"));
cpSync(path.join(siteDir, "assets"), path.join(floorDir, "assets"), { recursive: true });
// xterm.js as the package ships it (the pages have it bundled into assets/page.js).
cpSync(
  fileURLToPath(new URL("../site/node_modules/@xterm/xterm/lib/xterm.js", import.meta.url)),
  path.join(floorDir, "assets/xterm.js"),
);
writeFileSync(
  path.join(floorDir, "floor.html"),
  `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>floor</title><link rel="icon" href="data:,">
<link rel="stylesheet" href="assets/xterm.css"></head>
<body><div id="terminal"></div><script src="assets/xterm.js"></script><script>
const term = new Terminal({ rows: 24, cols: 80, cursorBlink: true, scrollback: 1000,
  fontFamily: 'ui-monospace, "DejaVu Sans Mono", "Cascadia Mono", Menlo, Consolas, monospace',
  fontSize: 14, lineHeight: 1.2 });
term.open(document.getElementById("terminal"));
term.write("$ build/default/bin/times_table\\r\\nEnter a number\\r\\n");
</script></body></html>
`,
);

// The time from navigation to the first line the program writes, as it
// stands on the screen.
async function toPrompt(page, options) {
  const opened = await openSitePage(browser, page, options);
  const prompt = await opened.page.waitForFunction(
    () => {
      const rows = document.querySelector("#terminal .xterm-rows");
      const lines = rows ? [...rows.children].map((row) => row.textContent) : [];
      return lines.length > 1 && lines[1].trim() !== "" && performance.now();
    },
    null,
    { polling: "raf" },
  );
  const time = await prompt.jsonValue();
  const loaded = loadedBytes(opened.requests);
  await opened.close();
  return { time, loaded };
}

const browser = await launchBrowser();
const rows = [];
for (const program of programs) {
  const times = [];
  const floors = [];
  let loaded = 0;
  for (let round = 0; round < rounds; round++) {
    floors.push((await toPrompt("floor.html", { dir: floorDir })).time);
    const page = await toPrompt(`${program}.html`);
    times.push(page.time);
    loaded = page.loaded;
  }
  rows.push([
    program,
    loaded,
    statSync(path.join(wasmDir, `${program}.wasm`)).size,
    median(times),
    median(floors),
  ]);
}
rmSync(floorDir, { recursive: true, force: true });

// Types the guide's first session's input, as fast as the keyboard goes,
// then times the click on "Step through" until step 1 is on screen.
async function stepStart(opened, input) {
  const { page } = opened;
  const settled = () => page.evaluate(() => globalThis.site.terminal.settled());
  await page.waitForFunction(() => globalThis.site?.terminal);
  await settled();
  await page.click("#terminal");
  for (const line of input) {
    await page.keyboard.type(line);
    await page.keyboard.press("Enter");
    await settled();
  }
  return page.evaluate(
    () =>
      new Promise((resolve, reject) => {
        const text = document.getElementById("step-text");
        const start = performance.now();
        const check = () => {
          if (/^Step 1 of/.test(text.textContent)) resolve(performance.now() - start);
          else if (performance.now() - start > 10000)
            reject(
              new Error(
                `no first step after 10 s: ${document.getElementById("step-status").textContent}`,
              ),
            );
          else requestAnimationFrame(check);
        };
        document.getElementById("step-start").click();
        check();
      }),
  );
}

const steps = [];
for (const program of programs) {
  const input = typedLines(program, sessions(program)[0].screen);
  const times = [];
  let loaded = 0;
  for (let round = 0; round < rounds; round++) {
    const opened = await openSitePage(browser, `${program}.html`);
    times.push(await stepStart(opened, input));
    loaded = loadedBytes(opened.requests);
    await opened.close();
  }
  steps.push([program, loaded, median(times)]);
}

// Going to a step: on a copy of the site whose times_table steps through the
// runaway (times_table without its loop's step), a trace of 10,000 steps.
// Each move sets the slider and times its input event, with the layout it
// causes, and then to the next frame.
const copy = mkdtempSync(path.join(tmpdir(), "site-bench-"));
cpSync(siteDir, copy, { recursive: true });
cpSync(path.join(plantDir, "runaway.trace.js"), path.join(copy, "times_table.trace.js"));
const opened = await openSitePage(browser, "times_table.html", { dir: copy });
await stepStart(opened, ["7"]);
const moves = await opened.page.evaluate(async () => {
  const slider = document.getElementById("step-slider");
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
  const results = [];
  for (const k of [9999, 0, 5000, 1, 9998, 2500, 7500, 4999, 5001, 9999]) {
    await frame();
    const start = performance.now();
    slider.value = String(k);
    slider.dispatchEvent(new Event("input", { bubbles: true }));
    document.body.getBoundingClientRect();
    const handled = performance.now() - start;
    await frame();
    results.push({
      k,
      handled,
      frame: performance.now() - start,
      text: document.getElementById("step-text").textContent.slice(0, 24),
    });
  }
  return results;
});
await opened.close();
rmSync(copy, { recursive: true, force: true });
await browser.close();

console.log(
  `${rounds} loads a page, from file://; median time from navigation to the first line on screen,`,
);
console.log(
  "and the same for a floor page that only opens xterm.js and writes that line, loaded in turn with it",
);
console.log("program                 page loads    .wasm       to prompt   floor   ratio");
for (const [program, loaded, wasm, time, floor] of rows)
  console.log(
    `${program.padEnd(22)}  ${kb(loaded).padStart(10)}  ${kb(wasm).padStart(10)}  ${time.toFixed(0).padStart(7)} ms  ${floor.toFixed(0).padStart(4)} ms  ${(time / floor).toFixed(2)}x`,
  );
console.log(`\nstepping: the first session typed in, then "Step through"; median of ${rounds}`);
console.log("program                 page loads  to 1st step");
for (const [program, loaded, time] of steps)
  console.log(
    `${program.padEnd(22)}  ${kb(loaded).padStart(10)}  ${time.toFixed(0).padStart(8)} ms`,
  );
console.log(
  "\ngoing to a step of a 10,000-step trace: the slider's input event with its layout, and to the next frame",
);
for (const { k, handled, frame, text } of moves)
  console.log(
    `step ${String(k + 1).padStart(5)}  ${handled.toFixed(1).padStart(6)} ms  ${frame.toFixed(1).padStart(6)} ms  ${text}`,
  );

// Pasting: 6,000 lines (5,999 empty ones, then a number) pasted at
// times_table's prompt, timed from the paste to the shell's prompt taken in
// by xterm.js. The terminal hands the lines over together, to one run.
const pasteBrowser = await launchBrowser();
const pastes = [];
for (let round = 0; round < rounds; round++) {
  const pasted = await openSitePage(pasteBrowser, "times_table.html");
  await pasted.page.waitForFunction(() => globalThis.site?.terminal);
  await pasted.page.evaluate(() => globalThis.site.terminal.settled());
  pastes.push(
    await pasted.page.evaluate(
      () =>
        new Promise((resolve) => {
          const terminal = globalThis.site.terminal;
          const data = new DataTransfer();
          data.setData("text/plain", `${"\n".repeat(5999)}6\n`);
          const start = performance.now();
          document
            .querySelector("#terminal textarea")
            .dispatchEvent(
              new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }),
            );
          // Until the run the paste caused has ended, then until xterm.js has drawn it.
          const check = () =>
            terminal.state === "exited"
              ? terminal.term.write("", () => resolve(performance.now() - start))
              : terminal.settled().then(() => setTimeout(check));
          check();
        }),
    ),
  );
  await pasted.close();
}
await pasteBrowser.close();
console.log(
  `\npasting 6,000 lines at times_table's prompt, to the shell's prompt on screen; median of ${rounds}`,
);
console.log(`paste  ${median(pastes).toFixed(0).padStart(6)} ms`);

// Editing: the bytes that editing and the in-page compiler add to a page
// (all loaded only once the reader edits and runs), the time from the click
// on Run to the program's first line on the terminal (the first Run, which
// loads and starts the compiler, and a later one), and the peak resident
// memory of the page's renderer process (its VmHWM, read from /proc).
// The renderer processes of the browser whose profile is in profileDir
// (each names it on its command line, which Chromium rewrites as one text).
const renderersOf = (profileDir) =>
  readdirSync("/proc")
    .filter((name) => /^\d+$/.test(name))
    .filter((name) => {
      try {
        const command = `${readFileSync(`/proc/${name}/cmdline`, "utf8").replaceAll("\0", " ")} `;
        return (
          command.includes(" --type=renderer ") &&
          command.includes(` --user-data-dir=${profileDir} `)
        );
      } catch {
        return false; // gone meanwhile
      }
    })
    .map(Number);
const peakKiB = (pid) => {
  try {
    return Number(/VmHWM:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]);
  } catch {
    return 0;
  }
};
// times_table's code with more standard headers before its own, in a given
// order: each a later Run of its own.
const timesTableCode = readFileSync(path.join(root, "times_table/main.cpp"), "utf8");
const includeOrders = [
  ["iostream"],
  ["string", "vector", "cmath"],
  ["cmath", "iomanip", "algorithm", "string", "vector"],
  ["vector", "map", "sstream", "random", "chrono", "limits", "numeric", "cstdlib", "ctime"],
];
const withHeaders = (headers) =>
  headers.map((name) => `#include <${name}>\n`).join("") + timesTableCode;

const edits = [];
for (let round = 0; round < Math.min(rounds, 3); round++) {
  // A browser with a profile of its own, which keeps what its pages store.
  const profile = mkdtempSync(path.join(tmpdir(), "bench-profile-"));
  const editBrowser = await launchBrowserWithProfile(profile);
  const edited = await openSitePage(editBrowser, "times_table.html");
  const { page } = edited;
  await page.waitForFunction(() => globalThis.site?.terminal);
  await page.evaluate(() => globalThis.site.terminal.settled());
  const loadedBefore = loadedBytes(edited.requests);
  // Run at once after Edit: the compiler loads and sets itself up meanwhile.
  await page.getByRole("button", { name: "Edit", exact: true }).click();
  await page.waitForSelector(".cm-content");
  const first = await runOnce(page);
  const later = await runOnce(page);
  const orders = [];
  for (const headers of includeOrders) orders.push(await runOnce(page, withHeaders(headers)));
  const peak = Math.max(0, ...renderersOf(profile).map(peakKiB));
  // Stepping through the edit: its traced build made (the first time, with
  // the files that only stepping an edit needs), then made before (a later
  // run of the same edit), then a new edit's, made at the click (a later
  // run of another edit: the click comes without the pointer on the button
  // first, which would start the build a moment sooner).
  const stepFirst = await stepEdit(page);
  await runOnce(page);
  const stepLater = await stepEdit(page);
  const stepNew = [];
  for (const bound of [9, 8, 7]) {
    await runOnce(page, timesTableCode.replace("i <= 10", `i <= ${bound}`));
    stepNew.push(await stepEdit(page));
  }
  const added = loadedBytes(edited.requests) - loadedBefore;
  // A page opened again, in the same browser (which kept what the first
  // page stored): Edit, then Run once the compiler has set itself up (a
  // warm page), and Run at once after Edit.
  const reopen = async (wait) => {
    const again = await openSitePage(editBrowser, "times_table.html");
    await again.page.waitForFunction(() => globalThis.site?.terminal);
    await again.page.evaluate(() => globalThis.site.terminal.settled());
    const opened = performance.now();
    await again.page.getByRole("button", { name: "Edit", exact: true }).click();
    await again.page.waitForSelector(".cm-content");
    if (wait)
      await again.page.waitForFunction(() => globalThis.site.lazy?.compiler, null, {
        timeout: 60000,
      });
    if (wait)
      await again.page.evaluate(() => globalThis.site.lazy.compiler.compileProgram.preload());
    const setup = performance.now() - opened;
    const time = await runOnce(again.page);
    await again.close();
    return { time, setup };
  };
  const warm = await reopen(true);
  const reopened = await reopen(false);
  edits.push({ first, later, orders, stepFirst, stepLater, stepNew, warm, reopened, added, peak });
  await edited.close();
  await editBrowser.close();
  rmSync(profile, { recursive: true, force: true });
}
const seconds = (values) => `${(median(values) / 1000).toFixed(2)} s`;
console.log(`\nediting times_table, Edit then Run, in ${edits.length} fresh browsers (medians)`);
console.log(
  `bytes added by editing, the compiler and stepping an edit  ${(median(edits.map((e) => e.added)) / 1e6).toFixed(1)} MB`,
);
console.log(
  `Run at once after Edit, to first output, first run   ${seconds(edits.map((e) => e.first))}`,
);
console.log(
  `Run to first output, a later run                     ${seconds(edits.map((e) => e.later))}`,
);
for (const [i, headers] of includeOrders.entries()) {
  console.log(
    `  a later run with <${headers.join("> <")}> first: ${seconds(edits.map((e) => e.orders[i]))}`,
  );
}
console.log(
  `Step through the edit, to the 1st step, first time    ${seconds(edits.map((e) => e.stepFirst))}`,
);
console.log(
  `Step through the edit, to the 1st step, a later run   ${seconds(edits.map((e) => e.stepLater))}`,
);
console.log(
  `Step through a new edit, to the 1st step, a later run ${seconds(edits.flatMap((e) => e.stepNew))}`,
);
console.log(
  `page opened again: Edit to set-up done                ${seconds(edits.map((e) => e.warm.setup))}`,
);
console.log(
  `page opened again, set up (warm): Run to first output ${seconds(edits.map((e) => e.warm.time))}`,
);
console.log(
  `page opened again: Run at once after Edit             ${seconds(edits.map((e) => e.reopened.time))}`,
);
console.log(
  `peak resident memory of the tab, compiling            ${(median(edits.map((e) => e.peak)) / 1024).toFixed(0)} MiB`,
);
