// Draws a chart in the page, for an edit: the chart drawn from its code
// (core/flowchart.js), with the Mermaid that draws the guides' charts at
// build time, set as the build sets it (core/chart-style.js), so that it
// looks as they look and takes the page's colours. Bundled into
// assets/flowchart.js (Mermaid is large), which the stepper loads when it
// first shows such a chart; it puts drawChart in site.lazy.flowchart.
import mermaid from "mermaid";
import { chartDescription, chartWords } from "../core/chart.js";
import { decodeSvgLabels, mermaidConfig, tidySvg } from "../core/chart-style.js";
import { site } from "../core/handle.js";

let initialized = false;
let drawn = 0;
let queue = Promise.resolve();

// While a chart is drawn, SVG text decodes the entities Mermaid hands it
// (core/chart-style.js, as build/charts.mjs does).
async function withLabelsDecoded(draw) {
  const restore = decodeSvgLabels();
  try {
    return await draw();
  } finally {
    restore();
  }
}

/**
 * The chart's box, as a guide's chart stands in its figure: the SVG, as an
 * image described by the chart in words (visually hidden).
 * @param {string} source  the chart's Mermaid source
 * @param {string} name  the program, for the messages
 * @returns {Promise<HTMLElement>}  a div.chart-box
 */
function drawChart(source, name) {
  const run = queue.then(async () => {
    if (!initialized) {
      mermaid.initialize(mermaidConfig);
      initialized = true;
    }
    const id = `chart-edit-${++drawn}`;
    const { svg } = await withLabelsDecoded(() => mermaid.render(id, source));
    const box = document.createElement("div");
    box.className = "chart-box chart-drawn";
    box.setAttribute("role", "img");
    box.setAttribute("aria-label", "Flowchart of main, drawn from your edit's code");
    box.setAttribute("aria-describedby", `${id}-description`);
    box.innerHTML = tidySvg(svg);
    // Its lines comment, which links each box and arrow to the code.
    box.dataset.lines = /^%% lines:(.*)$/m.exec(source)?.[1].trim() ?? "";
    const words = document.createElement("span");
    words.className = "visually-hidden";
    words.id = `${id}-description`;
    words.innerHTML = chartDescription(chartWords(source, name)).description;
    box.append(words);
    return box;
  });
  queue = run.catch(() => {});
  return run;
}

site.lazy.flowchart = { drawChart };
