// Editing a program's code in its page, and running the edit (editor.js):
// the editor loads only when Edit is clicked, and has line numbers, C++
// colours, undo and a way out by the keyboard; an edit is kept across a
// reload and Reset brings back the shipped code. With a stand-in compiler
// (assets/compile.js replaced in a copy of the site), Run shows the
// compiler's progress, a failed compile is written in the terminal and
// marked on its line, a warning does not stop the run, and Step through is
// off while an edit runs. With the real compiler (where the site has it),
// an edited times_table runs, from file:// and over http, a missing
// semicolon is named and marked, and an edit that runs without end is
// stopped at 5 s.
import assert from "node:assert/strict";
import {
  cpSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { edgeOfElement, nodeOfElement } from "../page/core/chart-ids.js";
import { stripColours } from "../page/core/diagnostics.js";
import { wrapWords } from "../page/core/messages.js";
import { addAxe, launchBrowser, serveSite, withSitePage } from "./browser.mjs";
import { COMPILE_MS, compiled } from "./editing.mjs";
import { root, screenshotDir, siteDir, wasmDir } from "./programs.mjs";
import { answer, settled, shownAfterCommand } from "./term.mjs";

mkdirSync(screenshotDir, { recursive: true });
const snap = (page, name) =>
  page.screenshot({ path: path.join(screenshotDir, `edit-${name}.png`) });

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser?.close());

const shipped = readFileSync(path.join(root, "times_table/main.cpp"), "utf8");
const key = "control-flow-examples:edit:times_table";

// The real compiler is in the site once build.mjs packs it (compiler.mjs)
// and the terminal can run a module it is given.
const realCompiler =
  (!existsSync(path.join(siteDir, "assets/compile.js")) ||
  !existsSync(path.join(siteDir, "assets/clang/toolchain.js"))
    ? "the site has no in-page compiler (assets/compile.js and assets/clang/toolchain.js)"
    : !readFileSync(path.join(siteDir, "assets/page.js"), "utf8").includes("useModule")
      ? "the site's page.js has no site.terminal.useModule, to run a compiled edit"
      : null) || false;

const button = (page, name) => page.getByRole("button", { name, exact: true });
const editorText = (page) => page.evaluate(() => globalThis.site.editor.editor.text());
const editorLoaded = (requests) => requests.some((url) => url.endsWith("/assets/codemirror.js"));

async function openEditor(page) {
  await button(page, "Edit").click();
  await page.waitForSelector(".cm-content");
}

// Puts the editor's cursor right after the first `text` in it (as a click
// there would), for the keyboard to edit from.
async function cursorAfter(page, text) {
  await page.evaluate((text) => {
    const { view } = globalThis.site.editor.editor;
    const at = view.state.doc.toString().indexOf(text);
    if (at < 0) throw new Error(`no ${JSON.stringify(text)} in the editor`);
    view.dispatch({ selection: { anchor: at + text.length } });
    view.focus();
  }, text);
}

// Replaces the first `from` in the editor by `to`, by the keyboard.
async function retype(page, from, to) {
  await cursorAfter(page, from);
  for (let i = 0; i < from.length; i++) await page.keyboard.press("Backspace");
  await page.keyboard.type(to);
}

const withPage = (file, options, body) => withSitePage(browser, file, options, body);

// Escape, then Tab, handed to the browser together: CodeMirror lets a Tab
// move on out of the editor only within 2 s of the Escape, which a slow
// machine's round trips between two presses of page.keyboard may pass.
async function escapeThenTab(page) {
  const cdp = await page.context().newCDPSession(page);
  const key = (type, key, code) =>
    cdp.send("Input.dispatchKeyEvent", {
      type,
      key,
      code: key,
      windowsVirtualKeyCode: code,
      nativeVirtualKeyCode: code,
    });
  await Promise.all([
    key("rawKeyDown", "Escape", 27),
    key("keyUp", "Escape", 27),
    key("rawKeyDown", "Tab", 9),
    key("keyUp", "Tab", 9),
  ]);
  await cdp.detach();
}

// A copy of the site, changed by change(dir); removed when done.
async function inCopy(change, body) {
  const dir = mkdtempSync(path.join(tmpdir(), "site-edit-"));
  try {
    cpSync(siteDir, dir, { recursive: true });
    change(dir);
    await body(dir);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

test("the editor loads only on Edit, and opens on the shipped code with line numbers, C++ colours and undo", () =>
  withPage("times_table.html", {}, async (page, { requests }) => {
    await settled(page);
    assert.ok(!editorLoaded(requests), "no editor before Edit");
    assert.ok(
      !requests.some((url) => url.endsWith("/assets/compile.js")),
      "no compiler before Run",
    );
    assert.ok(await button(page, "Edit").isVisible());
    assert.ok(
      !(await button(page, "Run").isVisible()) && !(await button(page, "Reset").isVisible()),
    );
    await openEditor(page);
    assert.ok(editorLoaded(requests));
    // The editor stands where the code was, with the focus, on the same text.
    assert.ok(!(await page.isVisible("#main-cpp pre.code")));
    assert.equal(
      await page.evaluate(() => document.activeElement.classList.contains("cm-content")),
      true,
    );
    assert.equal(await editorText(page), shipped);
    assert.equal(
      await page.getAttribute(".cm-content", "aria-label"),
      "times_table/main.cpp, to edit",
    );
    // The editor in sight (beside the terminal its lines wrap, and it may reach
    // past the screen's foot, where CodeMirror draws no lines).
    await page.evaluate(() => document.querySelector(".cm-editor").scrollIntoView());
    await page.waitForFunction(
      (n) => document.querySelectorAll(".cm-lineNumbers .cm-gutterElement").length > n,
      shipped.split("\n").length,
    );
    const gutter = await page.$$eval(".cm-lineNumbers .cm-gutterElement", (numbers) =>
      numbers.filter((n) => n.style.visibility !== "hidden").map((n) => n.textContent),
    );
    assert.deepEqual(
      gutter,
      shipped.split("\n").map((_, i) => String(i + 1)),
    );
    const tokens = await page.$$eval(".cm-content [class^='tok-']", (spans) =>
      spans.map((s) => [s.className, s.textContent]),
    );
    for (const [kind, text] of [
      ["tok-keyword", "for"],
      ["tok-keyword", "return"],
      [
        "tok-comment",
        "// Multiplication table: reads a number and writes it times 1 up to times 10.",
      ],
      ["tok-string", '"Enter a number"'],
      ["tok-number", "10"],
    ]) {
      assert.ok(
        tokens.some(([c, t]) => c.includes(kind) && t === text),
        `${text} is marked ${kind}`,
      );
    }
    // A keyword is in its colour, not the text's.
    const colours = await page.$eval(".cm-content .tok-keyword", (k) => [
      getComputedStyle(k).color,
      getComputedStyle(k.closest(".cm-line")).color,
    ]);
    assert.notEqual(colours[0], colours[1]);
    // Typing, then undo.
    await retype(page, "i <= 10", "i < 10");
    assert.equal(await editorText(page), shipped.replace("i <= 10", "i < 10"));
    await snap(page, "open");
    // Ctrl+Z until the shipped code is back, each press undoing something.
    // CodeMirror makes one undo step of keys less than 500 ms apart: on a
    // slow machine the keys of the edit (each a change) may take more than one.
    const keys = "i <= 10".length + "i < 10".length;
    for (let i = 0; i < keys && (await editorText(page)) !== shipped; i++) {
      const before = await editorText(page);
      await page.keyboard.press("Control+z");
      assert.notEqual(await editorText(page), before, "Ctrl+Z undoes");
    }
    assert.equal(await editorText(page), shipped);
    assert.equal(await page.isVisible("#edit-keys"), true);
  }));

const inEditor = (page) =>
  page.evaluate(() => document.activeElement.classList.contains("cm-content"));

test("tabbing into the editor and through it changes no code: Tab moves on until the reader types", () =>
  withPage("times_table.html", {}, async (page) => {
    await settled(page);
    await page.evaluate((key) => localStorage.removeItem(key), key);
    await openEditor(page);
    assert.ok(await inEditor(page), "Edit puts the focus in the editor");
    await page.keyboard.press("Tab");
    assert.equal(
      await page.evaluate(() => document.activeElement.id),
      "edit-run",
      "Tab: on to Run",
    );
    await page.keyboard.press("Shift+Tab");
    assert.ok(await inEditor(page), "Shift+Tab: back in");
    await page.keyboard.press("Shift+Tab");
    assert.equal(await inEditor(page), false, "Shift+Tab again: out before it");
    await page.keyboard.press("Tab");
    assert.ok(await inEditor(page), "Tab: in again");
    await page.keyboard.press("Tab");
    assert.equal(await inEditor(page), false, "Tab: on past it");
    assert.equal(await editorText(page), shipped, "no Tab indented");
    // A timer of the page's own, longer than the edit's keeping waits: the
    // page's timers run in the order they are due, whatever the load.
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 300)));
    assert.equal(
      await page.evaluate((key) => localStorage.getItem(key), key),
      null,
      "no edit kept",
    );
  }));

test("once the reader types, Tab indents, and Escape then Tab moves on out of it, Shift+Tab back", () =>
  withPage("times_table.html", {}, async (page) => {
    await settled(page);
    await openEditor(page);
    await cursorAfter(page, "{\n");
    await page.keyboard.type("x");
    await page.keyboard.press("Backspace");
    await page.keyboard.press("Tab");
    const text = await editorText(page);
    assert.notEqual(text, shipped, "Tab indents");
    assert.ok(await inEditor(page), "Tab stays");
    await escapeThenTab(page);
    assert.equal(
      await page.evaluate(() => document.activeElement.id),
      "edit-run",
      "Escape, Tab: on to Run",
    );
    assert.equal(await editorText(page), text, "that Tab did not indent");
    await page.keyboard.press("Shift+Tab");
    assert.ok(await inEditor(page), "Shift+Tab: back in");
    // Back in, Tab moves on again until the reader types.
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement.id), "edit-run");
    assert.equal(await editorText(page), text, "that Tab did not indent either");
    await page.keyboard.press("Shift+Tab");
    // ← and → in the editor move the cursor, not to another program's page.
    const url = page.url();
    await page.keyboard.press("ArrowLeft");
    assert.equal(page.url(), url);
  }));

test("an edit is kept across a reload, and Reset asks first, then brings back the shipped code", () =>
  withPage("times_table.html", {}, async (page, { requests }) => {
    await settled(page);
    await page.evaluate((key) => localStorage.removeItem(key), key);
    await openEditor(page);
    await retype(page, "i <= 10", "i < 10");
    const edited = shipped.replace("i <= 10", "i < 10");
    await page.reload();
    await settled(page);
    // The page opens as it always does, and says that an edit is kept.
    assert.ok(await page.isVisible("#main-cpp pre.code"));
    assert.match(
      await page.textContent("#edit-what"),
      /^Your edit of this code is kept in this browser: Edit to see it/,
    );
    assert.equal(
      requests.filter((url) => url.endsWith("/assets/codemirror.js")).length,
      1,
      "no editor loaded on reload",
    );
    await snap(page, "kept");
    await openEditor(page);
    assert.equal(await editorText(page), edited);
    // Reset asks; dismissed, nothing changes.
    const asked = [];
    page.once("dialog", (dialog) => {
      asked.push(dialog.message());
      dialog.dismiss();
    });
    await button(page, "Reset").click();
    assert.match(asked[0], /shipped code of times_table/);
    assert.equal(await editorText(page), edited);
    page.once("dialog", (dialog) => dialog.accept());
    await button(page, "Reset").click();
    assert.equal(await editorText(page), shipped);
    assert.equal(await page.evaluate((key) => localStorage.getItem(key), key), null);
    await page.reload();
    await settled(page);
    assert.doesNotMatch(await page.textContent("#edit-what"), /kept/);
  }));

// ---- With a stand-in compiler ---------------------------------------------------

// A compileProgram that gives what the test sets in standIn.result, after
// progress that the test steps through (standIn.next()) when standIn.gated;
// put where assets/compile.js puts the real one. Its compileTraced says
// why the edit cannot be traced, as the real one does for an edit without main.
const standInScript = (wasm) => `
globalThis.site.lazy.compiler = {
compileTraced: async (source) => (standIn.traced.push(source), { ok: false, why: "This edit cannot be stepped through: it has no main() to step through (stepping follows int main())." }),
compileProgram: async function (source, { onProgress }) {
  const step = () => standIn.gated && new Promise((resolve) => (standIn.next = resolve));
  standIn.sources.push(source);
  onProgress({ loaded: 0, total: 40e6 });
  await step();
  onProgress({ loaded: 30e6, total: 40e6 });
  await step();
  onProgress({ phase: "compiling" });
  await step();
  const result = standIn.result;
  if (result.reject) throw new Error(result.reject);
  return Object.assign({ wasm: result.ok ? Uint8Array.from(atob("${wasm}"), (c) => c.charCodeAt(0)) : null }, result);
} };
`;
const standIn = (dir) =>
  writeFileSync(
    path.join(dir, "assets/compile.js"),
    standInScript(readFileSync(path.join(wasmDir, "times_table.wasm")).toString("base64")),
  );

// Records what the page hands the terminal and the events it sends, and
// holds what the stand-in compiler is to do.
function watch() {
  globalThis.standIn = { sources: [], traced: [], gated: false, result: null, next: null };
  globalThis.watched = { modules: [], events: [] };
  addEventListener("load", () => {
    const terminal = globalThis.site.terminal;
    terminal.addEventListener("program-changed", (event) => watched.events.push(event.detail));
    const real = terminal.useModule;
    terminal.useModule = (bytes, options) => {
      watched.modules.push({
        bytes: bytes.length,
        magic: Array.from(bytes.subarray(0, 4)),
        options,
      });
      if (real) real.call(terminal, bytes, options);
    };
  });
}

const semicolon = {
  ok: false,
  diagnostics:
    "\x1b[1mmain.cpp:8:47: \x1b[0m\x1b[0;1;31merror: \x1b[0m\x1b[1mexpected ';' after expression\x1b[0m\n" +
    '    8 |     std::cout << "Enter a number" << std::endl\n      |                                                  ^\n1 error generated.\n',
  errors: [{ line: 8, column: 47, message: "expected ';' after expression", severity: "error" }],
};

// The colour of the terminal's first cell that begins `text`: [palette?, colour],
// once xterm.js has taken in all the text it was given (it does so in its own time).
const terminalColour = (page, text) =>
  page.evaluate(async (text) => {
    const { term } = globalThis.site.terminal;
    await new Promise((resolve) => term.write("", resolve));
    const buffer = term.buffer.active;
    for (let y = 0; y < buffer.length; y++) {
      const line = buffer.getLine(y);
      const x = line.translateToString(true).indexOf(text);
      if (x >= 0) return [line.getCell(x).isFgPalette(), line.getCell(x).getFgColor()];
    }
    return null;
  }, text);

const lineClasses = (page, n) =>
  page.$eval(`.cm-content > .cm-line:nth-child(${n})`, (line) => line.className);

test("with a stand-in compiler, Run shows the progress, and a failed compile is in the terminal in colour and on its line", () =>
  inCopy(standIn, (dir) =>
    withPage("times_table.html", { dir, init: watch }, async (page) => {
      await settled(page);
      await openEditor(page);
      await cursorAfter(page, "std::endl;");
      await page.keyboard.press("Backspace");
      const edited = await editorText(page);
      await page.evaluate(
        (result) => Object.assign(globalThis.standIn, { gated: true, result }),
        semicolon,
      );
      await button(page, "Run").click();
      // The bar shows the bytes loaded, then "Compiling…" with no end told.
      await page.waitForFunction(() => globalThis.standIn?.next);
      const bar = () =>
        page.$eval("#edit-progress", (p) => [
          p.max,
          p.getAttribute("value"),
          p.closest("[hidden]") === null,
        ]);
      assert.deepEqual(await bar(), [40e6, "0", true]);
      assert.equal(await page.textContent("#edit-progress-text"), "0.0 of 40.0 MB");
      await page.evaluate(() => globalThis.standIn.next());
      await page.waitForFunction(() => document.getElementById("edit-progress").value === 30e6);
      assert.equal(await page.textContent("#edit-progress-text"), "30.0 of 40.0 MB");
      await snap(page, "loading");
      assert.equal(await button(page, "Run").getAttribute("aria-disabled"), "true");
      await page.evaluate(() => globalThis.standIn.next());
      await page.waitForFunction(
        () => document.getElementById("edit-status").textContent === "Compiling…",
      );
      // Said once: under the editor, not beside the bar as well.
      assert.equal(await page.textContent("#edit-progress-text"), "");
      assert.equal(await page.$eval("#edit-progress", (p) => p.hasAttribute("value")), false);
      await page.evaluate(() => globalThis.standIn.next());
      await page.waitForFunction(() =>
        document.getElementById("edit-status").classList.contains("error"),
      );
      assert.equal(await page.isVisible("#edit-progress-box"), false);
      assert.equal(await page.evaluate(() => globalThis.standIn.sources[0]), edited);
      // Said under the editor, with the line and column; the line is marked.
      assert.match(
        await page.textContent("#edit-status"),
        /did not compile: 1 error, the first at line 8, column 47: expected ';' after expression\. The code is as you left it\./,
      );
      assert.match(await lineClasses(page, 8), /cm-problemLine-error/);
      assert.doesNotMatch(await lineClasses(page, 7), /cm-problemLine/);
      assert.equal(await page.locator(".cm-gutter-lint .cm-lint-marker-error").count(), 1);
      assert.equal(
        await page.textContent("#edit-problems li"),
        "Line 8, column 47 error: expected ';' after expression",
      );
      await snap(page, "failed");
      // In the terminal, in clang's colours: the error in red.
      const [palette, colour] = await terminalColour(page, "error:");
      assert.ok(palette && (colour === 1 || colour === 9), `error: in palette colour ${colour}`);
      assert.match(
        await page.evaluate(() =>
          globalThis.site.terminal.term.buffer.active.getLine(0).translateToString(),
        ),
        /times_table/,
      );
      // Nothing ran, the text is as it was, and stepping is as before.
      assert.deepEqual(await page.evaluate(() => globalThis.watched), { modules: [], events: [] });
      assert.equal(await editorText(page), edited);
      assert.equal(await page.isEnabled("#step-start"), true);
      // The program that waited for input before is stopped, and says so:
      // what is typed at the terminal now reaches no program.
      assert.equal(await page.evaluate(() => globalThis.site.terminal.state), "stopped");
      assert.equal(
        await page.textContent("#terminal-status"),
        "The edit did not compile, so it was not run, and the program before it was stopped.",
      );
      const stale = await page.evaluate(() => globalThis.site.terminal.shown);
      assert.match(stale, /1 error generated\.\r\n.*The edit did not compile, so it was not run/s);
      await page.click("#terminal");
      await page.keyboard.type("7");
      await page.keyboard.press("Enter");
      await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 300)));
      assert.equal(await page.evaluate(() => globalThis.site.terminal.shown), stale);
      // The place is a button that takes the cursor there.
      await page.click("#edit-problems button.problem-place");
      assert.equal(
        await page.evaluate(() => {
          const { view } = globalThis.site.editor.editor;
          const at = view.state.selection.main.head;
          const line = view.state.doc.lineAt(at);
          return [
            line.number,
            at - line.from + 1,
            document.activeElement.classList.contains("cm-content"),
          ].join();
        }),
        "8,47,true",
      );
    }),
  ));

// What a failed compile says of the program before it, each case from a
// fresh page: that it was stopped only where one was running; and the
// page's sentence on the terminal breaks between words, at its 80 columns.
test("with a stand-in compiler, a failed compile says the program before it was stopped only where one ran", () =>
  inCopy(standIn, (dir) =>
    withPage("times_table.html", { dir, init: watch }, async (page) => {
      const cases = [
        // [what, what is done before Run, the state it leaves, what the terminal says]
        [
          "a program waiting for input",
          async () => {},
          "waiting",
          "The edit did not compile, so it was not run, and the program before it was stopped.",
        ],
        [
          "a program that has ended",
          () => answer(page, "7"),
          "exited",
          "The edit did not compile, so it was not run.",
        ],
      ];
      for (const [what, before, state, words] of cases) {
        await page.reload();
        assert.equal(await settled(page), "waiting", what);
        await page.click("#terminal");
        await before();
        assert.equal(await settled(page), state, what);
        await page.evaluate((result) => Object.assign(globalThis.standIn, { result }), semicolon);
        await openEditor(page);
        await button(page, "Run").click();
        await page.waitForFunction(() => globalThis.site.terminal.state === "stopped");
        assert.equal(await page.textContent("#terminal-status"), words, what);
        const screen = stripColours(await shownAfterCommand(page));
        assert.ok(screen.endsWith(`${wrapWords(words, 80)}\n`), `${what}: ${screen}`);
      }
    }),
  ));

test("with a stand-in compiler, an edit that compiles with a warning runs, and Step through steps the edit: where it cannot be traced, the stepper says why", () =>
  inCopy(standIn, (dir) =>
    withPage("times_table.html", { dir, init: watch }, async (page) => {
      await settled(page);
      await openEditor(page);
      await page.evaluate(() => {
        globalThis.standIn.result = {
          ok: true,
          diagnostics: "main.cpp:6:22: warning: unused variable 'x' [-Wunused-variable]\n",
          errors: [
            {
              line: 6,
              column: 22,
              message: "unused variable 'x' [-Wunused-variable]",
              severity: "warning",
            },
          ],
        };
      });
      await page.keyboard.press("Control+Enter"); // as Run does
      await page.waitForFunction(() => globalThis.watched.modules.length === 1);
      const watched = await page.evaluate(() => globalThis.watched);
      assert.deepEqual(watched.modules[0].magic, [0, 0x61, 0x73, 0x6d]);
      assert.deepEqual(watched.modules[0].options, { edited: true });
      assert.deepEqual(watched.events, [{ edited: true }]);
      assert.match(
        await page.textContent("#edit-status"),
        /^Your edit runs in the terminal, with 1 warning: the first at line 6, column 22: unused variable 'x'/,
      );
      assert.match(await lineClasses(page, 6), /cm-problemLine-warning/);
      // Stepping steps the edit: nothing is turned off, and nothing is
      // traced until Step through is asked for.
      assert.equal(await page.isEnabled("#step-start"), true);
      assert.equal(await page.isVisible("#step-edited"), false);
      for (const disabled of await page.$$eval("button.step-session", (buttons) =>
        buttons.map((b) => b.disabled),
      )) {
        assert.equal(disabled, false);
      }
      assert.deepEqual(await page.evaluate(() => globalThis.standIn.traced), []);
      await page.click("#step-start");
      await page.waitForFunction(() =>
        document.getElementById("step-status").classList.contains("error"),
      );
      assert.equal(
        await page.textContent("#step-status"),
        "This edit cannot be stepped through: it has no main() to step through (stepping follows int main()).",
      );
      assert.equal(await page.isVisible("#stepper"), false);
      assert.deepEqual(await page.evaluate(() => globalThis.standIn.traced), [
        await page.evaluate(() => globalThis.standIn.sources[0]),
      ]);
      await snap(page, "edited-runs");
      // Reset, with nothing changed in the editor, asks nothing and runs the shipped module again.
      await button(page, "Reset").click();
      const back = await page.evaluate(() => globalThis.watched);
      assert.equal(back.modules.length, 2);
      assert.deepEqual(back.modules[1].options, { edited: false });
      assert.equal(
        back.modules[1].bytes,
        readFileSync(path.join(wasmDir, "times_table.wasm")).length,
      );
      assert.deepEqual(back.events, [{ edited: true }, { edited: false }]);
      assert.equal(await page.isEnabled("#step-start"), true);
      assert.equal(await page.isVisible("#step-edited"), false);
      assert.equal(await page.locator(".cm-problemLine").count(), 0);
    }),
  ));

// axe-core's WCAG 2.2 A and AA rules on the page as it stands.
async function violations(page) {
  await addAxe(page);
  return page.evaluate(async () => {
    const tags = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "wcag22aa"];
    const result = await globalThis.axe.run(document, { runOnly: { type: "tag", values: tags } });
    return result.violations.map(
      (v) =>
        `${v.id}: ${v.help}: ${v.nodes
          .slice(0, 3)
          .map((n) => n.target.join(" "))
          .join(", ")}`,
    );
  });
}

test("the editor and what the compiler said break no WCAG 2.2 A or AA rule, wide and narrow, light and dark", () =>
  inCopy(standIn, async (dir) => {
    const problems = [];
    for (const [width, colorScheme] of [
      [1280, "light"],
      [390, "dark"],
    ]) {
      await withPage("times_table.html", { dir, init: watch, width }, async (page, opened) => {
        await page.emulateMedia({ colorScheme });
        await settled(page);
        await openEditor(page);
        await page.evaluate(() => {
          globalThis.standIn.result = {
            ok: true,
            diagnostics: "main.cpp:6:22: warning: unused variable 'x'\n",
            errors: [
              { line: 6, column: 22, message: "unused variable 'x'", severity: "warning" },
              {
                line: 8,
                column: 47,
                message: "expected ';' after expression",
                severity: "error",
              },
            ],
          };
        });
        await button(page, "Run").click();
        await page.waitForFunction(() => globalThis.watched.modules.length === 1);
        await page.locator("#main-cpp").scrollIntoViewIfNeeded();
        await snap(page, `said-${width}-${colorScheme}`);
        assert.deepEqual(opened.errors, []);
        for (const found of await violations(page))
          problems.push(`${width} px, ${colorScheme}: ${found}`);
        opened.ranAxe = true; // axe's own reads of the style sheets, which file:// refuses
      });
    }
    assert.deepEqual(problems, []);
  }));

const failures = [
  {
    name: "a compiler that cannot be loaded",
    result: {
      reject:
        "The compiler could not be loaded: a file of this page is missing (assets/clang/toolchain.js). " +
        "Build the site again, or copy the whole folder.",
    },
    said: /^The compiler could not be loaded: a file of this page is missing \(assets\/clang\/toolchain\.js\)\. Build the site again/,
  },
  {
    name: "a compile stopped at 60 s",
    result: {
      ok: false,
      diagnostics: "\x1b[1;31mThe compiler was stopped: it took longer than 60 s.\x1b[0m\n",
      errors: [
        {
          line: null,
          column: null,
          message: "The compiler was stopped: it took longer than 60 s.",
          severity: "error",
        },
      ],
    },
    said: /^The edit did not compile: The compiler was stopped: it took longer than 60 s\. The code is as you left it\.$/,
  },
  {
    name: "a site without assets/compile.js",
    remove: true,
    said: /^The compiler could not be loaded: a file of this page is missing \(assets\/compile\.js\)/,
  },
];

test("a compile that cannot be done says why, and leaves the code as it was", async () => {
  for (const { name, result, said, remove } of failures) {
    await inCopy(
      (dir) => (remove ? rmSync(path.join(dir, "assets/compile.js")) : standIn(dir)),
      (dir) =>
        withPage("times_table.html", { dir, init: watch }, async (page, opened) => {
          await settled(page);
          await openEditor(page);
          await retype(page, "i <= 10", "i < 10");
          if (result)
            await page.evaluate((result) => {
              globalThis.standIn.result = result;
            }, result);
          await button(page, "Run").click();
          await page.waitForFunction(() =>
            document.getElementById("edit-status").classList.contains("error"),
          );
          assert.match(await page.textContent("#edit-status"), said, name);
          assert.equal(await editorText(page), shipped.replace("i <= 10", "i < 10"), name);
          assert.equal(await page.evaluate(() => globalThis.watched.modules.length), 0, name);
          assert.equal(await button(page, "Run").getAttribute("aria-disabled"), null, name);
          if (remove) opened.errors.length = 0; // the missing file's failed load is logged
        }),
    );
  }
});

// ---- With the real compiler ---------------------------------------------------------

// The steps of the edit `i < 10` on the input 7, as gdb's `next` gives
// them on its native build (site.edittrace holds the traced build to that,
// step by step): each step's line, and num, i and c ("?" unset).
const editSteps = (() => {
  const steps = [
    [6, "?", "?", "?"],
    [8, "0", "?", "?"],
    [9, "0", "?", "?"],
    [10, "7", "?", "?"],
    [12, "7", "?", "?"],
  ];
  for (let i = 1; i < 10; i++) {
    steps.push([15, "7", `${i}`, i === 1 ? "?" : `${7 * (i - 1)}`]);
    steps.push([16, "7", `${i}`, `${7 * i}`]);
    steps.push([12, "7", `${i}`, `${7 * i}`]);
  }
  steps.push([20, "7", "10", "63"], [0]);
  return steps;
})();

// Each step of the stepper's run as stepView shows it, in editSteps' form,
// with the step's words (a later check may want them).
const shownSteps = (page) =>
  page.evaluate(() => {
    const { stepper } = globalThis.site;
    return stepper.trace.steps.map((step, k) => {
      const { locals } = stepper.view(k);
      return [step.end ? 0 : step.line, ...locals.map((local) => local.value)];
    });
  });

// Walks the stepper's run with → from its first step: at each step of
// main, the chart's lit box (or arrow) must be one that the chart's lines
// comment (the drawn box's data-lines) places on the step's line. Returns what was lit where it must not be.
async function walkLit(page) {
  const wrong = [];
  const count = await page.evaluate(() => globalThis.site.stepper.trace.steps.length);
  await page.keyboard.press("Home");
  for (let k = 0; k < count; k++) {
    const seen = await page.evaluate(() => {
      const { stepper } = globalThis.site;
      const step = stepper.trace.steps[stepper.step];
      const lit = document.querySelector("#step-chart .chart-drawn .current");
      const id = lit?.id ?? "";
      const source = document.querySelector("#step-chart .chart-drawn")?.dataset.lines ?? "";
      const pairs = source.split(";").map((pair) => pair.trim().split("="));
      const onLine = pairs
        .filter(([, place]) => place && Number(place.split(":")[0]) === step.line)
        .map(([name]) => name);
      const names = pairs.flatMap(([name]) => name.split("->"));
      return { step: stepper.step, end: !!step.end, line: step.line, id, names, onLine };
    });
    const edge = edgeOfElement(seen.id, seen.names);
    seen.target = nodeOfElement(seen.id) ?? (edge ? `${edge.from}->${edge.to}` : null);
    if (!seen.end && !seen.onLine.includes(seen.target))
      wrong.push(`step ${seen.step}, line ${seen.line}: ${seen.target} lit, of ${seen.onLine}`);
    if (k + 1 < count) await page.keyboard.press("ArrowRight");
  }
  return wrong;
}

// The table, 7 times 1 to 9: what the edit `i < 10` writes for 7.
const table =
  "Enter a number\n7\nThe multiplication table is as follows: \n" +
  Array.from({ length: 9 }, (_, i) => `${7 * (i + 1)}\n`).join("") +
  "$ ";

for (const where of ["file://", "http"]) {
  test(
    `an edited times_table (i < 10) compiles in the page and runs in its terminal, from ${where}`,
    { skip: realCompiler, timeout: 4 * COMPILE_MS },
    async () => {
      const server = where === "http" ? await serveSite(siteDir) : null;
      try {
        await withPage("times_table.html", { base: server?.base }, async (page, opened) => {
          await settled(page);
          await openEditor(page);
          if (where === "file://") {
            // First a missing semicolon: named, marked, and nothing runs.
            await cursorAfter(page, "std::endl;");
            await page.keyboard.press("Backspace");
            await button(page, "Run").click();
            await page.waitForSelector("#edit-progress-box:not([hidden])");
            await compiled(page);
            assert.match(
              await page.textContent("#edit-status"),
              /did not compile: 1 error, the first at line 8, column \d+: expected ';'/,
            );
            assert.match(await lineClasses(page, 8), /cm-problemLine-error/);
            assert.ok(await terminalColour(page, "error:"), "the diagnostics are in the terminal");
            await snap(page, "real-failed");
            await page
              .locator(".run-terminal")
              .screenshot({ path: path.join(screenshotDir, "edit-real-failed-terminal.png") });
            await cursorAfter(page, "std::endl");
            await page.keyboard.type(";");
          }
          await retype(page, "i <= 10", "i < 10");
          await button(page, "Run").click();
          await compiled(page);
          assert.match(await page.textContent("#edit-status"), /^Your edit runs in the terminal/);
          assert.equal(await settled(page), "waiting");
          await answer(page, "7");
          assert.equal(await settled(page), "exited");
          assert.equal(await shownAfterCommand(page), table);
          assert.equal(await page.isEnabled("#step-start"), true);
          await snap(page, `real-runs-${where === "http" ? "http" : "file"}`);
          // Step through steps the edit, on its own input: its code, with its
          // line marks, and the chart drawn from its code, lit step by step.
          await page.click("#step-start");
          await page.waitForFunction(() => globalThis.site.stepper.step === 0, null, {
            timeout: COMPILE_MS,
          });
          assert.deepEqual(await shownSteps(page), editSteps);
          assert.match(await page.textContent("#step-code .line[data-line='12']"), /i < 10/);
          assert.equal(
            await page.locator("#step-code .line.current").getAttribute("data-line"),
            "6",
          );
          // The chart comes after the first step, drawn from the edit's code.
          await page.waitForSelector("#step-chart .chart-drawn svg", { timeout: COMPILE_MS });
          assert.equal(await page.isVisible("#step-chart-note"), true);
          assert.match(await page.textContent("#step-chart-note"), /drawn from your edit's code/);
          assert.equal(await page.isVisible("#step-chart .chart-drawn svg"), true);
          assert.match(await page.textContent("#step-chart .chart-drawn"), /i < 10/);
          // The guide's own chart stays in the guide, the shipped code's.
          assert.equal(
            await page.locator("figure.chart .chart-box svg#chart-times_table").count(),
            1,
          );
          await snap(page, `real-edit-chart-${where === "http" ? "http" : "file"}`);
          assert.deepEqual(await walkLit(page), [], "each step lights a box on its line");
          await page.keyboard.press("Home");
          if (where !== "file://") return;
          await page.keyboard.press("End");
          assert.equal(
            await page.evaluate(() => globalThis.site.stepper.step),
            editSteps.length - 1,
          );
          assert.match(await page.textContent("#step-text"), /exit status 0/);
          assert.equal(await page.locator("#step-chart .current, #step-chart .taken").count(), 0);
          assert.equal(await page.locator("#main-cpp .line.current").count(), 0);
          await page.keyboard.press("ArrowLeft");
          assert.equal(
            await page.locator("#step-code .line.current").getAttribute("data-line"),
            "20",
          );
          await snap(page, "real-edit-stepped");
          assert.deepEqual(await violations(page), [], "the stepper on an edit");
          await page.emulateMedia({ colorScheme: "dark" });
          assert.deepEqual(await violations(page), [], "the stepper on an edit, dark");
          await page.emulateMedia({ colorScheme: "light" });
          opened.ranAxe = true; // axe's own reads of the style sheets, which file:// refuses
          await page.setViewportSize({ width: 390, height: 844 });
          await page.click("#step-tab-chart");
          await snap(page, "real-edit-stepped-chart-390");
          await page.click("#step-tab-code");
          await page.setViewportSize({ width: 1280, height: 800 });
          // The session's "Type and step through" steps the edit too, with the
          // build made once for its text.
          await page.keyboard.press("Escape");
          await page.locator("button.step-session").first().click();
          await page.waitForFunction(() => globalThis.site.stepper.step === 0, null, {
            timeout: COMPILE_MS,
          });
          assert.deepEqual(await shownSteps(page), editSteps);
          assert.match(await page.textContent("#step-code .line[data-line='12']"), /i < 10/);
        });
      } finally {
        server?.close();
      }
    },
  );
}

test(
  "an edit that runs without end is stopped at 5 s, and the page still answers",
  { skip: realCompiler, timeout: 3 * COMPILE_MS },
  () =>
    withPage("times_table.html", {}, async (page) => {
      await settled(page);
      await openEditor(page);
      await retype(page, "i++) {", ") {");
      await retype(page, "std::cout << c << std::endl;", 'std::cout << "";');
      await button(page, "Run").click();
      await compiled(page);
      assert.match(await page.textContent("#edit-status"), /^Your edit runs in the terminal/);
      assert.equal(await settled(page), "waiting");
      await page.keyboard.type("7");
      const started = Date.now();
      await page.keyboard.press("Enter");
      // The page answers while the edit runs: the editor takes a key.
      await cursorAfter(page, 'std::cout << "";');
      await page.keyboard.type(" ");
      assert.match(await editorText(page), /std::cout << ""; /);
      assert.equal(await page.evaluate(() => globalThis.site.terminal.state), "running");
      assert.equal(await settled(page), "stopped");
      const took = Date.now() - started;
      assert.ok(took >= 4900 && took < 9000, `stopped after ${took} ms`);
      assert.match(
        await page.textContent("#terminal-status"),
        /ran for 5 s without ending, so it was stopped/,
      );
    }),
);

test(
  "an edit that crashes says so as a shell does, with its line; one that throws is told that exceptions are off",
  { skip: realCompiler, timeout: 3 * COMPILE_MS },
  () =>
    withPage("times_table.html", {}, async (page) => {
      await settled(page);
      await openEditor(page);
      const product =
        "c = static_cast<int>(static_cast<unsigned>(num) * static_cast<unsigned>(i));";
      const line = shipped.split("\n").findIndex((text) => text.includes(product)) + 1;
      await retype(page, product, "c = num / (i - 3);");
      await button(page, "Run").click();
      await compiled(page);
      assert.equal(await settled(page), "waiting");
      await answer(page, "7");
      const end = await page.evaluate(() => globalThis.site.terminal.settled());
      assert.deepEqual(end, { state: "exited", status: 136 });
      const words = `Division by zero (status 136) at line ${line}: undefined behaviour: an integer was divided by zero (or the most negative number of its type by -1).`;
      assert.equal(await page.textContent("#terminal-status"), `${words} Run again`);
      // In the terminal: what ran before it, then the words, broken between
      // words at its 80 columns, and the shell's prompt.
      const shown = stripColours(await shownAfterCommand(page));
      assert.ok(shown.endsWith(`-3\n-7\n${wrapWords(words, 80)}\n$ `), shown);
      await snap(page, "crashed");

      await cursorAfter(page, "int main()\n{");
      await page.keyboard.type("\n    try { throw 1; } catch (int) {}");
      await button(page, "Run").click();
      await compiled(page);
      assert.match(
        await page.textContent("#edit-status"),
        /did not compile.*Exceptions are off in the page's compiler\.$/,
      );
      assert.ok(await page.isVisible("#edit-note"));
      assert.match(
        await page.textContent("#edit-note"),
        /^Exceptions are off in the page's compiler: .*try, throw and catch do not compile here/,
      );
      await snap(page, "exceptions");
      // A compile without them takes the note away.
      await cursorAfter(page, "try { throw 1; } catch (int) {}");
      for (let i = 0; i < "try { throw 1; } catch (int) {}".length; i++)
        await page.keyboard.press("Backspace");
      await button(page, "Run").click();
      await compiled(page);
      assert.ok(!(await page.isVisible("#edit-note")));
    }),
);
