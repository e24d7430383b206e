// The guides' flowcharts, drawn from their Mermaid source into SVG at build
// time, in headless Chromium with Mermaid from node_modules: the pages load
// no Mermaid.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchChromium } from './chromium.mjs';
import { fail } from './errors.mjs';

const modulesDir = path.join(path.dirname(fileURLToPath(import.meta.url)), 'node_modules');

// The charts' labels are code, and are drawn in a monospace font: its
// characters are about 0.6 em wide in every common monospace font, so boxes
// measured here in one font still hold their labels in a reader's.
const chartFont =
  'ui-monospace, SFMono-Regular, Menlo, Consolas, "DejaVu Sans Mono", "Liberation Mono", monospace';

// A drawn chart in the page, with its text alternative.
export function chartFigure(svg) {
  const alt = 'Flowchart of main: its steps and decisions, as in the code above';
  return `<figure class="chart"><div class="chart-box" role="img" aria-label="${alt}">${svg}</div></figure>\n`;
}

// The Mermaid sources of parsed Markdown (markdown-it's tokens).
export function chartSources(tokens) {
  return tokens.filter((token) => token.type === 'fence' && token.info.trim() === 'mermaid')
    .map((token) => token.content);
}

// Runs in the chart browser before Mermaid. Mermaid hands a label its text
// with HTML entities in it (&quot; for #quot;, &lt; for <), which SVG text
// would show as they are: they are decoded as the text is set, so that the
// labels are measured and drawn as the characters they stand for.
function decodeSvgLabels() {
  const textContent = Object.getOwnPropertyDescriptor(Node.prototype, 'textContent');
  const decoder = document.createElement('textarea');
  Object.defineProperty(Node.prototype, 'textContent', {
    ...textContent,
    set(value) {
      if (this instanceof SVGElement && typeof value === 'string' && value.includes('&')) {
        decoder.innerHTML = value;
        value = decoder.value;
      }
      textContent.set.call(this, value);
    },
  });
}

// Mermaid's SVG made smaller and sizeable by the page: coordinates rounded
// to a tenth of a pixel (they come with fifteen digits), the edges' points
// for scripts dropped, and the natural width given to CSS as --chart-width
// in place of Mermaid's max-width.
function tidySvg(svg) {
  const round = (attribute) =>
    attribute.replace(/-?\d+\.\d{2,}(e-?\d+)?/g, (number) => String(Math.round(Number(number) * 10) / 10));
  return svg
    .replace(/ data-points="[^"]*"/g, '')
    .replace(/^<svg([^>]*)>/, (tag) => tag.replace(/ style="max-width: ([\d.]+)px;"/,
      (_, width) => ` style="--chart-width: ${Math.ceil(width)}px"`))
    .replace(/ (d|transform|points|x|y|width|height|viewBox|cx|cy|r|rx|ry|x1|x2|y1|y2)="[^"]*"/g, round);
}

// Draws every Mermaid chart into an SVG in one headless Chromium. Labels
// are SVG text, not HTML, in chartFont. sources maps each source to the
// program whose guide holds it; returns the SVGs by their source.
export async function drawCharts(sources) {
  let browser;
  try {
    browser = await launchChromium();
  } catch (error) {
    fail(error.message);
  }
  try {
    const page = await browser.newPage();
    await page.setContent('<!doctype html><html><body></body></html>');
    await page.evaluate(decodeSvgLabels);
    await page.addScriptTag({ path: path.join(modulesDir, 'mermaid/dist/mermaid.min.js') });
    await page.evaluate((font) => {
      globalThis.mermaid.initialize({
        startOnLoad: false,
        securityLevel: 'strict',
        deterministicIds: true,
        handDrawnSeed: 1, // the seed of the rounded shapes' curves: the same chart every build
        htmlLabels: false,
        fontFamily: font,
        theme: 'base',
        themeVariables: {
          fontFamily: font,
          fontSize: '14px',
          primaryColor: '#eef3fa',
          primaryBorderColor: '#6b87b3',
          primaryTextColor: '#1f2328',
          lineColor: '#5c6370',
          edgeLabelBackground: '#fbfbf9',
        },
        flowchart: { htmlLabels: false, curve: 'basis', padding: 12 },
      });
    }, chartFont);
    const charts = new Map();
    for (const [source, name] of sources) {
      try {
        const svg = await page.evaluate(
          async ([id, text]) => (await globalThis.mermaid.render(id, text)).svg,
          [`chart-${name}`, source],
        );
        charts.set(source, tidySvg(svg));
      } catch (error) {
        fail(`the flowchart of ${name}/README.md cannot be drawn: ${error.message.split('\n')[0]}`);
      }
    }
    return charts;
  } finally {
    await browser.close();
  }
}
