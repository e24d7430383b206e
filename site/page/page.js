// A program's page: the entry of its bundle, assets/page.js. It makes the
// parts (the terminal, the stepper, the editor, Copy link, and the guide's buttons),
// puts their APIs in the page's one global, site (core/handle.js), and
// wires them together with their events: no part touches another's
// elements, and nothing polls. docs/design.md lists the events.
//
// terminal/early.js comes first: it starts the program's Worker, and
// gives it its work, before the rest is evaluated (xterm.js among it).
import "./terminal/early.js";
import { Terminal } from "@xterm/xterm";
import { chartSize } from "./chart/chart-size.js";
import { fromBase64 } from "./core/base64.js";
import { site } from "./core/handle.js";
import { decodeLink, isLink } from "./core/link.js";
import { fileMissing, noWebAssembly } from "./core/messages.js";
import { createEditor } from "./editor/editor.js";
import { copyButtons, copyText } from "./guide/copy.js";
import { createPrediction } from "./guide/prediction.js";
import { createLink } from "./link/link.js";
import { createStepper, noStepping } from "./stepper/stepper.js";
import { early } from "./terminal/early.js";
import { cannotRun, createTerminal } from "./terminal/terminal.js";
import { createWorksheet } from "./worksheet/worksheet.js";

const $ = (id) => document.getElementById(id);

// ← and → go to the previous and the next program's page, as the pager's
// links do, but only from those links: anywhere else the keys are the
// focused element's own (a code pane scrolls, a field moves its cursor),
// and a run is not lost by a key pressed elsewhere.
addEventListener("keydown", (event) => {
  const rel = { ArrowLeft: "prev", ArrowRight: "next" }[event.key];
  if (
    !rel ||
    event.defaultPrevented ||
    event.isComposing ||
    event.altKey ||
    event.ctrlKey ||
    event.metaKey ||
    event.shiftKey ||
    !(event.target instanceof Element) ||
    !event.target.matches(".pager a")
  )
    return;
  const link = event.target.closest(".pager").querySelector(`a[rel="${rel}"]`);
  if (!link) return;
  event.preventDefault();
  link.click();
});

copyButtons();
chartSize();

// A skip link (Step through's Skip to Edit) takes the focus to the first
// button shown in its target, and leaves the page's address as it is.
for (const link of document.querySelectorAll("a.skip-link")) {
  link.addEventListener("click", (event) => {
    const target = document.querySelector(link.getAttribute("href"));
    const first = [...(target?.querySelectorAll("button") ?? [])].find((b) => b.checkVisibility());
    if (!first) return;
    event.preventDefault();
    first.focus();
  });
}

// ?embed (theme.js marks <html>): the page is in a course page's frame,
// where the terminal is always in sight, and scrolling it into view would
// scroll the course page.
const embedded = document.documentElement.classList.contains("embed");

const box = $("terminal");
const status = $("terminal-status");
const sessions = (kind) => document.querySelectorAll(`button.${kind}-session`);
const sessionText = (button) =>
  button.closest(".session").querySelector(".session-text").textContent;

// Why the program cannot run here, if it cannot.
const unable =
  typeof WebAssembly !== "object" || typeof Worker !== "function"
    ? noWebAssembly
    : typeof site.files.wasm !== "string"
      ? fileMissing("The program", `${box.dataset.program}.wasm.js`)
      : null;

if (unable) {
  cannotRun({ box, status }, unable);
  // There is no run to step through.
  noStepping();
  for (const button of sessions("step")) button.hidden = true;
  for (const button of sessions("prediction")) button.hidden = true;
} else {
  const terminal = createTerminal({
    box,
    status,
    section: box.closest(".run-terminal"),
    keysHint: $("terminal-keys"),
    bytes: early ? early.bytes : fromBase64(site.files.wasm),
    worker: early?.worker,
    Terminal,
    copy: copyText,
  });
  site.terminal = terminal;
  const reveal = () => {
    if (!embedded) terminal.reveal();
  };

  const figure = $("main-cpp");
  const stepper = createStepper({
    program: terminal.program,
    command: terminal.command,
    code: figure,
    chart: document.querySelector(".guide-section .chart-box"),
    runToStep: async () => ({ state: (await terminal.settled()).state, chunks: terminal.chunks }),
  });
  site.stepper = stepper;
  // Stepping's files load ahead, once the program has shown its prompt and
  // the page is idle: then a click on Step through has only the run to
  // trace. A page merely opened loads nothing more until then.
  terminal.settled().then(() => {
    if (typeof requestIdleCallback === "function")
      requestIdleCallback(() => stepper.preload(), { timeout: 2000 });
    else setTimeout(() => stepper.preload(), 500);
  });
  // Print a trace table, in the stepper's head: a worksheet of the run
  // being stepped through, with the chart the stepper shows.
  const worksheet = createWorksheet({
    program: terminal.program,
    run: () =>
      stepper.step < 0
        ? null
        : {
            table: stepper.table,
            trace: stepper.trace,
            chunks: stepper.chunks,
            view: stepper.view,
            chart: stepper.chart,
            edited: stepper.edited,
          },
    words: document.querySelector(".guide-section .chart-words-list"),
  });
  site.worksheet = worksheet;
  // The terminal gives way to the stepper, which has the run's own screen.
  stepper.addEventListener("stepping-started", () => terminal.setHidden(true));
  stepper.addEventListener("stepping-ended", () => {
    terminal.setHidden(false);
    reveal();
  });

  const editor = createEditor({ program: terminal.program, figure });
  site.editor = editor;
  let runningSource = null; // the edit the terminal runs, for Copy link
  editor.addEventListener("edit-compiled", ({ detail }) => {
    if (!detail.ok) {
      // What the compiler said, in the terminal as it said it (its colours
      // included); a program still running before is stopped, so that
      // nothing typed there is answered as if by the edit.
      const wasRunning = terminal.state === "running" || terminal.state === "waiting";
      terminal.write(detail.diagnostics);
      terminal.halt(
        wasRunning
          ? "The edit did not compile, so it was not run, and the program before it was stopped."
          : "The edit did not compile, so it was not run.",
      );
      return;
    }
    // Step through steps the edit from now on, with its traced build, which
    // the editor makes (the page's compiler) once stepping is asked for.
    stepper.leave();
    runningSource = detail.source;
    stepper.useEdit({ source: detail.source, trace: () => editor.traceFor(detail.source) });
    terminal.useModule(detail.wasm, { edited: true });
    reveal();
    terminal.focus();
  });
  editor.addEventListener("edit-reset", ({ detail }) => {
    if (detail.running) terminal.useModule(fromBase64(site.files.wasm), { edited: false });
  });

  // Stepping follows the program the terminal runs: the edit's, handed
  // over at "edit-compiled", or, once the terminal runs it again, the
  // shipped one's.
  terminal.addEventListener("program-changed", ({ detail: { edited } }) => {
    editor.setRunning(edited);
    if (!edited) stepper.useShipped();
  });

  // A session's first button types it into the terminal; its second types
  // it in, then steps through the run (the stepping files load meanwhile).
  for (const button of sessions("type")) {
    button.addEventListener("click", () => {
      stepper.leave();
      reveal();
      terminal.type(sessionText(button));
    });
  }
  for (const button of sessions("step")) {
    button.addEventListener("click", async () => {
      stepper.leave();
      reveal();
      stepper.preload({ build: true });
      if (await terminal.type(sessionText(button))) stepper.start();
    });
  }

  // Predict the output: the session typed into a fresh run, as its first
  // button types it, and what that run wrote (the program's output, not
  // the typed lines' echo), once it has ended or waits.
  const outputDecoder = new TextDecoder();
  site.prediction = createPrediction({
    run: async (text) => {
      stepper.leave();
      reveal();
      if (!(await terminal.type(text))) return null;
      const { state } = await terminal.settled();
      return { output: outputDecoder.decode(terminal.output), edited: terminal.edited, state };
    },
  });

  // Copy link: the page as the reader has it (core/link.js).
  const decoder = new TextDecoder();
  const link = createLink({
    copy: copyText,
    state: () => {
      const stepping = stepper.step >= 0;
      return {
        code: terminal.edited ? runningSource : null,
        input: (stepping ? stepper.chunks : terminal.chunks).map((c) => decoder.decode(c)),
        step: stepping ? stepper.step : null,
      };
    },
  });
  site.link = link;
  // What Copy link said holds no longer once the run or the code changes.
  terminal.addEventListener("run-started", () => link.forget());
  terminal.addEventListener("run-settled", () => {
    if (terminal.crashed) link.forget();
  });
  editor.addEventListener("edit-compiled", () => link.forget());

  // A page opened at a link (#run=…) shows what it holds: its code, run as
  // Run runs an edit, but never over a kept edit without asking; its input,
  // typed in as ?input= types it; its step, for the shipped program.
  async function openLink(hash) {
    let held;
    try {
      held = await decodeLink(hash);
    } catch (error) {
      link.say(
        error.kind === "size"
          ? `This link is too large (${error.message.replace(/^it is too large: /, "")}), so the shipped program runs as usual.`
          : `This link is damaged (${error.message}), so the shipped program runs as usual.`,
        true,
      );
      return;
    }
    // A step past the run's last is said, and the last is shown.
    const goToStep = () => {
      if (stepper.step < 0) return;
      stepper.go(held.step);
      if (stepper.step < held.step)
        link.say(
          `The link's step ${held.step + 1} is past the run's last step, ${stepper.step + 1}: the last step is shown.`,
          true,
        );
    };
    const code = held.code !== null && held.code !== editor.shipped ? held.code : null;
    if (code === null) {
      if (held.step !== null) stepper.preload();
      if ((await terminal.typeChunks(held.input)) && held.step !== null && !terminal.edited) {
        await stepper.start();
        goToStep();
      }
      return;
    }
    const runCode = () => {
      editor.addEventListener(
        "edit-compiled",
        ({ detail }) => {
          if (!detail.ok) return;
          link.say(
            held.step === null
              ? "The link's code runs in the terminal, with the link's input."
              : "The link's code runs in the terminal, with the link's input, and the stepper opens at the link's step once the edit's traced build is made.",
          );
          terminal.typeChunks(held.input).then(async (typed) => {
            if (!typed || held.step === null) return;
            await stepper.start();
            goToStep();
          });
        },
        { once: true },
      );
      editor.runText(code);
    };
    const kept = editor.kept;
    if (kept !== null && kept !== code) {
      link.ask(
        "This link holds an edit of the code, and your own edit is kept in this browser: the link's code would take its place. Until you choose it, the shipped program runs.",
        "Use the link's code",
        runCode,
      );
      return;
    }
    runCode();
  }
  if (isLink(location.hash)) openLink(location.hash);
  // A link to this same page, pasted into its address, changes only the hash.
  addEventListener("hashchange", () => {
    if (isLink(location.hash)) location.reload();
  });
}
