// The stepper's chart pane: the chart in it while stepping (the page's
// chart box, moved in with a note left where it was; for an edit, the chart
// drawn from the edit's code, by assets/flowchart.js, with a note saying
// whose chart it is), its zoom, and a step lit on it: the box (or edge)
// about to run ("current") and the edge just taken ("taken").
//
// The chart is fitted to the pane (scale "fit"), or zoomed: a scale of its
// natural size, from the fitted one up to ZOOM_MAX. It opens at "read":
// fitted, unless that is smaller than READABLE (the words about 10 px
// high), and then at READABLE. Zoom in, Zoom out and Fit change that (a
// zoomed chart scrolls in its pane, the lit box kept in sight; a fitted one
// is whole).
//
// It does not know the trace: it is given a step's StepView target and
// edge to light, and a traced build's table to draw an edit's chart from.
import { site } from "../core/handle.js";
import { loadScript } from "../core/load-script.js";
import { movedNote, reveal } from "./panes.js";

/** @typedef {import("../core/types.js").ChartEdge} ChartEdge */
/** @typedef {import("../core/types.js").TraceBuild} TraceBuild */

const ZOOM_STEP = 1.5;
const ZOOM_MAX = 2.5;
const READABLE = 0.75;

const noteShipped =
  "This chart shows the shipped code, not your edit, so nothing in it is lit as the edit is stepped through.";
const noteDrawn = "This chart is drawn from your edit's code.";
const noteComing = "The chart of your edit's code is being drawn…";

// A chart's node elements, by node id, and its edge paths, by element id.
/** @param {Element | null} box */
function mapsOf(box) {
  /** @type {Map<string, Element>} */
  const nodes = new Map();
  /** @type {Map<string, Element>} */
  const edges = new Map();
  if (!box) return { nodes, edges };
  for (const element of box.querySelectorAll("[id^='flowchart-']")) {
    const match = /^flowchart-(.+)-\d+$/.exec(element.id);
    if (match && !nodes.has(match[1])) nodes.set(match[1], element);
  }
  for (const element of box.querySelectorAll("path[id^='L_']")) edges.set(element.id, element);
  return { nodes, edges };
}

/**
 * @param {{program: string, chartBox: HTMLElement | null, pane: HTMLElement,
 *   zoomed: () => void}} options
 *   chartBox: the page's chart's box (none on a page without a chart);
 *   pane: the stepper's chart pane; zoomed: called once the zoom has
 *   changed, to bring the step back into sight
 */
export function createChartView({ program, chartBox, pane, zoomed }) {
  const $ = (/** @type {string} */ id) => document.getElementById(id);
  const chartHome = movedNote("The flowchart");
  const zoomBar = $("step-zoom");
  // For an edit, the chart pane says whose chart it holds.
  const chartNote = document.createElement("p");
  chartNote.className = "step-chart-note";
  chartNote.id = "step-chart-note";
  chartNote.hidden = true;
  zoomBar.after(chartNote);
  // In a function of the program's own, the chart (main's) says where the step is.
  // (In the zoom bar, which stays in sight as the chart scrolls.)
  const whereNote = document.createElement("span");
  whereNote.className = "step-chart-where";
  whereNote.id = "step-chart-where";
  whereNote.hidden = true;
  zoomBar.append(whereNote);

  const shippedMaps = mapsOf(chartBox);
  let { nodes, edges } = shippedMaps; // of the chart shown
  /** @type {HTMLElement | null} */
  let shownChart = null; // the chart box in the pane

  // An edit's chart, drawn once for each traced build (build.key).
  /** @type {{key: string, promise: Promise<HTMLElement | null>} | null} */
  let drawnChart = null;
  /**
   * The chart drawn from an edit's code (build.table.chartSource), or null
   * where there is none or it could not be drawn.
   * @param {TraceBuild} build
   * @returns {Promise<HTMLElement | null>}
   */
  function drawnChartOf(build) {
    if (!build.table?.chartSource) return Promise.resolve(null);
    if (drawnChart?.key !== build.key) {
      const promise = loadScript("assets/flowchart.js")
        .then(() => site.lazy.flowchart.drawChart(build.table.chartSource, program))
        .catch(() => null); // the shipped chart is shown instead, unlit, and it says so
      drawnChart = { key: build.key, promise };
    }
    return drawnChart.promise;
  }

  // The chart to show: an edit's drawn chart, or none while it is coming,
  // or the page's chart.
  /**
   * @param {HTMLElement | null} drawn
   * @param {boolean} [coming]
   */
  function showChart(drawn, coming = false) {
    chartNote.textContent = drawn ? noteDrawn : coming ? noteComing : noteShipped;
    if (drawn) {
      shownChart = drawn;
      pane.append(drawn);
    } else if (chartBox && !coming) {
      shownChart = chartBox;
      chartBox.replaceWith(chartHome);
      pane.append(chartBox);
    }
    ({ nodes, edges } = drawn ? mapsOf(drawn) : coming ? mapsOf(null) : shippedMaps);
  }

  /**
   * Puts the chart into the pane: drawn, an edit's; or none yet, while an
   * edit's is coming; or the page's. forEdit: the note says whose chart it is.
   * @param {boolean} forEdit
   * @param {HTMLElement | null} drawn
   * @param {boolean} coming
   */
  function show(forEdit, drawn, coming) {
    chartNote.hidden = !forEdit;
    showChart(drawn, coming);
  }

  /**
   * An edit's chart, come after its first step was shown, in place of the
   * one shown (or the page's, where drawn is null).
   * @param {HTMLElement | null} drawn
   */
  function replace(drawn) {
    if (shownChart === chartBox) chartHome.replaceWith(chartBox);
    else shownChart?.remove();
    showChart(drawn);
    applyZoom();
  }

  /** Takes the chart out of the pane: the page's goes back where it was. */
  function hide() {
    if (shownChart === chartBox) {
      if (chartBox) chartHome.replaceWith(chartBox);
    } else shownChart?.remove();
    shownChart = null;
    pane.style.removeProperty("--chart-scale");
  }

  // --- Zoom ----------------------------------------------------------------------

  const zoomButtons = {
    in: $("step-zoom-in"),
    out: $("step-zoom-out"),
    fit: $("step-zoom-fit"),
  };
  const zoomShown = $("step-zoom-level");
  /** @type {"read" | "fit" | number} */
  let zoom = "read";

  function fitScale() {
    const svg = shownChart?.querySelector("svg");
    if (!svg) return 1;
    const width = parseFloat(svg.style.getPropertyValue("--chart-width")) || 0;
    const viewBox = svg.viewBox?.baseVal;
    if (!width || !viewBox?.width) return 1;
    const height = (width * viewBox.height) / viewBox.width;
    const style = getComputedStyle(shownChart);
    const across =
      pane.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    const down =
      pane.clientHeight -
      zoomBar.offsetHeight -
      (chartNote.hidden ? 0 : chartNote.offsetHeight + 8) -
      parseFloat(style.paddingTop) -
      parseFloat(style.paddingBottom) -
      2;
    if (across <= 0 || down <= 0) return 1;
    return Math.min(1, across / width, down / height);
  }
  /** @param {number} fit */
  const scaleOf = (fit) =>
    zoom === "fit"
      ? fit
      : Math.max(fit, Math.min(ZOOM_MAX, zoom === "read" ? Math.min(1, READABLE) : zoom));

  /** Lays the chart out at its zoom (after the pane's size or its chart changed). */
  function applyZoom() {
    if (!shownChart) return;
    const fit = fitScale();
    const scale = scaleOf(fit);
    const fitted = scale <= fit + 0.001;
    pane.style.setProperty("--chart-scale", String(Math.floor(scale * 1000) / 1000));
    pane.classList.toggle("zoomed", !fitted);
    zoomShown.textContent = fitted ? "Fitted" : `${Math.round(scale * 100)}%`;
    zoomButtons.out.setAttribute("aria-disabled", String(fitted));
    zoomButtons.in.setAttribute("aria-disabled", String(scale >= ZOOM_MAX));
    zoomButtons.fit.setAttribute("aria-pressed", String(fitted));
    if (fitted) pane.scrollTop = pane.scrollLeft = 0;
  }

  /** The zoom the stepper opens at ("read"), laid out. */
  function openZoom() {
    zoom = "read";
    applyZoom();
  }

  /** @param {"fit" | number} next */
  function setZoom(next) {
    const fit = fitScale();
    if (next !== "fit" && next <= fit + 0.001) next = "fit";
    zoom = next;
    applyZoom();
    zoomed();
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

  // --- Lighting a step -----------------------------------------------------------

  /** @type {[Element, string][]} */
  let lit = []; // the chart's elements lit, with their classes

  /**
   * Lights a step: target, the box (or FROM->TO, the edge) about to run,
   * and edge, the edge just taken; what the step before lit goes out.
   * @param {string | null} target
   * @param {ChartEdge | null} edge
   */
  function light(target, edge) {
    for (const [element, name] of lit) element.classList.remove(name);
    lit = [];
    /**
     * @param {Element | undefined} element
     * @param {string} name
     */
    const lightOne = (element, name) => {
      if (!element) return;
      element.classList.add(name);
      lit.push([element, name]);
    };
    if (edge) lightOne(edges.get(edge.element), "taken");
    if (target?.includes("->")) {
      const [from, to] = target.split("->");
      const prefix = `L_${from}_${to}_`;
      lightOne(
        edge?.element.startsWith(prefix)
          ? edges.get(edge.element)
          : [...edges.values()].find((path) => path.id.startsWith(prefix)),
        "current",
      );
    } else if (target) {
      lightOne(nodes.get(target), "current");
    }
  }

  /** Brings what is lit into sight, if it is out of it. */
  function revealLit() {
    const box = lit.find(([, name]) => name === "current")?.[0] ?? lit[lit.length - 1]?.[0];
    reveal(pane, box ?? null, zoomBar.offsetHeight);
  }

  /**
   * Says where a step in a function of the program's own is, against
   * main's chart: null for a step in main.
   * @param {{name: string, line: number}[] | null} frames  the step's frames, innermost first
   */
  function where(frames) {
    const inside = frames && frames.length > 1 ? frames : null;
    whereNote.hidden = !inside;
    if (inside) {
      const call = inside[inside.length - 1];
      whereNote.textContent =
        `In ${inside[0].name}, line ${inside[0].line}: lit is main's call, line ${call.line}` +
        (inside.length > 2 ? ` (${inside.length - 1} calls deep).` : ".");
    }
  }

  return {
    where,
    drawnChartOf,
    show,
    replace,
    hide,
    applyZoom,
    openZoom,
    light,
    revealLit,
    /** The chart box in the pane, or null. */
    get shown() {
      return shownChart;
    },
    /** The edit's drawn chart in the pane, or null (the page's chart, or none). */
    get drawn() {
      return shownChart !== chartBox ? shownChart : null;
    },
  };
}
