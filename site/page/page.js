// A program's page: the entry of its bundle, assets/page.js. It makes the
// parts (the terminal, the stepper, the editor, and the guide's buttons),
// puts their APIs in the page's one global, site (core/handle.js), and
// wires them together with their events: no part touches another's
// elements, and nothing polls. docs/design.md lists the events.
import { Terminal } from "@xterm/xterm";
import { chartSize } from "./chart/chart-size.js";
import { fromBase64 } from "./core/base64.js";
import { site } from "./core/handle.js";
import { fileMissing, noWebAssembly } from "./core/messages.js";
import { createEditor } from "./editor/editor.js";
import { copyButtons, copyText } from "./guide/copy.js";
import { createStepper, noStepping } from "./stepper/stepper.js";
import { cannotRun, createTerminal } from "./terminal/terminal.js";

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
} else {
  const terminal = createTerminal({
    box,
    status,
    section: box.closest(".run-terminal"),
    keysHint: $("terminal-keys"),
    bytes: fromBase64(site.files.wasm),
    Terminal,
    copy: copyText,
  });
  site.terminal = terminal;

  const figure = $("main-cpp");
  const stepper = createStepper({
    program: terminal.program,
    command: terminal.command,
    code: figure,
    chart: document.querySelector(".guide-section .chart-box"),
    runToStep: async () => ({ state: (await terminal.settled()).state, chunks: terminal.chunks }),
  });
  site.stepper = stepper;
  // The terminal gives way to the stepper, which has the run's own screen.
  stepper.addEventListener("stepping-started", () => terminal.setHidden(true));
  stepper.addEventListener("stepping-ended", () => {
    terminal.setHidden(false);
    terminal.reveal();
  });

  const editor = createEditor({ program: terminal.program, figure });
  site.editor = editor;
  editor.addEventListener("edit-compiled", ({ detail }) => {
    if (!detail.ok) {
      // What the compiler said, in the terminal as it said it (its colours included).
      terminal.write(detail.diagnostics);
      terminal.write("\x1b[91mThe edit did not compile, so it was not run.\x1b[0m");
      return;
    }
    // Step through steps the edit from now on, with its traced build, which
    // the editor makes (the page's compiler) once stepping is asked for.
    stepper.leave();
    stepper.useEdit({ source: detail.source, trace: () => editor.traceFor(detail.source) });
    terminal.useModule(detail.wasm, { edited: true });
    terminal.reveal();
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
      terminal.reveal();
      terminal.type(sessionText(button));
    });
  }
  for (const button of sessions("step")) {
    button.addEventListener("click", async () => {
      stepper.leave();
      terminal.reveal();
      stepper.preload();
      if (await terminal.type(sessionText(button))) stepper.start();
    });
  }
}
