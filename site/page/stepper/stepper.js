// Stepping through a run of the page's program, as a debugger's `next`
// steps through main: the line about to run and every part of a line that
// ran since the step before marked in the code, the chart's box lit with
// the edge just taken, the variables, the terminal as it stood (what was
// written out) with what waits in the output buffer under it, and all of
// it in words.
//
// "Step through" steps through the terminal's run on the input typed so
// far (the page gives it as runToStep): a run that has ended (its last
// step says so, with the exit status), that Ctrl-C ended, or that waits for
// input (its steps then end at the read). A step's words are shown under
// the buttons; a live region says them, with the line's code, the values
// that changed and the output written, to a screen reader.
//
// The files that stepping needs load only when it is first asked for, or
// ahead of that (preload): once the page is idle after the program's first
// prompt, or when the pointer or the focus reaches Step through:
// assets/trace.js (the trace runtime, runtime.js: stepView and the
// Worker's script, into site.lazy.trace) and PROGRAM.trace.js (the traced
// build, into site.files.trace). traceProgram runs in a Worker, as the
// terminal's runs do, under the same time limit; stepView gives what each
// step shows, and going to a step changes only what that step changes.
//
// Once the terminal runs an edit, the page hands the stepper that edit with
// useEdit({source, trace}): Step through then steps the edit's run, with
// the edit's traced build, which trace() makes (the page's compiler, when
// stepping is first asked for or about to be: preload({build: true})) and
// which stays the same for the same text.
// The code pane then shows the edit's code, and the chart pane the chart
// drawn from the edit's code (its traced build's table.chartSource, drawn
// by assets/flowchart.js, loaded then), lit as the guide's chart is; where
// none could be drawn, the shipped code's chart, which it says, and nothing
// in it lit. useShipped() goes back to the shipped program.
//
// The chart pane shows its chart where its words can be read: fitted to
// the pane, or where that would make them too small, at READABLE of its
// size, scrolled to keep the lit box in sight. Zoom in, Zoom out and Fit
// change that (a zoomed chart scrolls in its pane, the lit box kept in
// sight; a fitted one is whole).
//
// Events, on the object createStepper returns (an EventTarget):
//   "stepping-started"  the stepper opened, with the code and the chart in it
//   "step-shown"        a step is shown (detail {step}, from 0)
//   "stepping-ended"    the stepper closed, the code and chart put back
//   "question-asked"    predict mode asks a question before a step (detail {step, kind})
//   "question-answered" it was answered or skipped (detail {step, kind, right, skipped})
//
// Predict, then check (predict.js): with its switch on, Next asks a step's
// questions (core/questions.js) before the step is shown.
import { fromBase64 } from "../core/base64.js";
import { crashReport } from "../core/faults.js";
import { site } from "../core/handle.js";
import { OUTPUT_LIMIT, STEP_CAP, TIME_LIMIT_MS } from "../core/limits.js";
import { loadScript } from "../core/load-script.js";
import { fileMissing, ranTooLong } from "../core/messages.js";
import { startWorker } from "../core/worker.js";
import { createPredict } from "./predict.js";

/**
 * @typedef {EventTarget & {
 *   readonly trace: object|null, readonly chunks: Uint8Array[]|null, readonly step: number,
 *   readonly table: object|null, readonly chart: HTMLElement|null, readonly edited: boolean,
 *   go(k: number): void, view(k: number): object, start(): Promise<void>, leave(): void,
 *   preload(options?: {build?: boolean}): void,
 *   useEdit(edit: {source: string, trace: () => Promise<object>}): void, useShipped(): void,
 *   shown(): Promise<{step: number}>,
 * }} StepperApi
 */

/**
 * Makes the stepper in its elements (stepper/markup.js).
 * @param {{program: string, command: string, code: HTMLElement, chart: HTMLElement|null,
 *   runToStep: () => Promise<{state: string, chunks: Uint8Array[]}>}} options
 *   code: the page's code figure and chart: the chart's box, which move into
 *   the stepper while stepping; runToStep: the run to step through, once it
 *   has settled
 * @returns {StepperApi}
 */
export function createStepper({ program, command, code: codeFigure, chart: chartBox, runToStep }) {
  const api = new EventTarget();
  const emit = (type, detail) => api.dispatchEvent(new CustomEvent(type, { detail }));
  const $ = (id) => document.getElementById(id);
  const stepper = $("stepper");
  const startButton = $("step-start");
  const status = $("step-status");
  const codePane = $("step-code");
  const chartPane = $("step-chart");
  const screen = $("step-screen");
  const pending = $("step-pending");
  const pendingText = $("step-pending-text");
  const localsBody = $("step-locals");
  const localsTable = localsBody.closest("table");
  const noLocals = $("step-no-locals");
  const controls = $("step-controls");
  const text = $("step-text");
  const said = $("step-said");
  const slider = $("step-slider");
  const note = $("step-note");
  const buttons = {
    first: $("step-first"),
    prev: $("step-prev"),
    next: $("step-next"),
    last: $("step-last"),
  };

  function say(message, error = false) {
    status.textContent = message;
    status.classList.toggle("error", error);
  }

  // --- Loading ---------------------------------------------------------------

  // The trace runtime (assets/trace.js) loads once; the build to step
  // through is the shipped program's (PROGRAM.trace.js), or the edit's,
  // which its trace() makes: {key, table, gzip} or {key, table, wasm}.
  let loading = null;
  function loadTracer() {
    if (typeof DecompressionStream !== "function") {
      return Promise.reject(
        new Error(
          "Stepping needs a browser that can read compressed data " +
            "(DecompressionStream), which this one cannot.",
        ),
      );
    }
    if (loading) return loading;
    // The Worker starts as soon as trace.js is there, while the traced
    // build is still loading.
    loading = loadScript("assets/trace.js")
      .then(() => {
        if (!site.lazy.trace) throw "assets/trace.js";
        if (!worker) newWorker();
      })
      .catch(() => {
        loading = null; // asked again, it tries again
        throw new Error(fileMissing("Stepping", "assets/trace.js"));
      });
    return loading;
  }

  let shippedBuild = null;
  function loadShipped() {
    if (shippedBuild) return shippedBuild;
    shippedBuild = loadScript(`${program}.trace.js`)
      .then(
        () => typeof site.files.trace?.wasmGzip === "string",
        () => false,
      )
      .then((ok) => {
        if (!ok) {
          shippedBuild = null; // asked again, it tries again
          throw new Error(fileMissing("Stepping", `${program}.trace.js`));
        }
        return { key: "shipped", table: site.files.trace.table, gzip: site.files.trace.wasmGzip };
      });
    return shippedBuild;
  }

  let edit = null; // {source, trace, build}: the edit the terminal runs, if it runs one
  let editKey = 0;
  // An edit's build comes before its chart (made.chart, the promise of its
  // table with the chart): the build with the chart, once it has come, is
  // the build of the edit from then on.
  function loadEdit(current) {
    current.build ??= Promise.resolve(current.trace()).then((made) => {
      // One that failed is kept until start() has said why (a build that
      // the pointer on Step through began is not made again by its click).
      if (!made?.ok) throw new Error(made?.why || "This edit cannot be stepped through.");
      const build = { key: `edit-${++editKey}`, table: made.table, wasm: made.wasm, edited: true };
      build.chart = made.chart?.then((table) => {
        const charted = { key: `edit-${++editKey}`, table, wasm: made.wasm, edited: true };
        current.build = Promise.resolve(charted);
        return charted;
      });
      return build;
    });
    return current.build;
  }

  // Both, for the run to step through: resolves to the build, once the
  // Worker has it.
  function load() {
    const tracer = loadTracer();
    const build = edit ? loadEdit(edit) : loadShipped();
    return Promise.all([tracer, build]).then(([, made]) => {
      sendModule(made);
      return made;
    });
  }

  // The Worker compiles the traced module once, and traces a run on each message.
  let worker = null;
  let traceId = 0;
  let lastBuild = null; // the build the Worker was last given
  function newWorker() {
    if (worker) worker.terminate();
    worker = startWorker(site.lazy.trace.workerSource);
    if (lastBuild) sendModule(lastBuild);
  }

  // The traced module goes to each Worker once for each build, as it came
  // (the shipped one compressed, the edit's as the compiler made it).
  let sentTo = null;
  let sentKey = null;
  function sendModule(made) {
    if (!worker) newWorker();
    lastBuild = made;
    if (sentTo === worker && sentKey === made.key) return;
    sentTo = worker;
    sentKey = made.key;
    if (made.gzip) {
      const gzip = fromBase64(made.gzip);
      worker.postMessage({ gzip, table: made.table }, [gzip.buffer]);
    } else {
      worker.postMessage({ wasm: made.wasm, table: made.table });
    }
  }

  // A run traced with another build than the Worker had (an edit's, with its chart).
  function traceWith(build, chunks) {
    sendModule(build);
    return trace(chunks);
  }

  function trace(chunks) {
    if (!worker) newWorker();
    const id = ++traceId;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        worker.terminate();
        worker = null; // the only way to stop a run that does not return
        reject(new Error(ranTooLong(TIME_LIMIT_MS, "stepping through it was stopped")));
      }, TIME_LIMIT_MS);
      worker.onmessage = ({ data }) => {
        if (data.id !== id) return;
        clearTimeout(timer);
        if (data.error) reject(new Error(`The run could not be stepped through: ${data.error}`));
        else resolve(data.trace);
      };
      worker.onerror = (event) => {
        event.preventDefault();
        clearTimeout(timer);
        worker = null;
        reject(
          new Error(
            `The run could not be stepped through: ${event.message || "the Worker failed"}.`,
          ),
        );
      };
      worker.postMessage({ id, chunks, options: { maxSteps: STEP_CAP } });
    });
  }

  // --- The stepper's panes -----------------------------------------------------

  // While stepping, the page's code and chart move into the stepper, with a
  // word left where they were; leaving puts them back.
  const placeholder = (what) => {
    const p = document.createElement("p");
    p.className = "moved-note";
    p.innerHTML = `${what} is in the <a href="#stepper">stepper</a> while a run is stepped through.`;
    return p;
  };
  const codeHome = placeholder("The code");
  const chartHome = placeholder("The flowchart");

  // The code's line elements, by line number: the page's code's, or, for
  // an edit, those of a figure of the edit's code, made for it.
  const linesOf = (figure) => {
    const found = [];
    for (const line of figure.querySelectorAll(".line")) found[Number(line.dataset.line)] = line;
    return found;
  };
  const shippedLines = linesOf(codeFigure);
  let lines = shippedLines;
  let editFigure = null; // {source, figure}: the edit's code, as last shown
  function editCode(source) {
    if (editFigure?.source === source) return editFigure.figure;
    const figure = document.createElement("figure");
    figure.className = "source step-edit-code";
    const caption = document.createElement("figcaption");
    caption.innerHTML = `Your edit of <code>${program}/main.cpp</code>`;
    const pre = document.createElement("pre");
    pre.className = "code numbered";
    const code = document.createElement("code");
    code.className = "language-cpp";
    const all = source.replace(/\n$/, "").split("\n");
    all.forEach((textOfLine, i) => {
      const line = document.createElement("span");
      line.className = "line";
      line.dataset.line = String(i + 1);
      line.textContent = textOfLine + (i + 1 < all.length ? "\n" : "");
      code.append(line);
    });
    pre.append(code);
    figure.append(caption, pre);
    editFigure = { source, figure };
    return figure;
  }
  // For an edit, the chart pane says whose chart it holds.
  const chartNote = document.createElement("p");
  chartNote.className = "step-chart-note";
  chartNote.id = "step-chart-note";
  chartNote.hidden = true;
  const noteShipped =
    "This chart shows the shipped code, not your edit, so nothing in it is lit as the edit is stepped through.";
  const noteDrawn = "This chart is drawn from your edit's code.";
  const noteComing = "The chart of your edit's code is being drawn…";
  const zoomBar = $("step-zoom");
  zoomBar.after(chartNote);
  // A chart's node elements, by node id, and its edge paths, by element id.
  const mapsOf = (box) => {
    const nodes = new Map();
    const edges = new Map();
    if (!box) return { nodes, edges };
    for (const element of box.querySelectorAll("[id^='flowchart-']")) {
      const match = /^flowchart-(.+)-\d+$/.exec(element.id);
      if (match && !nodes.has(match[1])) nodes.set(match[1], element);
    }
    for (const element of box.querySelectorAll("path[id^='L_']")) edges.set(element.id, element);
    return { nodes, edges };
  };
  const shippedMaps = mapsOf(chartBox);
  let nodes = shippedMaps.nodes;
  let edges = shippedMaps.edges;
  let shownChart = null; // the chart box in the pane

  // An edit's chart, drawn once for each traced build (made.key).
  let drawnChart = null; // {key, promise}
  function drawnChartOf(made) {
    if (!made.table?.chartSource) return Promise.resolve(null);
    if (drawnChart?.key !== made.key) {
      const promise = loadScript("assets/flowchart.js")
        .then(() => site.lazy.flowchart.drawChart(made.table.chartSource, program))
        .catch(() => null); // the shipped chart is shown instead, unlit, and it says so
      drawnChart = { key: made.key, promise };
    }
    return drawnChart.promise;
  }

  // --- Zoom ----------------------------------------------------------------------

  // The chart is fitted to the pane (scale "fit"), or zoomed: a scale of
  // its natural size, from the fitted one up to ZOOM_MAX. It opens at
  // "read": fitted, unless that is smaller than READABLE (the words about
  // 10 px high), and then at READABLE.
  const ZOOM_STEP = 1.5;
  const ZOOM_MAX = 2.5;
  const READABLE = 0.75;
  const zoomButtons = {
    in: $("step-zoom-in"),
    out: $("step-zoom-out"),
    fit: $("step-zoom-fit"),
  };
  const zoomShown = $("step-zoom-level");
  let zoom = "read";
  function fitScale() {
    const svg = shownChart?.querySelector("svg");
    if (!svg) return 1;
    const width = parseFloat(svg.style.getPropertyValue("--chart-width")) || 0;
    const view = svg.viewBox?.baseVal;
    if (!width || !view?.width) return 1;
    const height = (width * view.height) / view.width;
    const style = getComputedStyle(shownChart);
    const across =
      chartPane.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    const down =
      chartPane.clientHeight -
      zoomBar.offsetHeight -
      (chartNote.hidden ? 0 : chartNote.offsetHeight + 8) -
      parseFloat(style.paddingTop) -
      parseFloat(style.paddingBottom) -
      2;
    if (across <= 0 || down <= 0) return 1;
    return Math.min(1, across / width, down / height);
  }
  const scaleOf = (fit) =>
    zoom === "fit"
      ? fit
      : Math.max(fit, Math.min(ZOOM_MAX, zoom === "read" ? Math.min(1, READABLE) : zoom));
  function applyZoom() {
    if (!shownChart) return;
    const fit = fitScale();
    const scale = scaleOf(fit);
    const fitted = scale <= fit + 0.001;
    chartPane.style.setProperty("--chart-scale", String(Math.floor(scale * 1000) / 1000));
    chartPane.classList.toggle("zoomed", !fitted);
    zoomShown.textContent = fitted ? "Fitted" : `${Math.round(scale * 100)}%`;
    zoomButtons.out.setAttribute("aria-disabled", String(fitted));
    zoomButtons.in.setAttribute("aria-disabled", String(scale >= ZOOM_MAX));
    zoomButtons.fit.setAttribute("aria-pressed", String(fitted));
    if (fitted) chartPane.scrollTop = chartPane.scrollLeft = 0;
  }
  function setZoom(next) {
    const fit = fitScale();
    if (next !== "fit" && next <= fit + 0.001) next = "fit";
    zoom = next;
    applyZoom();
    revealCurrent();
  }
  const scaleNow = () => scaleOf(fitScale());
  zoomButtons.in.addEventListener("click", () => {
    if (zoomButtons.in.getAttribute("aria-disabled") !== "true")
      setZoom(Math.min(ZOOM_MAX, scaleNow() * ZOOM_STEP));
  });
  zoomButtons.out.addEventListener("click", () => {
    if (zoomButtons.out.getAttribute("aria-disabled") !== "true") setZoom(scaleNow() / ZOOM_STEP);
  });
  zoomButtons.fit.addEventListener("click", () => setZoom("fit"));

  // Shows a pane's element, if it is out of sight, in the middle of the pane.
  // top: the height of what is held at the pane's top (the zoom bar).
  function reveal(pane, element, top = 0) {
    if (!element) return;
    const box = pane.getBoundingClientRect();
    if (box.height === 0) return; // a tab not shown
    const at = element.getBoundingClientRect();
    const margin = Math.min(40, box.height / 4);
    if (at.top < box.top + top + margin || at.bottom > box.bottom - margin) {
      pane.scrollTop += at.top - box.top - top - (box.height - top - at.height) / 2;
    }
    if (at.left < box.left || at.right > box.right) {
      pane.scrollLeft += at.left - box.left - (box.width - at.width) / 2;
    }
  }

  // --- Marking a step ----------------------------------------------------------

  let marked = []; // the code lines marked, with their HTML before
  function markCode(place, ran) {
    for (const { line, html } of marked) {
      line.innerHTML = html;
      line.classList.remove("current", "ran", "current-part", "ran-part");
    }
    marked = [];
    for (const part of ran) mark(part, "ran");
    mark(place, "current");
  }

  // Marks at's line with the class kind; a place within a line (a for's
  // test, say) also marks its columns, from to to, 1-based and inclusive.
  function mark(at, kind) {
    const line = at && lines[at.line];
    if (!line) return;
    if (!marked.some((m) => m.line === line)) marked.push({ line, html: line.innerHTML });
    line.classList.add(kind);
    if (at.from == null) return;
    line.classList.add(`${kind}-part`);
    const start = at.from - 1;
    const end = at.to == null ? start + 1 : at.to;
    const walker = document.createTreeWalker(line, NodeFilter.SHOW_TEXT);
    const texts = [];
    while (walker.nextNode()) texts.push(walker.currentNode);
    let offset = 0;
    for (const node of texts) {
      const length = node.data.length;
      const from = Math.max(start, offset);
      const to = Math.min(end, offset + length);
      offset += length;
      if (from >= to) continue;
      const middle = from > offset - length ? node.splitText(from - (offset - length)) : node;
      if (to - from < middle.data.length) middle.splitText(to - from);
      const wrap = document.createElement("mark");
      wrap.className = kind;
      middle.replaceWith(wrap);
      wrap.append(middle);
    }
  }

  let lit = []; // the chart's elements lit, with their classes
  function markChart(target, edge) {
    for (const [element, name] of lit) element.classList.remove(name);
    lit = [];
    const light = (element, name) => {
      if (!element) return;
      element.classList.add(name);
      lit.push([element, name]);
    };
    if (edge) light(edges.get(edge.element), "taken");
    if (target?.includes("->")) {
      const [from, to] = target.split("->");
      const prefix = `L_${from}_${to}_`;
      light(
        edge?.element.startsWith(prefix)
          ? edges.get(edge.element)
          : [...edges.values()].find((path) => path.id.startsWith(prefix)),
        "current",
      );
    } else if (target) {
      light(nodes.get(target), "current");
    }
  }

  let rows = []; // the variables' rows: { row, value, tag }
  let rowNames = null;
  function showLocals(locals) {
    const names = locals.map((local) => local.name).join("\n");
    if (names !== rowNames) {
      rowNames = names;
      localsBody.textContent = "";
      rows = locals.map((local) => {
        const row = localsBody.insertRow();
        const name = document.createElement("th");
        name.scope = "row";
        name.textContent = local.name;
        const cell = row.insertCell();
        row.prepend(name);
        const value = document.createElement("span");
        value.className = "value";
        const tag = document.createElement("span");
        tag.className = "changed-tag";
        tag.textContent = "changed";
        cell.append(value, " ", tag);
        return { row, value };
      });
      localsTable.hidden = locals.length === 0;
      noLocals.hidden = locals.length > 0;
    }
    locals.forEach((local, i) => {
      const { row, value } = rows[i];
      if (value.textContent !== local.value) value.textContent = local.value;
      row.classList.toggle("changed", local.changed);
    });
  }

  // The terminal's text at a step. A long run's text has thousands of lines,
  // too many to lay out again at every step: it is kept in blocks of
  // SCREEN_BLOCK whole lines, which the browser lays out only when they are
  // in sight (content-visibility), and a step changes only the blocks after
  // the text it shares with the step before (the text of a later step
  // begins with that of an earlier one).
  const SCREEN_BLOCK = 64;
  let screenText = "";
  const screenBlocks = []; // { element, end }: each block's end in screenText
  const screenTail = document.createElement("span");
  screen.append(screenTail);
  function showScreen(next) {
    if (next === screenText) return;
    let shared = 0;
    if (next.startsWith(screenText)) shared = screenText.length;
    else if (screenText.startsWith(next)) shared = next.length;
    else while (shared < next.length && next[shared] === screenText[shared]) shared++;
    while (screenBlocks.length && screenBlocks[screenBlocks.length - 1].end > shared)
      screenBlocks.pop().element.remove();
    let at = screenBlocks.length ? screenBlocks[screenBlocks.length - 1].end : 0;
    for (;;) {
      let end = at;
      let lines = 0;
      for (; lines < SCREEN_BLOCK; lines++) {
        const found = next.indexOf("\n", end);
        if (found < 0) break;
        end = found + 1;
      }
      if (lines < SCREEN_BLOCK) break;
      const element = document.createElement("span");
      element.className = "screen-block";
      element.textContent = next.slice(at, end);
      screenTail.before(element);
      screenBlocks.push({ element, end });
      at = end;
    }
    screenTail.textContent = next.slice(at);
    screenText = next;
    screen.scrollTop = screen.scrollHeight;
  }

  // --- Stepping ------------------------------------------------------------------

  let run = null; // { trace, chunks, table, stepView }
  let current = -1;
  const view = (k) => run.stepView(run.table, run.trace, k, run.chunks, command);

  const predict = createPredict({
    program,
    said,
    text,
    next: buttons.next,
    resized: () => revealCurrent(),
    emit,
  });

  // Any move but Next forward shows its step without asking (a question
  // open is closed). again: the step shown once more, with a chart that has
  // come since: a question open stays, a screen reader hears the step again
  // only where its words changed, and no "step-shown" is fired.
  function go(k, { again = false } = {}) {
    if (!run) return;
    const count = run.trace.steps.length;
    k = Math.max(0, Math.min(count - 1, k));
    if (!again) predict.cancel();
    if (k === current) return;
    current = k;
    const shown = view(k);
    text.textContent = shown.text;
    if (!again || (!predict.asking && said.textContent !== shown.said))
      said.textContent = shown.said;
    slider.value = String(k);
    slider.setAttribute("aria-valuetext", `Step ${k + 1} of ${count}`);
    buttons.first.setAttribute("aria-disabled", String(k === 0));
    buttons.prev.setAttribute("aria-disabled", String(k === 0));
    buttons.next.setAttribute("aria-disabled", String(k === count - 1));
    buttons.last.setAttribute("aria-disabled", String(k === count - 1));
    markCode(shown.place, shown.ran);
    markChart(shown.target, shown.edge);
    showLocals(shown.locals);
    showScreen(shown.screen);
    pending.hidden = !shown.pending;
    pendingText.textContent = shown.pending;
    revealCurrent();
    if (!again) emit("step-shown", { step: k });
  }

  // Next: in predict mode, the step's questions first.
  function forward() {
    if (!run) return;
    const k = current + 1;
    const count = run.trace.steps.length;
    if (k >= count) return;
    const from = current;
    predict.forward(
      k,
      () => [view(k), view(from)],
      (words) => {
        go(k);
        predict.revealed(words, k === count - 1);
      },
    );
  }

  function revealCurrent() {
    reveal(codePane, codePane.querySelector(".line.current"));
    const box = lit.find(([, name]) => name === "current")?.[0] ?? lit[lit.length - 1]?.[0];
    reveal(chartPane, box ?? null, zoomBar.offsetHeight);
  }

  // What the page says of the run as a whole, over the steps.
  function runNote(trace) {
    const steps = trace.steps.length.toLocaleString("en");
    if (trace.capped || trace.state === "capped") {
      return `This run goes on past ${STEP_CAP.toLocaleString("en")} steps: only its first ${steps} are shown.`;
    }
    if (trace.state === "waiting" && trace.stopped)
      return "Ctrl-C stopped this run as it waited for input, at its last step (exit status 130).";
    if (trace.state === "waiting") {
      return "The run waits for input at its last step: type at the terminal, then step through again.";
    }
    if (trace.state === "overflow")
      return `The run wrote more than ${OUTPUT_LIMIT / 1024} KiB, so it was stopped: its steps up to there are shown.`;
    if (trace.state === "crashed") return `The program crashed: ${crashReport(trace, null).text}`;
    return "";
  }

  // Opens the stepper, with the code and the chart in it: done while the
  // run is traced, so that laying the stepper out costs no time of its own.
  // For an edit, the code pane shows the edit's code, and the page's code
  // (with the editor) stays where it is.
  let shownCode = null;
  // The chart pane's chart: an edit's drawn chart, or none while it is
  // coming, or the shipped code's.
  function showChart(drawn, coming = false) {
    chartNote.textContent = drawn ? noteDrawn : coming ? noteComing : noteShipped;
    if (drawn) {
      shownChart = drawn;
      chartPane.append(drawn);
    } else if (chartBox && !coming) {
      shownChart = chartBox;
      chartBox.replaceWith(chartHome);
      chartPane.append(chartBox);
    }
    ({ nodes, edges } = drawn ? mapsOf(drawn) : coming ? mapsOf(null) : shippedMaps);
  }

  function open(forEdit, drawn = null, coming = false) {
    if (stepper.hidden) {
      if (forEdit) {
        shownCode = editCode(forEdit.source);
        lines = linesOf(shownCode);
      } else {
        shownCode = codeFigure;
        lines = shippedLines;
        codeFigure.replaceWith(codeHome);
      }
      codePane.append(shownCode);
      chartNote.hidden = !forEdit;
      showChart(drawn, coming);
      stepper.hidden = false;
      document.documentElement.classList.add("stepping");
      zoom = "read";
      applyZoom();
      emit("stepping-started", {});
    }
  }

  // An edit's chart, come after its first step was shown: drawn, and the
  // run traced again with it (which lights the chart and words the
  // decisions), and the step shown again, quietly.
  async function chartCame(made, charted) {
    const drawn = charted.table.chartSource ? await drawnChartOf(charted) : null;
    if (run?.made !== made) return; // left, or another run is stepped
    const traced = await traceWith(charted, run.chunks);
    if (run?.made !== made) return;
    traced.stopped = run.trace.stopped;
    if (shownChart === chartBox) chartHome.replaceWith(chartBox);
    else shownChart?.remove();
    showChart(drawn);
    Object.assign(run, { trace: traced, table: charted.table, made: charted, drawn });
    applyZoom();
    const k = current;
    current = -1;
    go(k, { again: true });
  }

  function enter(trace, chunks, made, forEdit, drawn) {
    run = {
      trace,
      chunks,
      table: made.table,
      made,
      forEdit,
      drawn,
      stepView: site.lazy.trace.stepView,
    };
    current = -1;
    const count = trace.steps.length;
    slider.max = String(count - 1);
    const said = runNote(trace);
    note.textContent = said;
    note.hidden = !said;
    open(forEdit, drawn, Boolean(forEdit && made.chart));
    codePane.scrollTop = chartPane.scrollTop = 0;
    go(0);
    stepper.scrollIntoView({ block: "start" });
    buttons.next.focus({ preventScroll: true });
    made.chart?.then((charted) => chartCame(made, charted)).catch(() => {});
  }

  function leave() {
    predict.cancel();
    if (stepper.hidden) return;
    markCode(null, []);
    markChart(null, null);
    run = null;
    stepper.hidden = true;
    if (shownCode === codeFigure) codeHome.replaceWith(codeFigure);
    else shownCode?.remove();
    shownCode = null;
    if (shownChart === chartBox) {
      if (chartBox) chartHome.replaceWith(chartBox);
    } else shownChart?.remove();
    shownChart = null;
    chartPane.style.removeProperty("--chart-scale");
    document.documentElement.classList.remove("stepping");
    emit("stepping-ended", {});
  }

  // Loads the files, and starts the Worker on the traced build, ahead of start().
  // Ahead of a Step through: the tracer and the shipped build. An edit's
  // traced build takes the compiler a second or more, so it is made only
  // once stepping is asked for or about to be (build: a session's "Type and
  // step through", or the pointer or the focus on Step through), never for
  // an idle page: a plain Run costs no more for it.
  function preload({ build = false } = {}) {
    if (edit && !build) loadTracer().catch(() => {});
    else load().catch(() => {}); // said by start(), which tries again
  }

  let starting = false;
  async function start() {
    if (starting || startButton.disabled) return;
    starting = true;
    try {
      const forEdit = edit;
      say(forEdit ? "Compiling the edit for stepping through it…" : "Tracing the run…");
      const loaded = load();
      loaded.catch(() => {}); // said below
      const { state, chunks } = await runToStep();
      if (state === "failed") {
        say("The program cannot run here, so there is no run to step through.", true);
        return;
      }
      // The shipped build loads fast: the stepper opens meanwhile. An
      // edit's takes seconds to compile: the stepper opens once it is made.
      if (typeof DecompressionStream === "function" && !forEdit) open(null);
      const made = await loaded;
      if (forEdit !== edit) {
        say(""); // the terminal runs another program now
        return;
      }
      if (forEdit) say("Tracing the run…");
      const drawing = forEdit && !made.chart ? drawnChartOf(made) : Promise.resolve(null);
      const traced = await trace(chunks);
      const drawn = await drawing;
      if (traced.steps.length === 0) {
        leave();
        say(`The run has no steps to show${traced.message ? `: ${traced.message}` : "."}`, true);
        return;
      }
      say("");
      // The terminal's run has ended while this one waits for input: Ctrl-C ended it there.
      if (traced.state === "waiting" && state !== "waiting") traced.stopped = true;
      predict.newRun();
      enter(traced, chunks, made, forEdit, drawn);
    } catch (error) {
      leave();
      say(error.message, true);
      if (edit) edit.build = null; // asked again, it tries again
    } finally {
      starting = false;
    }
  }

  // --- Controls ----------------------------------------------------------------

  startButton.addEventListener("click", () => start());
  // The files load, and the Worker compiles the traced build (an edit's is
  // made first), as soon as the pointer or the focus reaches Step through
  // (page.js also preloads the files once the page is idle), so that the
  // click has only the run to trace. Each is done once for each build.
  for (const type of ["pointerenter", "focus"])
    startButton.addEventListener(type, () => preload({ build: true }));

  // A printed page shows the guide, its code and its chart, which are in
  // the stepper while stepping: they go back for the printout, and the
  // stepper comes back at the same step after it.
  let printing = null;
  addEventListener("beforeprint", () => {
    if (!run) return;
    printing = {
      trace: run.trace,
      chunks: run.chunks,
      made: run.made,
      forEdit: run.forEdit,
      drawn: run.drawn,
      step: current,
    };
    leave();
  });
  addEventListener("afterprint", () => {
    if (!printing) return;
    const { trace, chunks, made, forEdit, drawn, step } = printing;
    printing = null;
    enter(trace, chunks, made, forEdit, drawn);
    go(step);
  });
  $("step-leave").addEventListener("click", () => {
    leave();
    startButton.focus();
  });
  stepper.addEventListener("keydown", (event) => {
    if (event.key === "Escape") {
      leave();
      startButton.focus();
    }
  });

  const moves = {
    first: () => 0,
    prev: () => current - 1,
    next: () => current + 1,
    last: () => Infinity,
  };
  const move = (name) => (name === "next" ? forward() : go(moves[name]()));
  for (const name in buttons) {
    buttons[name].addEventListener("click", () => {
      if (buttons[name].getAttribute("aria-disabled") !== "true") move(name);
    });
  }
  slider.addEventListener("input", () => go(Number(slider.value)));
  const keys = { ArrowLeft: "prev", ArrowRight: "next", Home: "first", End: "last" };
  controls.addEventListener("keydown", (event) => {
    const name = keys[event.key];
    if (!name || event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
    if (predict.owns(event.target)) return; // a question's field and ways keep their keys
    event.preventDefault();
    move(name);
  });

  // On a narrow screen the code and the chart are tabs.
  const tabs = [$("step-tab-code"), $("step-tab-chart")];
  function choose(tab) {
    for (const other of tabs) {
      const chosen = other === tab;
      other.setAttribute("aria-selected", String(chosen));
      other.tabIndex = chosen ? 0 : -1;
    }
    stepper.dataset.pane = tab === tabs[0] ? "code" : "chart";
    applyZoom();
    revealCurrent();
  }
  for (const tab of tabs) {
    tab.addEventListener("click", () => choose(tab));
    tab.addEventListener("keydown", (event) => {
      if (event.key !== "ArrowLeft" && event.key !== "ArrowRight") return;
      event.preventDefault();
      const other = tabs[1 - tabs.indexOf(tab)];
      choose(other);
      other.focus();
    });
  }
  choose(tabs[0]);
  addEventListener("resize", () => {
    if (!run) return;
    applyZoom();
    revealCurrent();
  });

  // Which program Step through steps: the edit the terminal runs
  // ({source, trace}, trace() making its traced build: {ok, wasm, table}
  // or {ok: false, why}), or the shipped one.
  function useEdit({ source, trace: traceBuild }) {
    if (edit?.source === source) return;
    leave();
    edit = { source: String(source), trace: traceBuild, build: null };
  }
  function useShipped() {
    if (!edit) return;
    leave();
    edit = null;
  }

  // Resolves once a step is shown: at once if one is, else at the next "step-shown".
  function shown() {
    if (run && current >= 0) return Promise.resolve({ step: current });
    return new Promise((resolve) =>
      api.addEventListener("step-shown", ({ detail }) => resolve(detail), { once: true }),
    );
  }

  Object.defineProperties(api, {
    trace: { get: () => run?.trace, enumerable: true },
    chunks: { get: () => run?.chunks, enumerable: true },
    step: { get: () => (run ? current : -1), enumerable: true },
    // For the worksheet (page/worksheet/): the run's table, the chart shown, and whether it is an edit's.
    table: { get: () => run?.table, enumerable: true },
    chart: { get: () => (run ? shownChart : null), enumerable: true },
    edited: { get: () => Boolean(run?.forEdit), enumerable: true },
  });
  Object.assign(api, {
    go,
    view,
    start,
    leave,
    // The files load while, say, a session is typed in, before start().
    preload,
    useEdit,
    useShipped,
    shown,
  });
  return api;
}

/** Hides Step through, where the program cannot run and so no run can be stepped through. */
export function noStepping() {
  const start = document.getElementById("step-start");
  if (start) start.closest(".terminal-actions").hidden = true;
}
