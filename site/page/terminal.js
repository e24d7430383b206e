// The terminal of a program's page: runs the program's WebAssembly build
// (PROGRAM.wasm.js holds its bytes) in an xterm.js terminal, and does what a
// terminal's line discipline does: echo, Backspace, Enter, Ctrl-D, Ctrl-C.
//
// The program runs in a Worker through runProgram (run.js). A run stops
// when the program reads more than has been typed; each new line runs it
// again from the start on all the input so far, and the terminal shows only
// the output it has not shown yet. A run that writes more than 64 KiB, or
// that takes longer than 5 s, is stopped with a message.
(function () {
  "use strict";
  const TIME_LIMIT_MS = 5000;
  const OUTPUT_LIMIT = 64 * 1024;
  const ROWS = 24;
  const TYPING_DELAY_MS = 40;

  const box = document.getElementById("terminal");
  const status = document.getElementById("terminal-status");
  const program = box.dataset.program;
  const command = "$ build/default/bin/" + program;

  function say(text, { error = false, rerun = false } = {}) {
    status.textContent = text;
    status.classList.toggle("error", error);
    if (rerun) {
      const again = document.createElement("button");
      again.type = "button";
      again.className = "run-again";
      again.textContent = "Run again";
      again.addEventListener("click", () => start());
      status.append(" ", again);
    }
  }

  // A program that cannot run says why, in the terminal's box and under it.
  let term = null;
  function fail(text) {
    say(text, { error: true });
    if (term) {
      term.write("\r\n\x1b[31m" + text + "\x1b[0m\r\n");
    } else {
      box.classList.add("failed");
      box.textContent = text;
    }
  }

  if (typeof WebAssembly !== "object" || typeof Worker !== "function") {
    fail("This browser cannot run WebAssembly, so the program cannot run here. " +
         "Every other part of the page still reads as it should.");
    return;
  }
  if (typeof globalThis.programWasm !== "string" || typeof Terminal !== "function" ||
      typeof runProgram !== "function") {
    fail("The program could not be loaded: a file of this page is missing (" +
         (typeof Terminal !== "function" ? "assets/xterm.js" :
          typeof runProgram !== "function" ? "assets/run.js" : program + ".wasm.js") +
         "). Build the site again, or copy the whole folder.");
    return;
  }

  const bytes = Uint8Array.from(atob(globalThis.programWasm), (c) => c.charCodeAt(0));
  const encoder = new TextEncoder();

  // The Worker compiles the module once, and runs it on each message.
  const workerUrl = URL.createObjectURL(new Blob([
    runProgram.toString(),
    `
    let compiled = null;
    onmessage = async ({ data }) => {
      if (data.bytes) {
        compiled = WebAssembly.compile(data.bytes);
        compiled.then(() => postMessage({ loaded: true }),
                      (error) => postMessage({ loaded: false, message: String(error) }));
      } else {
        const module = await compiled;
        postMessage({ run: data.run, result: runProgram(module, data.chunks, ${OUTPUT_LIMIT}) });
      }
    };`,
  ], { type: "text/javascript" }));

  // One run of the program, from the command line to the shell's prompt.
  let worker = null;
  let ready = false;      // the Worker has compiled the module
  let state = "running";  // waiting, exited, stopped, failed
  let chunks = [];        // the input handed over so far
  let line = "";          // typed, not yet handed over
  let typed = "";         // typed during a run, not yet taken in
  let printed = 0;        // output bytes shown so far
  let decoder = new TextDecoder();
  let shown = "";         // all the text given to the terminal, as given
  let run = 0;            // which run a result belongs to
  let busy = false;       // a run is in the Worker
  let timer = 0;
  let typist = null;      // the session being typed, if any

  // The Worker starts compiling the module now, while the terminal is made.
  newWorker();

  term = new Terminal({
    rows: ROWS,
    cols: 80,
    cursorBlink: true,
    scrollback: 1000,
    fontFamily: 'ui-monospace, "DejaVu Sans Mono", "Cascadia Mono", Menlo, Consolas, monospace',
    fontSize: 14,
    lineHeight: 1.2,
  });
  term.open(box);
  // Tab moves on to the rest of the page, as it does everywhere else on it,
  // and leaves no keyboard user caught in the terminal: the programs take no tabs.
  term.attachCustomKeyEventHandler((event) => event.key !== "Tab");

  // Fits the terminal to its box's width: 80 columns at most, and on a
  // narrow screen a smaller font, down to 11 px, so that the programs'
  // lines (42 characters at most, then the cursor) still fit unwrapped. The
  // rows stay 24. A cell's width is measured as xterm.js measures it, on a
  // run of W's.
  const WIDEST_LINE = 43;
  function cellWidth(size) {
    const probe = document.createElement("span");
    probe.style.cssText = "position:absolute;visibility:hidden;white-space:pre;" +
      `font-family:${term.options.fontFamily};font-size:${size}px`;
    probe.textContent = "W".repeat(50);
    document.body.append(probe);
    const width = probe.getBoundingClientRect().width / 50;
    probe.remove();
    return width;
  }
  function fit() {
    if (!box.clientWidth) return;  // hidden (while a run is stepped through): fitted when shown
    const style = getComputedStyle(box);
    const free = box.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight) - 2;
    let size = 14;
    while (size > 11 && free / cellWidth(size) < WIDEST_LINE) size--;
    if (size !== term.options.fontSize) term.options.fontSize = size;
    const cols = Math.max(20, Math.min(80, Math.floor(free / cellWidth(size))));
    if (cols !== term.cols) term.resize(cols, ROWS);
    box.style.minHeight = "0";  // the terminal's rows give the height now
  }
  fit();
  addEventListener("resize", fit);

  function show(text) {
    const terminalText = text.replace(/\n/g, "\r\n");
    shown += terminalText;
    term.write(terminalText);
  }

  function newWorker() {
    if (worker) worker.terminate();
    busy = false;
    ready = false;
    worker = new Worker(workerUrl);
    worker.onmessage = ({ data }) => {
      if ("loaded" in data) {
        ready = data.loaded;
        if (ready) go();
        else {
          state = "failed";
          fail("The program could not be loaded: its WebAssembly module is damaged (" +
               data.message + ").");
        }
      } else if (data.run === run) {
        clearTimeout(timer);
        busy = false;
        finish(data.result);
      }
    };
    worker.onerror = (event) => {
      event.preventDefault();
      state = "failed";
      fail("The program could not be started: " + (event.message || "the Worker failed") + ".");
    };
    worker.postMessage({ bytes });
  }

  function go() {
    // Input comes in only between runs (see feed), so none is busy here.
    if (!ready || busy || (state !== "running" && state !== "waiting")) return;
    busy = true;
    state = "running";
    worker.postMessage({ run, chunks });
    timer = setTimeout(() => {
      newWorker();  // the only way to stop a run that does not return
      stop(`The program ran for ${TIME_LIMIT_MS / 1000} s without ending, so it was stopped.`);
    }, TIME_LIMIT_MS);
  }

  function finish(result) {
    const output = result.output;
    if (output.length > printed) {
      show(decoder.decode(output.subarray(printed), { stream: true }));
      printed = output.length;
    }
    if (result.state === "waiting") {
      state = "waiting";
      if (!typist) say("Running: type at the terminal, and press Enter.");
      feed("");
    } else if (result.state === "exited") {
      state = "exited";
      show("$ ");
      say(`Exited with status ${result.status}.`, { rerun: true });
    } else if (result.state === "overflow") {
      stop(`The program wrote more than ${OUTPUT_LIMIT / 1024} KiB, so it was stopped.`);
    } else {
      stop("The program stopped with an error: " + result.message);
    }
  }

  function stop(message) {
    state = "stopped";
    show("\n");
    say(message, { error: true, rerun: true });
  }

  function start() {
    typist = null;
    typed = "";
    run++;
    chunks = [];
    line = "";
    printed = 0;
    decoder = new TextDecoder();
    shown = "";
    term.reset();
    show(command + "\n");
    state = "running";
    if (busy) newWorker();  // drop a run still going
    else go();
  }

  function hand(text) {
    chunks.push(encoder.encode(text));
    go();
  }

  // What a terminal's line discipline does with each character typed.
  function key(c) {
    if (state !== "running" && state !== "waiting") return;
    if (c === "\r" || c === "\n") {
      show("\n");
      hand(line + "\n");
      line = "";
    } else if (c === "\x7f" || c === "\b") {
      if (line) {
        line = Array.from(line).slice(0, -1).join("");
        show("\b \b");
      }
    } else if (c === "\x04") {
      hand(line);  // the text before it, or nothing: the end of the input
      line = "";
    } else if (c === "\x03") {
      run++;
      if (busy) newWorker();
      show("^C\n$ ");
      state = "exited";
      say("Ended by Ctrl-C (exit status 130).", { rerun: true });
    } else if (c >= " ") {
      line += c;
      show(c);
    }
  }

  // What is typed while a run is going waits until it is done, so that its
  // echo follows the output of the line before it, as it does at a
  // terminal, where the program answers at once. Ctrl-C does not wait.
  function feed(data) {
    if (data.includes("\x03")) {
      typed = "";
      key("\x03");
      return;
    }
    typed += data;
    while (typed && !busy) {
      const c = String.fromCodePoint(typed.codePointAt(0));
      typed = typed.slice(c.length);
      key(c);
    }
  }

  term.onData((data) => {
    typist = null;  // a person typing takes over from a session being typed
    if (data.startsWith("\x1b")) return;  // arrows and other keys that edit nothing here
    feed(data);
  });

  // Types a guide's session as a person would: each line once the program
  // waits for it, and the end of the input once the session has all been
  // shown. Resolves to true once the session is typed and the program has
  // ended or waits, or to false if a person or another session took over.
  async function type(text) {
    const screen = text.split("\n").slice(1).join("\n");
    start();
    const me = (typist = {});
    const settled = () => new Promise((resolve) => {
      const check = () => (state === "running" ? setTimeout(check, 10) : resolve());
      check();
    });
    for (;;) {
      await settled();
      if (typist !== me || state !== "waiting") break;
      const seen = shown.slice(command.length + 2).replace(/\r\n/g, "\n");
      if (!screen.startsWith(seen)) break;
      const end = screen.indexOf("\n", seen.length);
      if (end < 0) {
        key("\x04");
        continue;
      }
      for (const c of screen.slice(seen.length, end)) {
        await new Promise((resolve) => setTimeout(resolve, TYPING_DELAY_MS));
        if (typist !== me) return false;
        key(c);
      }
      key("\r");
    }
    if (typist !== me) return false;
    typist = null;
    return true;
  }

  for (const button of document.querySelectorAll("button.type-session")) {
    button.addEventListener("click", () => {
      const text = button.closest(".session").querySelector(".session-text").textContent;
      box.scrollIntoView({ block: "nearest" });
      type(text);
    });
  }

  // For the stepper (step.js), the tests, and anyone curious: the state,
  // the text shown, the input handed over so far (chunks, as runProgram
  // takes them), and type(text), which types a session in.
  globalThis.siteTerminal = {
    term,
    program,
    command,
    get state() { return state; },
    get shown() { return shown; },
    get chunks() { return chunks.slice(); },
    type,
    fit,
  };

  show(command + "\n");
})();
