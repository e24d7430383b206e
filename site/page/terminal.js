// The terminal of a program's page: runs the program's WebAssembly build
// (PROGRAM.wasm.js holds its bytes) in an xterm.js terminal, and does what a
// terminal's line discipline and a shell's line editor do: echo, Backspace,
// Enter, Ctrl-D, Ctrl-C, the arrows, Home and End within the line, and ↑ and
// ↓ through the lines typed before.
//
// The program runs in a Worker through runProgram (run.js). A run stops
// when the program reads more than has been typed; the next input runs it
// again from the start on all the input so far, and the terminal shows only
// the output it has not shown yet, as the run writes it. What is typed or
// pasted while a run goes on is handed over together once it is done. The
// runs that an input causes may take 5 s together, and a run may write
// 64 KiB; past either it is stopped with a message.
(function () {
  "use strict";
  const TIME_LIMIT_MS = 5000;
  const OUTPUT_LIMIT = 64 * 1024;
  const ROWS = 24;
  const TYPING_DELAY_MS = 40;
  const LOG_ROWS = 1000;

  // ← and → go to the previous and the next program's page, as the pager's
  // links do, unless the focus is where those keys do something of their
  // own: the terminal, a field, the stepper's controls and tabs, or a box
  // that scrolls sideways.
  const arrowsTaken =
    "input, textarea, select, #terminal, #step-controls, [role=tab], [role=tablist], " +
    "[role=slider], [role=listbox], [role=menu], [role=menubar], [role=grid], [role=radiogroup], [role=tree]";
  function usesArrows(element) {
    if (!(element instanceof Element)) return false;
    if (element.isContentEditable) return true;
    for (
      let e = element;
      e && e !== document.body && e !== document.documentElement;
      e = e.parentElement
    ) {
      if (e.matches(arrowsTaken)) return true;
      if (e.scrollWidth > e.clientWidth && /auto|scroll/.test(getComputedStyle(e).overflowX))
        return true;
    }
    return false;
  }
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
      usesArrows(event.target)
    )
      return;
    const link = document.querySelector(`.pager a[rel="${rel}"]`);
    if (!link) return;
    event.preventDefault();
    link.click();
  });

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
      again.addEventListener("click", () => {
        start();
        term.focus();
      });
      status.append(" ", again);
    }
  }

  // A program that cannot run says why, in the terminal's box and under it.
  let term = null;
  function fail(text) {
    say(text, { error: true });
    if (term) {
      show("\n\x1b[91m" + text + "\x1b[0m\n", "\n" + text + "\n");
    } else {
      box.classList.add("failed");
      box.textContent = text;
    }
  }

  if (typeof WebAssembly !== "object" || typeof Worker !== "function") {
    fail(
      "This browser cannot run WebAssembly, so the program cannot run here. " +
        "Every other part of the page still reads as it should.",
    );
    return;
  }
  if (
    typeof globalThis.programWasm !== "string" ||
    typeof Terminal !== "function" ||
    typeof runProgram !== "function"
  ) {
    fail(
      "The program could not be loaded: a file of this page is missing (" +
        (typeof Terminal !== "function"
          ? "assets/xterm.js"
          : typeof runProgram !== "function"
            ? "assets/run.js"
            : program + ".wasm.js") +
        "). Build the site again, or copy the whole folder.",
    );
    return;
  }

  // The module's bytes from their base64: at once where the browser can
  // (Uint8Array.fromBase64), else by a plain loop over atob's string (a
  // function called per byte, as Uint8Array.from takes, is many times slower).
  function decode(base64) {
    if (typeof Uint8Array.fromBase64 === "function") return Uint8Array.fromBase64(base64);
    const text = atob(base64);
    const decoded = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) decoded[i] = text.charCodeAt(i);
    return decoded;
  }
  let bytes = decode(globalThis.programWasm);
  let edited = false; // the module is the reader's edit, not the shipped program
  const encoder = new TextEncoder();

  // The Worker compiles the module once, and runs it on each message,
  // posting each write past the output already shown (from) as it is made.
  const workerUrl = URL.createObjectURL(
    new Blob(
      [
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
        let at = 0;
        const result = runProgram(module, data.chunks, ${OUTPUT_LIMIT}, undefined, (bytes) => {
          if (at + bytes.length > data.from) {
            postMessage({ run: data.run, out: at >= data.from ? bytes : bytes.subarray(data.from - at) });
          }
          at += bytes.length;
        });
        postMessage({ run: data.run, result });
      }
    };`,
      ],
      { type: "text/javascript" },
    ),
  );

  // One run of the program, from the command line to the shell's prompt.
  let worker = null;
  let ready = false; // the Worker has compiled the module
  let state = "running"; // waiting, exited, stopped, failed
  let chunks = []; // the input handed over so far
  let due = true; // input has been handed over since the last run began
  let typed = ""; // typed during a run, not yet taken in
  let printed = 0; // output bytes shown so far
  let decoder = new TextDecoder();
  let shown = ""; // all the text given to the terminal, as given
  let run = 0; // which run a message belongs to
  let busy = false; // a run is in the Worker
  let timer = 0;
  let deadline = 0; // when the runs the latest input caused must be done
  let typist = null; // the session being typed, if any

  // The Worker starts compiling the module now, while the terminal is made.
  newWorker();

  term = new Terminal({
    rows: ROWS,
    cols: 80,
    cursorBlink: true,
    cursorInactiveStyle: "outline",
    scrollback: 1000,
    fontFamily: 'ui-monospace, "DejaVu Sans Mono", "Cascadia Mono", Menlo, Consolas, monospace',
    fontSize: 14,
    lineHeight: 1.2,
  });
  term.open(box);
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
        if (event.type === "keydown") copy(term.getSelection());
        event.preventDefault();
        return false;
      }
      if (event.shiftKey) return false;
    }
    return true;
  });
  const keysHint = document.getElementById("terminal-keys");
  if (keysHint && term.textarea) term.textarea.setAttribute("aria-describedby", keysHint.id);

  // Copies as the page's copy buttons do (siteCopy, theme.js); a text area
  // that it selects to copy takes the focus, which goes back to the terminal.
  function copy(text) {
    if (typeof globalThis.siteCopy !== "function") return;
    globalThis
      .siteCopy(text)
      .catch(() => {})
      .finally(() => term.focus());
  }

  // Fits the terminal to its box's width: 80 columns at most, and on a
  // narrow screen a smaller font, down to 11 px, so that the programs'
  // lines (42 characters at most, then the cursor) still fit unwrapped. The
  // rows stay 24. A cell's width is measured as xterm.js measures it, on a
  // run of W's.
  const WIDEST_LINE = 43;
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
    logTimer ||= setTimeout(flushLog, 30);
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
        if (!logRow) log.append((logRow = document.createElement("div")));
        logRow.append(part);
      }
      if (i < parts.length - 1) logRow = null;
    });
    while (log.childElementCount > LOG_ROWS) log.firstElementChild.remove();
  }

  // Gives the terminal text ("\n" for a line end), and the log its plain
  // text. The cells after the last line end give where a line typed next
  // begins (the line editor puts the cursor's own place right after it).
  let column = 0;
  const cells = (text) => Array.from(text).length;
  function show(text, plain = text) {
    const terminalText = text.replace(/\n/g, "\r\n");
    shown += terminalText;
    term.write(terminalText);
    if (plain) addToLog(plain);
    const end = text.lastIndexOf("\n");
    column = end < 0 ? column + cells(text) : cells(text.slice(end + 1));
  }

  function newWorker() {
    if (worker) worker.terminate();
    busy = false;
    ready = false;
    worker = new Worker(workerUrl);
    worker.onmessage = ({ data }) => {
      if ("loaded" in data) {
        ready = data.loaded;
        if (ready) {
          feed(""); // what was typed while the module compiled
          go();
        } else {
          state = "failed";
          fail(
            "The program could not be loaded: its WebAssembly module is damaged (" +
              data.message +
              ").",
          );
        }
      } else if (data.run !== run) {
        // from a run that was dropped
      } else if (data.out) {
        show(decoder.decode(data.out, { stream: true }));
        printed += data.out.length;
      } else {
        clearTimeout(timer);
        busy = false;
        finish(data.result);
        if (!busy) deadline = 0;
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
    if (!ready || busy || !due || (state !== "running" && state !== "waiting")) return;
    due = false;
    busy = true;
    state = "running";
    worker.postMessage({ run, chunks, from: printed });
    const now = performance.now();
    deadline ||= now + TIME_LIMIT_MS;
    timer = setTimeout(() => {
      newWorker(); // the only way to stop a run that does not return
      stop(`The program ran for ${TIME_LIMIT_MS / 1000} s without ending, so it was stopped.`);
    }, deadline - now);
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

  // A stopped run keeps what it wrote on the screen, and the message follows.
  function stop(message) {
    state = "stopped";
    deadline = 0;
    const end = column ? "\n" : "";
    show(end + "\x1b[91m" + message + "\x1b[0m\n", end + message + "\n");
    say(message, { error: true, rerun: true });
  }

  function start() {
    typist = null;
    typed = "";
    run++;
    chunks = [];
    due = true;
    deadline = 0;
    clearTimeout(timer);
    newLine();
    recalled = history.length;
    printed = 0;
    decoder = new TextDecoder();
    shown = "";
    term.reset();
    show(command + "\n");
    state = "running";
    if (busy)
      newWorker(); // drop a run still going
    else go();
  }

  function hand(text) {
    chunks.push(encoder.encode(text));
    due = true;
  }

  // --- The line being typed -------------------------------------------------
  //
  // The line is a list of characters (code points, a cell each) with a
  // cursor in it. Its cells are counted from the start of the terminal's
  // row it begins on (origin: the column the output left the cursor at),
  // so that moving across a row's end goes up or down a row. The terminal's
  // cursor stands at cell `at`; after a write that filled a row to its end
  // it waits there for the next character to wrap it (`wrapping`).
  let line = [];
  let cursor = 0;
  let origin = -1; // not yet known: worked out at the line's first key
  let at = 0;
  let wrapping = false;
  let echo = ""; // what the key being handled gives the terminal
  const history = []; // the lines handed over with Enter on this page
  let recalled = 0; // the one ↑ and ↓ have brought back (history.length: none)
  let draft = []; // the line as it was before ↑

  function newLine() {
    line = [];
    cursor = 0;
    origin = -1;
  }

  // Where the output left the cursor.
  function findOrigin() {
    origin = at = column;
    wrapping = at > 0 && at % term.cols === 0;
  }

  function put(text) {
    const n = cells(text);
    echo += text;
    at += n;
    if (n) wrapping = at % term.cols === 0;
  }

  function moveTo(cell) {
    if (cell === at) return;
    const cols = term.cols;
    const fromRow = wrapping ? at / cols - 1 : Math.floor(at / cols);
    const toRow = Math.floor(cell / cols);
    const dx = (cell % cols) - (at % cols);
    if (!wrapping && fromRow === toRow) {
      echo += dx === -1 ? "\b" : dx < 0 ? `\x1b[${-dx}D` : `\x1b[${dx}C`;
    } else {
      const dy = toRow - fromRow;
      echo +=
        (dy < 0 ? `\x1b[${-dy}A` : dy > 0 ? `\x1b[${dy}B` : "") + `\x1b[${(cell % cols) + 1}G`;
    }
    at = cell;
    wrapping = false;
  }

  // Writes the line from index `from` to its end, blanking `extra` cells
  // after it, and puts the cursor back at `cursor`.
  function redraw(from, extra = 0) {
    put(line.slice(from).join("") + " ".repeat(extra));
    moveTo(origin + cursor);
  }

  function setLine(characters) {
    const old = line.length;
    moveTo(origin);
    line = characters.slice();
    cursor = line.length;
    redraw(0, Math.max(0, old - line.length));
  }

  // What a terminal's line discipline and a shell's line editor do with a
  // key (a character, or the escape sequence of an arrow and the like).
  function key(k) {
    if (state !== "running" && state !== "waiting") return;
    if (origin < 0) findOrigin();
    echo = "";
    let plain = "";
    if (k === "\r" || k === "\n") {
      moveTo(origin + line.length);
      const text = line.join("");
      if (text.trim() && text !== history[history.length - 1]) history.push(text);
      recalled = history.length;
      echo += "\n";
      plain = text + "\n";
      hand(text + "\n");
      newLine();
    } else if (k === "\x04") {
      moveTo(origin + line.length);
      plain = line.join("");
      hand(plain); // the text before it, or nothing: the end of the input
      newLine();
    } else if (k === "\x7f" || k === "\b") {
      if (cursor > 0) {
        moveTo(origin + cursor - 1);
        line.splice(--cursor, 1);
        redraw(cursor, 1);
      }
    } else if (k === "\x1b[3~") {
      // Delete
      if (cursor < line.length) {
        line.splice(cursor, 1);
        redraw(cursor, 1);
      }
    } else if (k === "\x1b[D" || k === "\x1bOD") {
      if (cursor > 0) moveTo(origin + --cursor);
    } else if (k === "\x1b[C" || k === "\x1bOC") {
      if (cursor < line.length) moveTo(origin + ++cursor);
    } else if (k === "\x1b[H" || k === "\x1bOH" || k === "\x1b[1~") {
      moveTo(origin + (cursor = 0));
    } else if (k === "\x1b[F" || k === "\x1bOF" || k === "\x1b[4~") {
      moveTo(origin + (cursor = line.length));
    } else if (k === "\x1b[A" || k === "\x1bOA") {
      if (recalled > 0) {
        if (recalled === history.length) draft = line.slice();
        setLine(Array.from(history[--recalled]));
      }
    } else if (k === "\x1b[B" || k === "\x1bOB") {
      if (recalled < history.length) {
        setLine(++recalled === history.length ? draft : Array.from(history[recalled]));
      }
    } else if (k >= " ") {
      line.splice(cursor++, 0, k);
      put(k);
      redraw(cursor);
    }
    if (echo || plain) show(echo, plain);
    if (origin >= 0) column = at;
  }

  // Ctrl-C: the run ends at once, whatever it was doing.
  function interrupt() {
    if (state !== "running" && state !== "waiting") return;
    if (origin < 0) findOrigin();
    echo = "";
    moveTo(origin + line.length);
    show(echo + "^C\n$ ", line.join("") + "^C\n$ ");
    run++;
    if (busy) newWorker();
    clearTimeout(timer);
    deadline = 0;
    typed = "";
    newLine();
    recalled = history.length;
    state = "exited";
    say("Ended by Ctrl-C (exit status 130).", { rerun: true });
  }

  // What is typed while a run goes on waits until it is done, so that its
  // echo follows the output of the line before it, as it does at a
  // terminal, where the program answers at once. Then all of it is taken
  // in, and the lines it holds are handed over together, to one run: a
  // pasted text is echoed whole, and the program's answers follow, as at a
  // terminal. Ctrl-C does not wait.
  const keyPattern = /\x1b(?:\[[0-9;]*[A-Za-z~]|O[A-Za-z])?|[^]/uy;
  function feed(data) {
    if (data.includes("\x03")) {
      interrupt();
      return;
    }
    typed += data;
    if (busy || !ready || !typed) return;
    const text = typed;
    typed = "";
    keyPattern.lastIndex = 0;
    for (let found; (found = keyPattern.exec(text)); ) key(found[0]);
    go();
  }

  term.onData((data) => {
    typist = null; // a person typing takes over from a session being typed
    feed(data);
  });

  // Types lines as a person would, a character at a time, each once the
  // program waits for it: next() gives the line to type, null for the end
  // of the input (Ctrl-D), or undefined when there is no more. Resolves to
  // true once it is all typed and the program has ended or waits, or to
  // false if a person or another typist took over.
  async function typeIn(next) {
    const me = (typist = {});
    const settled = () =>
      new Promise((resolve) => {
        const check = () => (state === "running" ? setTimeout(check, 10) : resolve());
        check();
      });
    for (;;) {
      await settled();
      if (typist !== me || state !== "waiting") break;
      const text = next();
      if (text === undefined) break;
      if (text === null) {
        feed("\x04");
        continue;
      }
      for (const c of text) {
        await new Promise((resolve) => setTimeout(resolve, TYPING_DELAY_MS));
        if (typist !== me) return false;
        feed(c);
      }
      feed("\r");
    }
    if (typist !== me) return false;
    typist = null;
    if (state === "waiting") say("Running: type at the terminal, and press Enter.");
    return true;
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
  // Runs another build of the program from now on (the reader's edit,
  // compiled in the page), in a fresh run; its runs keep the same limits.
  function useModule(moduleBytes, options = {}) {
    bytes = moduleBytes;
    edited = Boolean(options.edited);
    newWorker();
    start();
  }

  // Writes text that is not the program's (a compiler's messages, say) to
  // the terminal, as part of what it shows; "\n" ends a line, and colour
  // escapes are kept on screen and left out of the log.
  function write(text) {
    show(text, text.replace(/\x1b\[[0-9;]*m/g, ""));
  }

  globalThis.siteTerminal = {
    term,
    program,
    command,
    get state() {
      return state;
    },
    get shown() {
      return shown;
    },
    get chunks() {
      return chunks.slice();
    },
    get edited() {
      return edited;
    },
    type,
    fit,
    useModule,
    write,
  };

  show(command + "\n");

  // A page opened with ?input= types that input in, a line at a time,
  // once the program waits for it (times_table.html?input=7).
  const input = new URLSearchParams(location.search).get("input");
  if (input) {
    const lines = input.replace(/\r\n?/g, "\n").replace(/\n$/, "").split("\n");
    typeIn(() => lines.shift());
  }

  // The reader can type at once, unless the page was opened at a place in it.
  if (!location.hash && (!document.activeElement || document.activeElement === document.body)) {
    (term.textarea || box).focus({ preventScroll: true });
  }
})();
