// Editing the page's code, and running the edit in the page's terminal.
//
// Edit turns the code into an editor: CodeMirror, bundled at build time into
// assets/codemirror.js (site/build/editor.mjs), which is added to the page on the
// first click, so that a page that is only read loads none of it. Run
// compiles the editor's text in the page (compileProgram, assets/compile.js,
// also loaded on first use, with the compiler it loads in turn) and hands
// the module to the terminal (siteTerminal.useModule), which runs it as it
// runs the shipped program. What the compiler says goes in the terminal, in
// its colours, and on the editor's lines, and is listed under the editor.
// Reset puts back the shipped code, after asking.
//
// An edit is kept in the browser (localStorage), a key a program, as it is
// typed. A page opened again shows the shipped code and says that an edit is
// kept: Edit opens it. Stepping through a run follows the shipped program,
// so while the terminal runs an edit, Step through is off, with a note, until
// Reset; each change of the program the terminal runs is told to the page as
// the event "program-changed", with detail {edited}.
(function () {
  "use strict";
  const STORE = "control-flow-examples:edit:";
  const $ = (id) => document.getElementById(id);
  const figure = $("main-cpp");
  const bar = $("edit-bar");
  const holder = $("editor");
  const terminal = globalThis.siteTerminal;
  // Without a terminal the program cannot run here (terminal.js says why),
  // and neither could an edit of it.
  if (!figure || !bar || !holder || !terminal) return;

  const program = terminal.program;
  const key = STORE + program;
  const shipped = figure.querySelector("pre code").textContent + (holder.dataset.end || "");
  const openButton = $("edit-open");
  const runButton = $("edit-run");
  const resetButton = $("edit-reset");
  const what = $("edit-what");
  const keys = $("edit-keys");
  const problemList = $("edit-problems");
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
  function keep(text) {
    try {
      if (text === shipped) localStorage.removeItem(key);
      else localStorage.setItem(key, text);
    } catch {
      // storage is off or full: the edit stays in the editor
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

  // --- Loading ---------------------------------------------------------------

  function loadScript(src) {
    return new Promise((resolve, reject) => {
      const script = document.createElement("script");
      script.src = src;
      script.onload = () => resolve();
      script.onerror = () => (script.remove(), reject(new Error(src)));
      document.body.append(script);
    });
  }
  const missing = (what, file) =>
    `${what} could not be loaded: a file of this page is missing (${file}). ` +
    "Build the site again, or copy the whole folder.";

  // --- The editor -------------------------------------------------------------

  let editor = null;
  let opening = false;
  async function open() {
    if (editor || opening) return;
    opening = true;
    openButton.setAttribute("aria-disabled", "true");
    say("Loading the editor…");
    try {
      if (!globalThis.siteCodeEditor) await loadScript("assets/codemirror.js");
      if (!globalThis.siteCodeEditor) throw new Error("assets/codemirror.js");
    } catch {
      say(missing("The editor", "assets/codemirror.js"), true);
      openButton.removeAttribute("aria-disabled");
      opening = false;
      return;
    }
    const text = kept();
    editor = globalThis.siteCodeEditor.create(holder, {
      doc: text === null ? shipped : text,
      label: `${program}/main.cpp, to edit`,
      describedBy: keys.id,
      onChange: keepSoon,
      onRun: run,
    });
    figure.classList.add("editing");
    holder.hidden = false;
    keys.hidden = false;
    openButton.hidden = true;
    what.hidden = true;
    runButton.hidden = false;
    resetButton.hidden = false;
    opening = false;
    say(
      text === null
        ? ""
        : "Your kept edit is in the editor: Run runs it, Reset puts back the shipped code.",
    );
    editor.focus();
  }

  // --- Running the edit ------------------------------------------------------------

  let runningEdited = false;
  function setEdited(edited) {
    if (edited === runningEdited) return;
    runningEdited = edited;
    stepOff(edited);
    document.dispatchEvent(new CustomEvent("program-changed", { detail: { edited } }));
  }

  // Step through (and a session's Type and step through) would step the
  // shipped program's trace, not the edit's: they are off while an edit runs.
  const stepStart = $("step-start");
  let stepNote = null;
  function stepOff(off) {
    if (stepStart) {
      if (!stepNote) {
        stepNote = document.createElement("p");
        stepNote.id = "step-edited";
        stepNote.className = "step-edited";
        stepNote.textContent =
          "Stepping follows the shipped program: Reset the code to step through it.";
        stepStart.closest(".terminal-actions").after(stepNote);
        stepStart.setAttribute(
          "aria-describedby",
          ((stepStart.getAttribute("aria-describedby") || "") + " step-edited").trim(),
        );
      }
      stepStart.disabled = off;
      stepNote.hidden = !off;
    }
    for (const button of document.querySelectorAll("button.step-session")) button.disabled = off;
  }

  function megabytes(bytes) {
    return (bytes / 1e6).toFixed(1);
  }
  function showProgress(event) {
    progressBox.hidden = false;
    if (event && event.phase === "compiling") {
      progress.removeAttribute("value"); // as long as it takes
      progress.removeAttribute("max");
      progressText.textContent = "Compiling…";
      if (!/^Compiling/.test(status.textContent)) say("Compiling…");
    } else if (event && event.total > 0) {
      progress.max = event.total;
      progress.value = Math.min(event.loaded, event.total);
      progressText.textContent = `Loading the compiler: ${megabytes(event.loaded)} of ${megabytes(event.total)} MB`;
      if (!/^Loading/.test(status.textContent)) say("Loading the compiler…");
    }
  }

  // What the compiler said, in the terminal as it said it (its colours
  // included), after what the terminal shows.
  function toTerminal(text) {
    const term = terminal.term;
    if (!term || !text) return;
    const fresh = term.buffer.active.cursorX === 0;
    const lines = (fresh ? "" : "\n") + text.replace(/\r\n?/g, "\n").replace(/\n?$/, "\n");
    // Through the terminal, so that its record of what it shows (and its
    // log for screen readers) has the messages too.
    if (typeof terminal.write === "function") terminal.write(lines);
    else term.write(lines.replace(/\n/g, "\r\n"));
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
        go.textContent = "Line " + place(problem).slice(5);
        go.addEventListener("click", () => editor.goTo(problem.line, problem.column));
        item.append(go, " ");
      }
      item.append(kind, ": ", problem.message);
      problemList.append(item);
    }
    problemList.hidden = shown.length === 0;
  }

  const sentence = (text) => (/[.!?…]$/.test(text) ? text : text + ".");
  const count = (n, word) => `${n} ${word}${n === 1 ? "" : "s"}`;
  let compiling = false;
  let resets = 0; // a compile that a Reset overtook runs nothing
  async function run() {
    if (!editor || compiling) return;
    if (typeof terminal.useModule !== "function") {
      say("This page's terminal cannot run an edited program: build the site again.", true);
      return;
    }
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
      if (typeof globalThis.compileProgram !== "function") {
        try {
          await loadScript("assets/compile.js");
        } catch {
          // said below
        }
        if (typeof globalThis.compileProgram !== "function")
          throw new Error(missing("The compiler", "assets/compile.js"));
      }
      const result = await globalThis.compileProgram(source, { onProgress: showProgress });
      if (asOf !== resets) {
        editor.showProblems([], at);
        return;
      }
      const problems = result.errors || [];
      editor.showProblems(problems, at);
      listProblems(problems);
      const errors = problems.filter((p) => p.severity === "error" || p.severity === "fatal");
      const warnings = problems.filter((p) => p.severity === "warning" && p.line);
      if (!result.ok) {
        toTerminal(result.diagnostics);
        toTerminal("\x1b[91mThe edit did not compile, so it was not run.\x1b[0m");
        const placed = errors.filter((p) => p.line);
        const first = placed[0];
        const other = errors.find((p) => !p.line);
        say(
          sentence(
            first
              ? `The edit did not compile: ${count(placed.length, "error")}, ` +
                  `the first at ${place(first)}: ${first.message}`
              : other
                ? `The edit did not compile: ${other.message}`
                : "The edit did not compile",
          ) + " The code is as you left it.",
          true,
        );
        return;
      }
      if (document.documentElement.classList.contains("stepping")) $("step-leave").click();
      terminal.useModule(result.wasm, { edited: true });
      setEdited(true);
      say(
        sentence(
          "Your edit runs in the terminal" +
            (warnings.length
              ? `, with ${count(warnings.length, "warning")}: the first at ${place(warnings[0])}: ${warnings[0].message}`
              : ""),
        ) + " Reset puts back the shipped code.",
      );
      document.querySelector(".run-terminal").scrollIntoView({ block: "nearest" });
      if (terminal.term) terminal.term.focus();
    } catch (error) {
      editor.showProblems([], at);
      say((error && error.message) || String(error), true);
    } finally {
      compiling = false;
      progressBox.hidden = true;
      runButton.removeAttribute("aria-disabled");
    }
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
    if (runningEdited) {
      const bytes = Uint8Array.from(atob(globalThis.programWasm), (c) => c.charCodeAt(0));
      terminal.useModule(bytes, { edited: false });
      setEdited(false);
      say("The shipped code is back, and runs in the terminal.");
    } else {
      say("The shipped code is back.");
    }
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

  // For the tests: whether the terminal runs an edit, and the editor.
  globalThis.siteEditor = {
    get edited() {
      return runningEdited;
    },
    get editor() {
      return editor;
    },
    key,
    shipped,
  };
})();
