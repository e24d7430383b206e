// Editing the page's code, and running the edit in the page's terminal.
//
// Edit turns the code into an editor: CodeMirror, bundled at build time into
// assets/codemirror.js (editor/codemirror.js, by site/build/editor.mjs),
// which is added to the page on the first click, so that a page that is
// only read loads none of it. Run compiles the editor's text in the page
// (site.lazy.compiler, assets/compile.js, also loaded on first use, with
// the compiler it loads in turn) and says so with "edit-compiled": the page
// (page.js) hands the module to the terminal, which runs it as it runs the
// shipped program, and writes there what the compiler said. What the
// compiler said also goes on the editor's lines, and is listed under the
// editor. Reset puts back the shipped code, after asking, and says so with
// "edit-reset".
//
// An edit is kept in the browser (localStorage), a key a program, as it is
// typed. A page opened again shows the shipped code and says that an edit is
// kept: Edit opens it.
//
// Events, on the object createEditor returns (an EventTarget):
//   "edit-compiled"  Run compiled the edit (detail {ok, wasm, diagnostics,
//                    problems, source}: ok and wasm where it compiled;
//                    diagnostics, clang's text in colour; problems,
//                    core/diagnostics.js's; source, the text compiled)
//
// traceFor(source) builds the traced module of an edit that Run compiled,
// for stepping through it (compile.js's compileTraced, once for each text).
//   "edit-reset"     Reset put back the shipped code (detail {running}: the
//                    terminal was running the edit, and should run the shipped build)
import { site } from "../core/handle.js";
import { loadScript } from "../core/load-script.js";
import { fileMissing } from "../core/messages.js";

const STORE = "control-flow-examples:edit:";

// Said under the compiler's words where try or throw did not compile.
const EXCEPTIONS_OFF =
  "Exceptions are off in the page's compiler: its C++ library is built without them, " +
  "so try, throw and catch do not compile here, though they do with a native compiler. " +
  "An exception that the library throws ends the run (Aborted, with its message).";
// Said where a call that starts another program is not declared (wasi-libc
// leaves them out: the page has no other program to run).
const processCalls =
  /(?:identifier|named) '(fork|vfork|popen|pclose|exec(?:l|lp|le|v|vp|ve)|wait|waitpid)'/;
const processesOff = (name) =>
  `${name}() cannot work in the page: a program here cannot start another program ` +
  "(no shell, no fork, exec or popen), so its C library does not declare it; system() " +
  "compiles, and ends the run where it is called. Natively, it needs <unistd.h> (or <cstdio> for popen).";

/**
 * @typedef {EventTarget & {readonly edited: boolean, readonly editor: object|null,
 *   readonly kept: string|null, key: string, shipped: string,
 *   setRunning(edited: boolean): void, runText(text: string): Promise<void>,
 *   traceFor(source: string): Promise<object>}} EditorApi
 */

/**
 * Makes the Edit, Run and Reset of the page's code (editor/markup.js).
 * @param {{program: string, figure: HTMLElement}} options  figure: the code's
 *   figure, which holds the editor's elements
 * @returns {EditorApi}
 */
export function createEditor({ program, figure }) {
  const api = new EventTarget();
  const emit = (type, detail) => api.dispatchEvent(new CustomEvent(type, { detail }));
  const $ = (id) => document.getElementById(id);
  const holder = $("editor");
  const bar = $("edit-bar");
  const key = STORE + program;
  const shipped = figure.querySelector("pre code").textContent + (holder.dataset.end || "");
  const openButton = $("edit-open");
  const runButton = $("edit-run");
  const resetButton = $("edit-reset");
  const what = $("edit-what");
  const keys = $("edit-keys");
  const differences = $("edit-differences");
  const problemList = $("edit-problems");
  const note = $("edit-note");
  const progressBox = $("edit-progress-box");
  const progress = $("edit-progress");
  const progressText = $("edit-progress-text");
  const status = $("edit-status");

  function say(text, error = false) {
    status.textContent = text;
    status.classList.toggle("error", error);
  }

  // --- The kept edit -----------------------------------------------------------

  function kept() {
    try {
      return localStorage.getItem(key);
    } catch {
      return null; // storage is off in this browser: edits last as long as the page
    }
  }
  let notKept = false; // said that the edit is too large to keep
  function keep(text) {
    try {
      if (text === shipped) localStorage.removeItem(key);
      else localStorage.setItem(key, text);
      notKept = false;
    } catch (error) {
      // Storage is off, or full (a browser keeps about 5 million characters
      // a site): the edit stays in the editor, and an older edit kept is
      // dropped, so that it is never offered in this one's place.
      try {
        localStorage.removeItem(key);
      } catch {
        // storage is off: nothing is kept
      }
      if (error instanceof DOMException && error.name === "QuotaExceededError" && !notKept) {
        notKept = true;
        say(
          `This edit is too large to keep in the browser (${text.length.toLocaleString("en")} characters, where it keeps about 5 million): it lasts only while the page is open.`,
          true,
        );
      }
    }
  }
  let keepTimer = 0;
  function keepSoon(text) {
    clearTimeout(keepTimer);
    keepTimer = setTimeout(() => keep(text), 200);
  }
  addEventListener("pagehide", () => {
    if (editor && keepTimer) keep(editor.text());
  });

  // --- The editor -------------------------------------------------------------

  let editor = null;
  let opening = false;
  async function open(given = null) {
    if (editor || opening) return;
    opening = true;
    openButton.setAttribute("aria-disabled", "true");
    say("Loading the editor…");
    try {
      await loadScript("assets/codemirror.js");
      if (!site.lazy.codemirror) throw new Error("assets/codemirror.js");
    } catch {
      say(fileMissing("The editor", "assets/codemirror.js"), true);
      openButton.removeAttribute("aria-disabled");
      opening = false;
      return;
    }
    const text = given ?? kept();
    editor = site.lazy.codemirror.create(holder, {
      doc: text === null ? shipped : text,
      label: `${program}/main.cpp, to edit`,
      describedBy: keys.id,
      onChange: keepSoon,
      onRun: run,
    });
    figure.classList.add("editing");
    holder.hidden = false;
    keys.hidden = false;
    differences.hidden = false;
    openButton.hidden = true;
    what.hidden = true;
    runButton.hidden = false;
    resetButton.hidden = false;
    opening = false;
    say(
      given !== null
        ? "The link's code is in the editor: Reset puts back the shipped code."
        : text === null
          ? ""
          : "Your kept edit is in the editor: Run runs it, Reset puts back the shipped code.",
    );
    editor.focus();
    preloadCompiler();
  }

  // The compiler loads and sets itself up while the reader edits, so that
  // the first Run only compiles; a Run meanwhile waits for it, and its bar
  // says what it is doing.
  async function preloadCompiler() {
    try {
      if (!site.lazy.compiler) await loadScript("assets/compile.js");
      await site.lazy.compiler?.compileProgram.preload?.();
    } catch {
      // Run says what is wrong, when it is pressed.
    }
  }

  // --- Running the edit ------------------------------------------------------------

  // Whether the terminal runs the edit (page.js tells, from the terminal).
  let runningEdited = false;
  const setRunning = (edited) => {
    runningEdited = edited;
  };

  function megabytes(bytes) {
    return (bytes / 1e6).toFixed(1);
  }
  const phases = {
    setup: "Setting up the compiler…",
    compiling: "Compiling…",
    linking: "Linking…",
  };
  // What the compiler is doing is said once, under the editor (the bar's
  // name, too); beside the bar, only how much of it has loaded.
  function showProgress(event) {
    progressBox.hidden = false;
    if (event && phases[event.phase]) {
      progress.removeAttribute("value"); // as long as it takes
      progress.removeAttribute("max");
      progressText.textContent = "";
      if (status.textContent !== phases[event.phase]) say(phases[event.phase]);
    } else if (event && event.total > 0) {
      progress.max = event.total;
      progress.value = Math.min(event.loaded, event.total);
      progressText.textContent = `${megabytes(event.loaded)} of ${megabytes(event.total)} MB`;
      if (!/^Loading/.test(status.textContent)) say("Loading the compiler…");
    }
  }

  const place = (p) => `line ${p.line}, column ${p.column || 1}`;
  function listProblems(problems) {
    problemList.textContent = "";
    const shown = problems.filter(
      (p) => p.severity === "error" || p.severity === "fatal" || p.severity === "warning",
    );
    for (const problem of shown) {
      const item = document.createElement("li");
      item.className = problem.severity === "warning" ? "warning" : "error";
      const kind = document.createElement("span");
      kind.className = "problem-kind";
      kind.textContent = problem.severity === "warning" ? "warning" : "error";
      if (problem.line) {
        // The place is a button that takes the editor's cursor there.
        const go = document.createElement("button");
        go.type = "button";
        go.className = "problem-place";
        go.textContent = `Line ${place(problem).slice(5)}`;
        go.addEventListener("click", () => editor.goTo(problem.line, problem.column));
        item.append(go, " ");
      }
      item.append(kind, ": ", problem.message);
      problemList.append(item);
    }
    problemList.hidden = shown.length === 0;
    // Code that throws or catches fails here, where it would compile
    // natively: the page says why, under clang's words.
    const exceptions = shown.some((p) => /with exceptions disabled/.test(p.message));
    const call = shown.map((p) => processCalls.exec(p.message)).find(Boolean);
    note.textContent = [exceptions ? EXCEPTIONS_OFF : "", call ? processesOff(call[1]) : ""]
      .filter(Boolean)
      .join(" ");
    note.hidden = !note.textContent;
  }

  const sentence = (text) => (/[.!?…]$/.test(text) ? text : `${text}.`);
  const count = (n, word) => `${n} ${word}${n === 1 ? "" : "s"}`;
  let compiling = false;
  let resets = 0; // a compile that a Reset overtook runs nothing
  async function run() {
    if (!editor || compiling) return;
    compiling = true;
    const asOf = resets;
    runButton.setAttribute("aria-disabled", "true");
    const at = editor.snapshot();
    const source = at.doc.toString();
    keep(source);
    editor.clearProblems();
    listProblems([]);
    say("Loading the compiler…");
    try {
      if (!site.lazy.compiler) {
        try {
          await loadScript("assets/compile.js");
        } catch {
          // said below
        }
        if (!site.lazy.compiler) throw new Error(fileMissing("The compiler", "assets/compile.js"));
      }
      const result = await site.lazy.compiler.compileProgram(source, { onProgress: showProgress });
      if (asOf !== resets) {
        editor.showProblems([], at);
        return;
      }
      const problems = result.errors || [];
      editor.showProblems(problems, at);
      listProblems(problems);
      const errors = problems.filter((p) => p.severity === "error" || p.severity === "fatal");
      const warnings = problems.filter((p) => p.severity === "warning" && p.line);
      emit("edit-compiled", {
        ok: Boolean(result.ok),
        wasm: result.ok ? result.wasm : null,
        diagnostics: result.diagnostics || "",
        problems,
        source,
      });
      if (!result.ok) {
        const placed = errors.filter((p) => p.line);
        const first = placed[0];
        const other = errors.find((p) => !p.line);
        say(
          `${sentence(
            first
              ? `The edit did not compile: ${count(placed.length, "error")}, ` +
                  `the first at ${place(first)}: ${first.message}`
              : other
                ? `The edit did not compile: ${other.message}`
                : "The edit did not compile",
          )} The code is as you left it.${note.hidden ? "" : " Exceptions are off in the page's compiler."}`,
          true,
        );
        return;
      }
      say(
        `${sentence(
          "Your edit runs in the terminal" +
            (warnings.length
              ? `, with ${count(warnings.length, "warning")}: the first at ${place(warnings[0])}: ${warnings[0].message}`
              : ""),
        )} Reset puts back the shipped code.`,
      );
    } catch (error) {
      editor.showProblems([], at);
      say(error?.message || String(error), true);
    } finally {
      compiling = false;
      progressBox.hidden = true;
      runButton.removeAttribute("aria-disabled");
    }
  }

  // Opens the editor with a text (a link's code), keeps it as the edit,
  // and runs it, as Run does.
  async function runText(text) {
    if (compiling) return;
    keep(text);
    if (editor) editor.setText(text);
    else await open(text);
    if (editor) run();
  }

  function reset() {
    if (!editor) return;
    const changed = editor.text() !== shipped;
    if (changed && !confirm(`Put back the shipped code of ${program}? Your edit will be lost.`))
      return;
    resets++;
    clearTimeout(keepTimer);
    keepTimer = 0;
    if (changed) editor.setText(shipped);
    keep(shipped);
    editor.clearProblems();
    listProblems([]);
    const running = runningEdited;
    emit("edit-reset", { running });
    say(
      running ? "The shipped code is back, and runs in the terminal." : "The shipped code is back.",
    );
    editor.focus();
  }

  openButton.addEventListener("click", () => {
    if (openButton.getAttribute("aria-disabled") !== "true") open();
  });
  runButton.addEventListener("click", () => {
    if (runButton.getAttribute("aria-disabled") !== "true") run();
  });
  resetButton.addEventListener("click", reset);

  bar.hidden = false;
  if (kept() !== null) {
    what.textContent = "Your edit of this code is kept in this browser: Edit to see it and run it.";
    what.classList.add("kept");
  }

  Object.defineProperties(api, {
    edited: { get: () => runningEdited, enumerable: true },
    editor: { get: () => editor, enumerable: true },
    kept: { get: kept, enumerable: true },
  });
  // An edit's traced build: {ok, wasm, table} or {ok: false, why}.
  const traceFor = (source) => {
    if (!site.lazy.compiler)
      return Promise.resolve({ ok: false, why: fileMissing("Stepping", "assets/compile.js") });
    return site.lazy.compiler.compileTraced(source, { program });
  };

  Object.assign(api, { key, shipped, setRunning, runText, traceFor });
  return api;
}
