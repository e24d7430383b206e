// The guides' flowcharts, drawn from their Mermaid source into SVG at build
// time, in headless Chromium with Mermaid from node_modules: the pages load
// no Mermaid.
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chartDescription, chartWords } from "../page/core/chart.js";
import { decodeSvgLabels, mermaidConfig, tidySvg } from "../page/core/chart-style.js";
import { launchChromium } from "./chromium.mjs";
import { fail } from "./errors.mjs";

const modulesDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../node_modules");

// Whether a chart can be printed with its labels at 8 pt or more: its text
// is 14 px (10.5 pt) at its natural size, and on paper (chart.css) it is
// shrunk to fit a page of A4 or Letter, upright, within 12 mm margins, and
// 240 mm tall at most: 186 mm (703 px) wide. A chart that cannot is printed
// in words alone.
const printMinScale = 8 / 10.5;
function printable(svg) {
  const [, width, height] = /viewBox="[-\d.]+ [-\d.]+ ([\d.]+) ([\d.]+)"/.exec(svg) ?? [];
  if (!width) fail("a chart without its viewBox");
  const mm = 96 / 25.4;
  return Math.min(1, (186 * mm) / width, (240 * mm) / height) >= printMinScale;
}

// A drawn chart in the page, with its text alternative: the chart in
// words, under the chart, as a numbered list in a disclosure. The chart's
// box is described by the same words in full, numbers and all, in a
// visually hidden element inside the box (whose content a screen reader
// does not read again: an image's content is presentational), so that the
// description is heard whether or not the disclosure is open. A button
// (page/chart/chart-size.js) shows a chart that is shrunk to the page at
// its full size, to scroll. A chart too large to print legibly is marked
// data-print="words".
/**
 * @param {string} svg  the chart drawn (drawCharts)
 * @param {string} source  its Mermaid source
 * @param {string} name  the program whose guide holds it
 * @returns {string}  the figure's HTML
 */
export function chartFigure(svg, source, name) {
  const items = chartWords(source, name);
  const { intro, description } = chartDescription(items);
  const list = items.map((item) => `<li>${item}</li>`).join("\n");
  return (
    `<figure class="chart"${printable(svg) ? "" : ' data-print="words"'}>` +
    '<button type="button" class="chart-size" aria-pressed="false" hidden>Full size</button>' +
    `<div class="chart-box" role="img" aria-label="Flowchart of main" aria-describedby="chart-description-${name}">${svg}` +
    `<span class="visually-hidden" id="chart-description-${name}">${description}</span></div>` +
    '<details class="chart-words"><summary>The chart in words</summary>\n' +
    `<p>${intro}</p>\n` +
    `<ol class="chart-words-list" id="chart-words-${name}">\n${list}\n</ol></details></figure>\n`
  );
}

/**
 * The Mermaid sources of parsed Markdown.
 * @param {{type: string, info: string, content: string}[]} tokens  markdown-it's tokens
 * @returns {string[]}
 */
export function chartSources(tokens) {
  return tokens
    .filter((token) => token.type === "fence" && token.info.trim() === "mermaid")
    .map((token) => token.content);
}

// Draws every Mermaid chart into an SVG in one headless Chromium. Labels
// are SVG text, not HTML, in chartFont. sources maps each source to the
// program whose guide holds it; returns the SVGs by their source.
/**
 * @param {Map<string, string>} sources  each Mermaid source, to its program's name
 * @returns {Promise<Map<string, string>>}  each SVG, by its source
 */
export async function drawCharts(sources) {
  let browser;
  try {
    browser = await launchChromium();
  } catch (error) {
    fail(error.message);
  }
  try {
    const page = await browser.newPage();
    await page.setContent("<!doctype html><html><body></body></html>");
    // Before Mermaid: its labels' entities decoded as SVG text is set.
    await page.evaluate(decodeSvgLabels);
    await page.addScriptTag({ path: path.join(modulesDir, "mermaid/dist/mermaid.min.js") });
    await page.evaluate((config) => {
      globalThis.mermaid.initialize(config);
    }, mermaidConfig);
    const charts = new Map();
    for (const [source, name] of sources) {
      try {
        const svg = await page.evaluate(
          async ([id, text]) => (await globalThis.mermaid.render(id, text)).svg,
          [`chart-${name}`, source],
        );
        charts.set(source, tidySvg(svg));
      } catch (error) {
        fail(`the flowchart of ${name}/README.md cannot be drawn: ${error.message.split("\n")[0]}`);
      }
    }
    return charts;
  } finally {
    await browser.close();
  }
}
