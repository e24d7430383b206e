// The terminal of a program's page: runs the program's WebAssembly build in
// an xterm.js terminal, with the line editor of core/line-editor.js.
//
// The program runs in a Worker (run.worker.js, through core/run.js). A run
// stops when the program reads more than has been typed; the next input
// runs it again from the start on all the input so far, and the terminal
// shows only the output it has not shown yet, as the run writes it. What is
// typed or pasted while a run goes on is handed over together once it is
// done. The runs that an input causes may take TIME_LIMIT_MS together, and
// a run may write OUTPUT_LIMIT bytes (core/limits.js); past either it is
// stopped with a message.
//
// Events, on the object createTerminal returns (an EventTarget):
//   "run-started"      a fresh run began (detail {edited})
//   "run-settled"      the run stopped running: it waits for input, or it
//                      ended (detail {state, status}; state "waiting",
//                      "exited", "stopped" or "failed"; status, once
//                      exited, as a shell has it: modulo 256, and 134,
//                      136 or 139 for a crash, which `crashed` tells)
//   "program-changed"  useModule gave it another build (detail {edited})
//
// halt(text) ends the run where it stands and says why (page.js, where an
// edit did not compile).
import { stripColours } from "../core/diagnostics.js";
import { crashReport } from "../core/faults.js";
import { OUTPUT_LIMIT, TIME_LIMIT_MS } from "../core/limits.js";
import { freshLine, interruptLine, lineEditor, pressKey, splitKeys } from "../core/line-editor.js";
import { isLink } from "../core/link.js";
import { ranTooLong, wrapWords, wroteTooMuch } from "../core/messages.js";
import { initialRun, isLive, next } from "../core/run-state.js";
import { startWorker } from "../core/worker.js";
import { workerSource } from "./early.js";
import { answerNoQueries, plainOutput } from "./escapes.js";

const ROWS = 24;
const TYPING_DELAY_MS = 40;
// The lines of a link's input past which it is typed fast, with progress.
const LONG_INPUT = 20;
const LOG_ROWS = 1000;
// The programs' widest line (42 characters) and the cursor after it.
const WIDEST_LINE = 43;

/**
 * @typedef {"running"|"waiting"|"exited"|"stopped"|"failed"} RunState
 * @typedef {EventTarget & {
 *   term: object, program: string, command: string,
 *   readonly state: RunState, readonly shown: string, readonly chunks: Uint8Array[],
 *   readonly output: Uint8Array,
 *   readonly edited: boolean, readonly crashed: boolean,
 *   settled(): Promise<{state: RunState, status: number|null}>,
 *   type(session: string): Promise<boolean>, typeChunks(chunks: string[]): Promise<boolean>,
 *   useModule(bytes: Uint8Array, options?: {edited?: boolean}): void,
 *   write(text: string): void, halt(text: string): void, fit(): void, focus(): void, reveal(): void,
 *   setHidden(hidden: boolean): void,
 * }} TerminalApi
 */

/**
 * Makes the terminal in its elements (terminal/markup.js).
 * @param {{box: HTMLElement, status: HTMLElement, section: HTMLElement,
 *   keysHint: HTMLElement|null, bytes: Uint8Array, worker?: Worker|null, Terminal: Function,
 *   copy: (text: string) => Promise<void>}} options
 *   bytes: the program's module; worker: a Worker already given them and
 *   the first run, to take over (terminal/early.js); Terminal: xterm.js's; copy: how the page copies
 * @returns {TerminalApi}
 */
export function createTerminal({
  box,
  status,
  section,
  keysHint,
  bytes: shipped,
  worker: started = null,
  Terminal,
  copy,
}) {
  const api = new EventTarget();
  const program = box.dataset.program;
  const command = `$ build/default/bin/${program}`;
  const encoder = new TextEncoder();
  const emit = (type, detail) => api.dispatchEvent(new CustomEvent(type, { detail }));

  let term = null;
  function say(text, { error = false, rerun = false } = {}) {
    status.textContent = text;
    status.classList.toggle("error", error);
    if (rerun) {
      const again = document.createElement("button");
      again.type = "button";
      again.className = "run-again";
      again.textContent = "Run again";
      again.addEventListener("click", () => {
        start();
        term.focus();
      });
      status.append(" ", again);
    }
  }

  let bytes = shipped;
  let edited = false; // the module is the reader's edit, not the shipped program

  // One run of the program, from the command line to the shell's prompt:
  // its lifecycle is core/run-state.js's (rs), and what it shows is kept
  // here.
  let rs = initialRun();
  let worker = null;
  let chunks = []; // the input handed over so far
  let typed = ""; // typed during a run, not yet taken in
  let printed = 0; // output bytes shown so far
  let written = []; // those bytes, as the runs gave them (the output alone, no echo)
  let decoder = new TextDecoder();
  let plain = plainOutput(); // the output as the log has it
  let shown = ""; // all the text given to the terminal, as given
  let timer = 0;
  let typist = null; // the session being typed, if any
  let editor = lineEditor();
  let column = 0; // where the output left the cursor

  // An event of the run: the state after it, then its effects, in order
  // (an effect may cause another event, which is done at once).
  function dispatch(event) {
    const done = next(rs, { now: performance.now(), ...event });
    rs = done.state;
    for (const effect of done.effects) effects[effect.do](effect);
  }

  // The page's own sentences on the terminal, in red, wrapped between words.
  const wrapped = (text) => wrapWords(text, term.cols);
  function sayInTerminal(text) {
    const end = column ? "\n" : "";
    const lines = wrapped(text);
    show(`${end}\x1b[91m${lines}\x1b[0m\n`, `${end}${text}\n`);
  }

  // What the run's events make the terminal do (core/run-state.js).
  const effects = {
    post() {
      worker.postMessage({ run: rs.run, chunks, from: printed, name: command.slice(2) });
    },
    arm({ ms }) {
      clearTimeout(timer);
      timer = setTimeout(() => dispatch({ type: "timeout", text: ranTooLong(TIME_LIMIT_MS) }), ms);
    },
    disarm() {
      clearTimeout(timer);
    },
    restart: newWorker,
    "take-typed": () => feed(""),
    show({ out }) {
      const text = decoder.decode(out, { stream: true });
      show(text, plain(text));
      printed += out.length;
      written.push(out);
    },
    finish: ({ result }) => finish(result),
    stop({ text }) {
      sayInTerminal(text);
      say(text, { error: true, rerun: true });
    },
    fail({ text }) {
      say(text, { error: true });
      show(`\n\x1b[91m${wrapped(text)}\x1b[0m\n`, `\n${text}\n`);
    },
    fresh() {
      typist = null;
      typed = "";
      chunks = [];
      editor = freshLine(editor);
      printed = 0;
      written = [];
      decoder = new TextDecoder();
      plain = plainOutput();
      shown = "";
      term.reset();
      show(`${command}\n`);
      emit("run-started", { edited });
    },
    interrupted() {
      const done = interruptLine(editor, { cols: term.cols, column });
      editor = done.state;
      show(`${done.echo}$ `, `${done.plain}$ `);
      typed = "";
      say("Ended by Ctrl-C (exit status 130).", { rerun: true });
    },
    halted({ text, dropped }) {
      if (dropped) {
        typed = "";
        typist = null;
        editor = freshLine(editor);
      }
      write(`\x1b[91m${wrapped(text)}\x1b[0m`);
      say(text, { error: true });
    },
    // Said once the run is not running: it waits, or it has ended.
    settle() {
      if (rs.phase !== "running") emit("run-settled", runEnd());
    },
  };
  const runEnd = () => ({ state: rs.phase, status: rs.status });

  // The Worker starts compiling the module now, while the terminal is made:
  // terminal/early.js's, if it has one, with the first run already given.
  let saidEarly = [];
  if (started) {
    worker = started;
    listen();
    dispatch({ type: "adopted" });
    saidEarly = started.early ?? []; // heard once the terminal is made
    delete started.early;
  } else newWorker();

  term = new Terminal({
    rows: ROWS,
    cols: 80,
    cursorBlink: true,
    cursorInactiveStyle: "outline",
    scrollback: 1000,
    fontFamily: 'ui-monospace, "DejaVu Sans Mono", "Cascadia Mono", Menlo, Consolas, monospace',
    fontSize: 14,
    lineHeight: 1.2,
    // A hyperlink that a program writes (OSC 8) opens nothing: xterm.js's
    // own handler would ask to navigate and open a window. (escapes.js
    // drops the sequences too, so that none is even drawn as a link.)
    linkHandler: { activate() {}, allowNonHttpProtocols: false },
  });
  term.open(box);
  answerNoQueries(term);
  // Tab moves on to the rest of the page, as it does everywhere else on it,
  // and leaves no keyboard user caught in the terminal: the programs take
  // no tabs. Ctrl-C with text selected copies it (Ctrl-Shift-C too), as
  // terminals do; without a selection it goes on to end the run.
  term.attachCustomKeyEventHandler((event) => {
    if (event.key === "Tab") return false;
    if (
      event.ctrlKey &&
      !event.altKey &&
      !event.metaKey &&
      (event.key === "c" || event.key === "C")
    ) {
      if (term.hasSelection()) {
        if (event.type === "keydown") copySelection(term.getSelection());
        event.preventDefault();
        return false;
      }
      if (event.shiftKey) return false;
    }
    return true;
  });
  if (keysHint && term.textarea) term.textarea.setAttribute("aria-describedby", keysHint.id);

  // A text area that the copy selects takes the focus, which comes back.
  function copySelection(text) {
    copy(text)
      .catch(() => {})
      .finally(() => term.focus());
  }

  // Fits the terminal to its box's width: 80 columns at most, and on a
  // narrow screen a smaller font, down to 11 px, so that the programs'
  // lines still fit unwrapped. The rows stay 24. A cell's width is measured
  // as xterm.js measures it, on a run of W's.
  function cellWidth(size) {
    const probe = document.createElement("span");
    probe.style.cssText =
      "position:absolute;visibility:hidden;white-space:pre;" +
      `font-family:${term.options.fontFamily};font-size:${size}px`;
    probe.textContent = "W".repeat(50);
    document.body.append(probe);
    const width = probe.getBoundingClientRect().width / 50;
    probe.remove();
    return width;
  }
  function fit() {
    if (!box.clientWidth) return; // hidden (while a run is stepped through): fitted when shown
    const style = getComputedStyle(box);
    const free =
      box.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight) - 2;
    let size = 14;
    while (size > 11 && free / cellWidth(size) < WIDEST_LINE) size--;
    if (size !== term.options.fontSize) term.options.fontSize = size;
    const cols = Math.max(20, Math.min(80, Math.floor(free / cellWidth(size))));
    if (cols !== term.cols) term.resize(cols, ROWS);
    box.style.minHeight = "0"; // the terminal's rows give the height now
  }
  fit();
  addEventListener("resize", fit);

  // For assistive technology, which xterm.js keeps out of its rows: a log
  // of the lines the terminal shows, the program's output and each line as
  // it was typed in, in plain text. It is hidden from sight (site.css).
  const log = document.createElement("div");
  log.className = "terminal-log";
  log.setAttribute("role", "log");
  log.setAttribute("aria-label", "What the terminal shows");
  box.append(log);
  let logRow = null; // the row the next text goes on, if it has begun
  let logged = ""; // text not yet in the log
  let logTimer = 0;
  function addToLog(text) {
    logged += text;
    if (!logTimer) logTimer = setTimeout(flushLog, 30);
  }
  function flushLog() {
    logTimer = 0;
    let parts = logged.split("\n");
    logged = "";
    if (parts.length > LOG_ROWS + 1) {
      parts = parts.slice(-LOG_ROWS - 1);
      logRow = null;
    }
    parts.forEach((part, i) => {
      if (part) {
        if (!logRow) {
          logRow = document.createElement("div");
          log.append(logRow);
        }
        logRow.append(part);
      }
      if (i < parts.length - 1) logRow = null;
    });
    while (log.childElementCount > LOG_ROWS) log.firstElementChild.remove();
  }

  // Gives the terminal text ("\n" for a line end), and the log its plain
  // text. The cells after the last line end give where a line typed next
  // begins.
  const cells = (text) => Array.from(text).length;
  function show(text, plain = text) {
    const terminalText = text.replace(/\n/g, "\r\n");
    shown += terminalText;
    term.write(terminalText);
    if (plain) addToLog(plain);
    const end = text.lastIndexOf("\n");
    column = end < 0 ? column + cells(text) : cells(text.slice(end + 1));
  }

  // A fresh Worker, given the module (restart). The first Worker is the
  // one that terminal/early.js has given the module and the first run, to
  // begin as soon as it has compiled the module (the page's thread is busy
  // making the terminal meanwhile, and a message to it and back would wait
  // for that): what it said until the terminal was made is heard then.
  function newWorker() {
    if (worker) worker.terminate();
    worker = startWorker(workerSource);
    listen();
    worker.postMessage({ bytes });
  }
  function listen() {
    worker.onmessage = ({ data }) => heard(data);
    worker.onerror = workerError;
  }
  function heard(data) {
    if ("loaded" in data) {
      dispatch({
        type: "loaded",
        ok: data.loaded,
        text: `The program could not be loaded: its WebAssembly module is damaged (${data.message}).`,
      });
    } else if (data.out) dispatch({ type: "output", run: data.run, out: data.out });
    else {
      data.result.report ??=
        data.result.state === "crashed" ? crashReport(data.result, null) : undefined;
      dispatch({ type: "result", run: data.run, result: data.result });
    }
  }
  function workerError(event) {
    event.preventDefault();
    dispatch({
      type: "worker-error",
      text: `The program could not be started: ${event.message || "the Worker failed"}.`,
    });
  }

  function finish(result) {
    const output = result.output;
    if (output.length > printed) {
      const text = decoder.decode(output.subarray(printed), { stream: true });
      show(text, plain(text));
      written.push(output.slice(printed));
      printed = output.length;
    }
    if (result.state === "waiting") {
      if (!typist) say("Running: type at the terminal, and press Enter.");
    } else if (result.state === "exited") {
      show("$ ");
      say(`Exited with status ${rs.status}.`, { rerun: true });
    } else if (result.state === "overflow") {
      effects.stop({ text: wroteTooMuch(OUTPUT_LIMIT) });
    } else {
      // A crash ends the program: what happened, the status a shell shows
      // and the line where it happened (run.worker.js), then the prompt.
      const text = result.report.text;
      const end = column ? "\n" : "";
      show(`${end}\x1b[91m${wrapped(text)}\x1b[0m\n$ `, `${end}${text}\n$ `);
      say(text, { error: true, rerun: true });
    }
  }

  const start = () => dispatch({ type: "start" });

  // What a key does, through the line editor; whether it handed a line over.
  function key(k) {
    if (!isLive(rs)) return false;
    const done = pressKey(editor, k, { cols: term.cols, column });
    editor = done.state;
    if (done.hand !== null) chunks.push(encoder.encode(done.hand));
    if (done.echo || done.plain) show(done.echo, done.plain);
    column = done.column;
    return done.hand !== null;
  }

  // Ends the run where it stands, for a reason not the program's (an edit
  // that did not compile: the build the terminal has is not the code the
  // reader asked to run), and says why, in the terminal and under it.
  // Nothing typed reaches the program any more; a fresh run (a session's
  // button, an edit that compiles) starts it again.
  const halt = (text) => dispatch({ type: "halt", text });

  // What is typed while a run goes on waits until it is done, so that its
  // echo follows the output of the line before it, as it does at a
  // terminal, where the program answers at once. Then all of it is taken
  // in, and the lines it holds are handed over together, to one run: a
  // pasted text is echoed whole, and the program's answers follow, as at a
  // terminal. Ctrl-C does not wait.
  function feed(data) {
    if (data.includes("\x03")) {
      dispatch({ type: "interrupt" });
      return;
    }
    typed += data;
    if (rs.busy || !rs.ready) return;
    const text = typed;
    typed = "";
    let handed = false;
    for (const k of splitKeys(text)) handed = key(k) || handed;
    dispatch({ type: "input", handed });
  }

  term.onData((data) => {
    typist = null; // a person typing takes over from a session being typed
    feed(data);
  });

  // Resolves once the run is not running: at once if it is not, else at
  // its next "run-settled".
  function settled() {
    if (rs.phase !== "running") return Promise.resolve(runEnd());
    return new Promise((resolve) =>
      api.addEventListener("run-settled", ({ detail }) => resolve(detail), { once: true }),
    );
  }

  // Types lines as a person would, a character at a time, each once the
  // program waits for it: next() gives the line to type, null for the end
  // of the input (Ctrl-D), or undefined when there is no more. Resolves to
  // true once it is all typed and the program has ended or waits, or to
  // false if a person or another typist took over.
  // fast: each line typed whole, at once, not a key at a time; progress:
  // called before each line.
  async function typeIn(next, { fast = false, progress = null } = {}) {
    const me = {};
    typist = me;
    for (;;) {
      await settled();
      if (typist !== me || rs.phase !== "waiting") break;
      const text = next();
      if (text === undefined) break;
      progress?.();
      if (text === null) {
        feed("\x04");
        continue;
      }
      // A line ending in Ctrl-D is handed over by it, without a line end.
      const end = text.endsWith("\x04") ? "" : "\r";
      for (const c of fast ? [text] : text) {
        await new Promise((resolve) => setTimeout(resolve, fast ? 0 : TYPING_DELAY_MS));
        if (typist !== me) return false;
        feed(c);
      }
      if (end) feed(end);
    }
    if (typist !== me) return false;
    typist = null;
    if (rs.phase === "waiting") say("Running: type at the terminal, and press Enter.");
    return true;
  }

  // Types the input a link holds (core/link.js) into the run as it stands,
  // as ?input= does: a chunk ending in a line end by Enter, another by
  // Ctrl-D ("" is Ctrl-D on an empty line).
  // A long input (more than LONG_INPUT lines, or characters) is typed a
  // line at a time, each whole, and the status says how far it has come;
  // a key pressed in the terminal stops it, as it stops any typing.
  function typeChunks(list) {
    const lines = list.map((chunk) =>
      chunk === "" ? null : chunk.endsWith("\n") ? chunk.slice(0, -1) : `${chunk}\x04`,
    );
    const long = list.length > LONG_INPUT || list.join("").length > 100 * LONG_INPUT;
    let typed = 0;
    const progress = () => {
      typed++;
      say(
        `Typing the link's input: line ${typed.toLocaleString("en")} of ${list.length.toLocaleString("en")}. A key pressed in the terminal stops it.`,
      );
    };
    return typeIn(() => lines.shift(), long ? { fast: true, progress } : {});
  }

  // Types a guide's session (its command line, then the screen) into a
  // fresh run: each line once the program waits for it, and the end of the
  // input once the session has all been shown.
  function type(text) {
    const screen = text.split("\n").slice(1).join("\n");
    start();
    return typeIn(() => {
      const seen = shown.slice(command.length + 2).replace(/\r\n/g, "\n");
      if (!screen.startsWith(seen)) return undefined;
      const end = screen.indexOf("\n", seen.length);
      return end < 0 ? null : screen.slice(seen.length, end);
    });
  }

  // Runs another build of the program from now on (the reader's edit,
  // compiled in the page), in a fresh run; its runs keep the same limits.
  function useModule(moduleBytes, options = {}) {
    bytes = moduleBytes;
    edited = Boolean(options.edited);
    dispatch({ type: "module" });
    emit("program-changed", { edited });
  }

  // Writes text that is not the program's (a compiler's messages, say) to
  // the terminal, after what it shows, on a line of its own; "\n" ends a
  // line, and colour escapes are kept on screen and left out of the log.
  function write(text) {
    if (!text) return;
    const lines =
      (term.buffer.active.cursorX === 0 ? "" : "\n") +
      text.replace(/\r\n?/g, "\n").replace(/\n?$/, "\n");
    show(lines, stripColours(lines));
  }

  Object.defineProperties(api, {
    state: { get: () => rs.phase, enumerable: true },
    shown: { get: () => shown, enumerable: true },
    chunks: { get: () => chunks.slice(), enumerable: true },
    // What the run wrote (the program's output, without the typed lines' echo).
    output: {
      get: () => {
        const all = new Uint8Array(printed);
        let at = 0;
        for (const bytes of written) {
          all.set(bytes, at);
          at += bytes.length;
        }
        return all;
      },
      enumerable: true,
    },
    edited: { get: () => edited, enumerable: true },
    crashed: { get: () => rs.crashed, enumerable: true },
  });
  Object.assign(api, {
    term,
    program,
    command,
    settled,
    type,
    typeChunks,
    fit,
    useModule,
    write,
    halt,
    focus: () => term.focus(),
    reveal: () => section.scrollIntoView({ block: "nearest" }),
    setHidden(hidden) {
      section.hidden = hidden;
      if (!hidden) fit();
    },
  });

  show(`${command}\n`);
  // What the Worker said before the terminal took it over.
  for (const event of saidEarly) {
    if (event.type === "error") workerError(event);
    else heard(event.data);
  }
  saidEarly = [];

  // A page opened with ?input= types that input in, a line at a time,
  // once the program waits for it (times_table.html?input=7).
  const input = new URLSearchParams(location.search).get("input");
  if (input) {
    const lines = input.replace(/\r\n?/g, "\n").replace(/\n$/, "").split("\n");
    typeIn(() => lines.shift());
  }

  // The reader can type at once, unless the page was opened at a place in
  // it (a link's #run= is no place).
  if (
    (!location.hash || isLink(location.hash)) &&
    (!document.activeElement || document.activeElement === document.body)
  ) {
    (term.textarea || box).focus({ preventScroll: true });
  }
  return api;
}

/**
 * Says in the terminal's box why the program cannot run here, where no
 * terminal can be made.
 * @param {{box: HTMLElement, status: HTMLElement}} elements
 * @param {string} text
 */
export function cannotRun({ box, status }, text) {
  status.textContent = text;
  status.classList.add("error");
  box.classList.add("failed");
  box.textContent = text;
}
