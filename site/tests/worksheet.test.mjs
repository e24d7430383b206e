// Print a trace table, in the browser: from a page's stepper, the dialog
// (keyboard alone, and axe), then the worksheet as printed (print media,
// and PDFs at A4 and Letter): it holds every row of the range chosen, the
// key holds every value as the stepper's stepView has it, no text is under
// 9 pt (12 px, a chart's labels by its scale), nothing is wider than the
// page, and the key begins a page. On a shipped program's run (its chart
// printed), a long run cut to a range, and a run whose chart is too large
// to print (given in words). The PDFs and print pictures go to
// SCREENSHOT_DIR.
import assert from "node:assert/strict";
import fs, { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { encodeLink } from "../page/core/link.js";
import { addAxe, browserAndServer, withSitePage } from "./browser.mjs";
import { COMPILE_MS } from "./editing.mjs";
import { plantDir, root, screenshotDir, siteDir } from "./programs.mjs";

const held = browserAndServer();
fs.mkdirSync(screenshotDir, { recursive: true });

// window.print stands still: the sheet stays made, to be read and printed to PDF here.
const noPrintDialog = () => {
  window.print = () => {
    document.documentElement.dataset.printed = String(
      Number(document.documentElement.dataset.printed ?? 0) + 1,
    );
  };
};

// The paper's width within the sheet's 12 mm margins, in CSS pixels.
const mm = 96 / 25.4;
const papers = { A4: (210 - 24) * mm, Letter: (215.9 - 24) * mm };

async function stepThrough(page) {
  // The page's ?input= typed in, the run has ended (or was stopped).
  await page.waitForFunction(() =>
    ["exited", "stopped"].includes(globalThis.site?.terminal?.state),
  );
  await page.click("#step-start");
  await page.evaluate(() => globalThis.site.stepper.shown());
}

// Opens the dialog from the keyboard, chooses, and presses Print.
async function printFromKeyboard(page, { blanks, from, to }) {
  await page.focus("#sheet-open");
  await page.keyboard.press("Enter");
  await page.waitForSelector("#sheet-dialog[open]");
  // The dialog's first control has the focus: the chosen blanks' radio.
  assert.equal(await page.evaluate(() => document.activeElement.name), "sheet-blanks");
  const checked = () =>
    page.evaluate(() => document.querySelector("input[name=sheet-blanks]:checked").value);
  for (let i = 0; i < 2 && (await checked()) !== blanks; i++)
    await page.keyboard.press("ArrowDown");
  assert.equal(
    await page.evaluate(() => document.querySelector("input[name=sheet-blanks]:checked").value),
    blanks,
  );
  await page.keyboard.press("Tab");
  assert.equal(await page.evaluate(() => document.activeElement.id), "sheet-from");
  if (from !== undefined) await page.fill("#sheet-from", String(from));
  await page.keyboard.press("Tab");
  assert.equal(await page.evaluate(() => document.activeElement.id), "sheet-to");
  if (to !== undefined) await page.fill("#sheet-to", String(to));
  await page.keyboard.press("Enter");
}

// What the sheet holds, read from its DOM: each table's rows, cell by cell
// ("" for a blank to fill), and whether a cell is a blank (sheet) or an
// answer (key).
function readSheet() {
  const table = (selector) => {
    const element = document.querySelector(selector);
    const head = [...element.querySelectorAll("thead th")].map((th) => th.textContent);
    const rows = [...element.querySelectorAll("tbody tr")].map((tr) =>
      [...tr.cells].map((cell) => ({
        text: cell.textContent,
        blank: cell.classList.contains("sheet-fill") || cell.classList.contains("sheet-answer"),
      })),
    );
    return { head, rows, caption: element.caption.textContent };
  };
  return {
    sheet: table(".sheet-page .sheet-steps"),
    key: table(".sheet-key .sheet-steps"),
    about: document.querySelector(".sheet-about").textContent,
    chart: document.querySelector(".sheet-chart-box svg")
      ? "drawn"
      : document.querySelector(".sheet-chart-words")
        ? "words"
        : "none",
    lines: document.querySelectorAll(".sheet-listing .sheet-line").length,
    code: document.querySelector(".sheet-listing").textContent,
    title: document.querySelector(".sheet-page h2").textContent,
    chartNote: document.querySelector(".sheet-chart-note")?.textContent ?? "",
  };
}

// How the printed sheet lays out, in print media at the page's width: the
// smallest text (an SVG's by the scale it is drawn at), what reaches past
// the sheet's right edge, and what is shown of the page beside the sheet.
function printLayout() {
  const sheet = document.getElementById("sheet");
  const right = sheet.getBoundingClientRect().right;
  let smallest = { size: Infinity, text: "" };
  const walker = document.createTreeWalker(sheet, NodeFilter.SHOW_TEXT);
  while (walker.nextNode()) {
    const node = walker.currentNode;
    if (!node.data.trim()) continue;
    const element = node.parentElement;
    if (element.closest(".visually-hidden") || !element.getClientRects().length) continue;
    let size = parseFloat(getComputedStyle(element).fontSize);
    const svg = element.closest("svg");
    if (svg) size *= svg.getBoundingClientRect().width / svg.viewBox.baseVal.width;
    if (size < smallest.size) smallest = { size, text: node.data.trim().slice(0, 40) };
  }
  const wide = [...sheet.querySelectorAll("*")]
    .filter((element) => element.getBoundingClientRect().right > right + 0.5)
    .map((element) => element.className || element.tagName);
  const others = [...document.body.querySelectorAll("body > *, main > *")]
    .filter((element) => !element.contains(sheet) && element.getClientRects().length > 0)
    .map((element) => element.id || element.className || element.tagName);
  const style = (selector, property) =>
    getComputedStyle(document.querySelector(selector)).getPropertyValue(property);
  return {
    smallest,
    wide,
    others,
    overflow: sheet.scrollWidth - sheet.clientWidth,
    keyBreak: style(".sheet-key", "break-before"),
    rowBreak: style(".sheet-steps tbody tr", "break-inside"),
    headGroup: style(".sheet-steps thead", "display"),
  };
}

const n = (k) => k.toLocaleString("en");

// The pages of a PDF that Chromium wrote.
const pdfPages = (bytes) => (bytes.toString("latin1").match(/\/Type\s*\/Page\b/g) ?? []).length;

// What the key's row of step k must hold: stepView's own values, output and words.
async function expectedRows(page, from, to, columns) {
  return page.evaluate(
    ({ from, to, columns }) => {
      const stepper = globalThis.site.stepper;
      const steps = stepper.trace.steps;
      const rows = [];
      for (let k = from - 1; k < to; k++) {
        const shown = stepper.view(k);
        // A function's variables are named by it where the program has functions.
        const key = (name) =>
          shown.functions.length > 1 && shown.fn ? `${shown.functions[shown.fn]}: ${name}` : name;
        const values = columns.map(
          (name) => shown.locals.findLast((local) => key(local.name) === name)?.value ?? "—",
        );
        const step = steps[k];
        const decision = step.end
          ? shown.text.replace(/^Step [\d,]+ of [\d,]+: t/, "T")
          : (shown.decision ?? "—");
        rows.push({
          step: String(k + 1),
          line: step.end ? "end" : String(step.line),
          frame: shown.functions.length > 1 ? (step.end ? "—" : shown.frames[0].name) : null,
          values,
          decision,
          changed: shown.locals.filter((local) => local.changed).map((local) => key(local.name)),
          hasDecision: shown.decision !== null && !step.end,
        });
      }
      return rows;
    },
    { from, to, columns },
  );
}

// The edit: times_table's loop to 25, on the input 7, at its first step.
const noCompiler = existsSync(path.join(siteDir, "assets/clang/toolchain.js"))
  ? false
  : "the site has no in-page compiler (assets/clang/toolchain.js)";
const editLink = () => {
  const code = readFileSync(path.join(root, "times_table/main.cpp"), "utf8");
  assert.ok(code.includes("i <= 10"));
  return encodeLink({ code: code.replace("i <= 10", "i <= 25"), input: ["7\n"], step: 0 });
};

// times_table's page with the planted runaway (times_table without its
// loop's step, CMakeLists.txt) as its program and its traced build: a run
// cut at 10,000 steps.
async function withRunaway(page) {
  const data = (file) => readFileSync(path.join(plantDir, file));
  const wasm = `((globalThis.site ||= {}).files ||= {}).wasm = "${data("runaway.wasm").toString("base64")}";\n`;
  await page.route("**/times_table.wasm.js", (route) =>
    route.fulfill({ contentType: "text/javascript", body: wasm }),
  );
  await page.route("**/times_table.trace.js", (route) =>
    route.fulfill({ contentType: "text/javascript", body: data("runaway.trace.js") }),
  );
  await page.reload({ waitUntil: "load" });
}

const cases = [
  // A shipped program's whole run, its chart printed.
  { name: "times_table", query: "?input=7", blanks: "changes", chart: "drawn" },
  // A long run: its first 60 steps, then its last ones, every value blank.
  { name: "times_table", query: "?input=7", runaway: true, blanks: "changes", chart: "drawn" },
  {
    name: "times_table",
    query: "?input=7",
    runaway: true,
    blanks: "all",
    from: 9951,
    to: 10000,
    chart: "drawn",
  },
  // An edit, opened from a link (its code, its input, its first step): the
  // chart drawn from its code. Skipped where the site has no compiler.
  { name: "times_table", edit: true, blanks: "changes", chart: "drawn" },
  // A chart too large for the page at 9 pt: given in words.
  { name: "salary_tax", query: "?input=40000", blanks: "all", chart: "words" },
];

for (const { name, query = "", blanks, from, to, chart, runaway, edit } of cases) {
  const range = from ? `steps ${from} to ${to}` : "its default range";
  const program = runaway ? `${name} made a runaway` : edit ? `an edit of ${name}` : name;
  test(
    `${program}${query}: a worksheet of ${range}, blanks ${blanks}, printed with every row and its key, no text under 9 pt`,
    { skip: edit && noCompiler, timeout: 4 * COMPILE_MS },
    async () =>
      withSitePage(
        held.browser,
        `${name}.html${query}${edit ? await editLink() : ""}`,
        { base: held.server.base, init: noPrintDialog, width: 1280, height: 900 },
        async (page, opened) => {
          if (runaway) await withRunaway(page);
          if (edit) {
            await page.waitForFunction(() => globalThis.site?.stepper?.step === 0, null, {
              timeout: 3 * COMPILE_MS,
            });
            assert.equal(await page.evaluate(() => globalThis.site.stepper.edited), true);
            // The chart drawn from the edit comes after the first step, and
            // the sheet is made once it is there.
            await page.waitForSelector("#step-chart .chart-drawn svg", {
              state: "attached",
              timeout: COMPILE_MS,
            });
          } else await stepThrough(page);
          const count = await page.evaluate(() => globalThis.site.stepper.trace.steps.length);
          if (runaway) assert.equal(count, 10000);

          // The dialog: axe, then the keyboard alone.
          await page.click("#sheet-open");
          await page.waitForSelector("#sheet-dialog[open]");
          assert.match(await page.textContent("#sheet-count"), new RegExp(`${n(count)} steps`));
          await addAxe(page);
          const axe = await page.evaluate(() =>
            globalThis.axe.run(document.getElementById("sheet-dialog"), {
              runOnly: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "wcag22aa", "best-practice"],
            }),
          );
          opened.ranAxe = true;
          assert.deepEqual(
            axe.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(", ")}`),
            [],
          );
          if (!runaway && !edit && name === "times_table")
            await page.screenshot({ path: path.join(screenshotDir, "worksheet-dialog-1280.png") });
          await page.keyboard.press("Escape");
          assert.equal(await page.isVisible("#sheet-dialog"), false, "Esc closes the dialog");
          assert.equal(await page.isVisible("#stepper"), true, "and the stepper stays");

          await printFromKeyboard(page, { blanks, from, to });
          await page.waitForFunction(() => document.documentElement.dataset.printed === "1");
          assert.equal(await page.isVisible("#sheet-dialog"), false);
          const first = from ?? 1;
          const last = to ?? Math.min(count, 60);

          const read = await page.evaluate(readSheet);
          // (A Function column where the program has functions of its own: salary_tax's lambda.)
          const lead = read.key.head[2] === "Function" ? 3 : 2;
          const columns = read.key.head.slice(lead, -2);
          assert.deepEqual(read.key.head.slice(0, 2), ["Step", "Line"]);
          assert.deepEqual(read.key.head.slice(-2), ["Output", "Decision or jump"]);
          assert.equal(read.chart, chart);
          assert.ok(read.lines > 10, "the code is there, line by line");
          if (edit) {
            assert.equal(read.title, `Trace table: your edit of ${name}`);
            assert.match(read.code, /i <= 25/);
            assert.match(read.chartNote, /drawn from your edit's code/);
          } else assert.equal(read.title, `Trace table: ${name}`);
          const cut = first > 1 || last < count;
          assert.ok(
            read.about.includes(
              cut ? `Steps ${n(first)} to ${n(last)} of ${n(count)}` : `All ${n(count)} steps`,
            ),
            read.about,
          );

          // Every row of the range, in both; the key's cells are stepView's.
          const expected = await expectedRows(page, first, last, columns);
          assert.equal(read.sheet.rows.length, last - first + 1);
          assert.equal(read.key.rows.length, last - first + 1);
          let blanksSeen = 0;
          read.key.rows.forEach((cells, i) => {
            const want = expected[i];
            const at = `step ${want.step}`;
            assert.deepEqual(
              cells.slice(0, lead + columns.length).map((cell) => cell.text),
              [want.step, want.line, ...(lead === 3 ? [want.frame] : []), ...want.values],
              at,
            );
            assert.equal(cells[cells.length - 1].text, want.decision, at);
            const sheetCells = read.sheet.rows[i];
            sheetCells.forEach((cell, j) => {
              // A blank of the sheet is empty, and is the key's answer.
              assert.equal(cell.blank, cells[j].blank, `${at}, column ${j}`);
              if (cell.blank) {
                blanksSeen++;
                assert.equal(cell.text, "", `${at}, column ${j}: a blank is empty`);
              } else assert.equal(cell.text, cells[j].text, `${at}, column ${j}`);
            });
            if (blanks === "changes") {
              const blankNames = columns.filter((_, c) => sheetCells[lead + c].blank);
              assert.deepEqual(blankNames, want.changed, `${at}: the changed values are blank`);
              assert.equal(sheetCells[sheetCells.length - 1].blank, want.hasDecision, at);
            } else {
              columns.forEach((_, c) => {
                assert.equal(sheetCells[lead + c].blank, want.values[c] !== "—", at);
              });
            }
          });
          assert.ok(blanksSeen > 0, "the sheet has blanks to fill");
          if (!cut) {
            // The output column, read down, is all that the program wrote.
            const wrote = await page.evaluate(() =>
              new TextDecoder().decode(globalThis.site.stepper.trace.output),
            );
            const column = read.key.rows.map((cells) => cells[cells.length - 2].text);
            assert.equal(
              column
                .filter((text) => text !== "—")
                .join("")
                .replace(/↵/g, ""),
              wrote,
            );
          }

          // As printed, at each paper's width: the sheet alone, nothing wider
          // than the page, no text under 9 pt, the key on a page of its own.
          await page.emulateMedia({ media: "print" });
          for (const [paper, width] of Object.entries(papers)) {
            await page.setViewportSize({ width: Math.floor(width), height: 1000 });
            const layout = await page.evaluate(printLayout);
            assert.deepEqual(layout.others, [], `${paper}: the sheet alone is printed`);
            assert.deepEqual(layout.wide, [], `${paper}: nothing wider than the page`);
            assert.ok(layout.overflow <= 0, `${paper}: the sheet scrolls ${layout.overflow} px`);
            assert.ok(
              layout.smallest.size >= 12 - 0.01,
              `${paper}: "${layout.smallest.text}" is ${layout.smallest.size.toFixed(2)} px`,
            );
            assert.equal(layout.keyBreak, "page");
            assert.equal(layout.rowBreak, "avoid");
            assert.equal(layout.headGroup, "table-header-group");
          }
          const tag = `worksheet-${runaway ? "runaway" : edit ? "edit" : name}-${first}-${last}-${blanks}`;
          await page.setViewportSize({ width: Math.floor(papers.A4), height: 1000 });
          await page.screenshot({
            path: path.join(screenshotDir, `${tag}-print.png`),
            fullPage: true,
          });
          for (const format of ["A4", "Letter"]) {
            // Printing (to PDF, as to paper) fires afterprint, which takes the
            // sheet away: it is made again for each, as the learner would.
            if (format !== "A4") {
              await page.emulateMedia({ media: "screen" });
              await page.setViewportSize({ width: 1280, height: 900 });
              await printFromKeyboard(page, { blanks, from, to });
              await page.waitForFunction(() => document.documentElement.dataset.printed === "2");
              assert.equal((await page.evaluate(readSheet)).sheet.rows.length, last - first + 1);
              await page.emulateMedia({ media: "print" });
            }
            assert.equal(
              await page.evaluate(
                () => matchMedia("print").matches && !!document.querySelector("#sheet .sheet-key"),
              ),
              true,
            );
            const pdf = await page.pdf({ format, printBackground: true });
            fs.writeFileSync(path.join(screenshotDir, `${tag}-${format}.pdf`), pdf);
            assert.ok(
              pdfPages(pdf) >= 2,
              `${format}: the sheet, then the key, ${pdfPages(pdf)} pages`,
            );
            // Printed, the page is as it was: the sheet gone, the stepper back.
            assert.equal(await page.evaluate(() => document.getElementById("sheet").innerHTML), "");
            assert.equal(
              await page.evaluate(() => document.getElementById("stepper").hidden),
              false,
            );
          }
        },
      ),
  );
}

test("on a phone, a range the run does not have is refused in the dialog, which says why and keeps the focus", () =>
  withSitePage(
    held.browser,
    "times_table.html?input=7",
    { base: held.server.base, init: noPrintDialog, width: 390, height: 844 },
    async (page) => {
      await stepThrough(page);
      await printFromKeyboard(page, { blanks: "changes", from: 0, to: 5 });
      await page.waitForFunction(() => document.getElementById("sheet-error").textContent !== "");
      await page.screenshot({ path: path.join(screenshotDir, "worksheet-dialog-390-refused.png") });
      assert.match(await page.textContent("#sheet-error"), /whole numbers from 1 to 37/);
      assert.equal(await page.getAttribute("#sheet-error", "role"), "alert");
      assert.equal(await page.getAttribute("#sheet-from", "aria-invalid"), "true");
      assert.equal(await page.evaluate(() => document.activeElement.id), "sheet-from");
      assert.equal(await page.isVisible("#sheet-dialog"), true);
      assert.equal(await page.evaluate(() => document.documentElement.dataset.printed), undefined);
      // Fixed, it prints.
      await page.fill("#sheet-from", "3");
      await page.keyboard.press("Enter");
      await page.waitForFunction(() => document.documentElement.dataset.printed === "1");
      const read = await page.evaluate(readSheet);
      assert.equal(read.sheet.rows[0][0].text, "3");
      assert.equal(read.sheet.rows.length, 3);
      // After the printout, the page is as it was, the stepper at its step.
      await page.evaluate(() => dispatchEvent(new Event("afterprint")));
      assert.equal(await page.evaluate(() => document.getElementById("sheet").innerHTML), "");
      assert.equal(
        await page.evaluate(() => document.documentElement.classList.contains("printing-sheet")),
        false,
      );
      assert.equal(await page.evaluate(() => document.activeElement.id), "sheet-open");
    },
  ));
