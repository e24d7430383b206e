// The look of a drawn flowchart, shared by the build, which draws the
// guides' charts in headless Chromium (build/charts.mjs), and the page,
// which draws an edit's chart with the same Mermaid (chart/draw.js): its
// font, Mermaid's settings, and the SVG made smaller, with its colours as
// the page's custom properties. DOM-free.

// The charts' labels are code, and are drawn in a monospace font: its
// characters are about 0.6 em wide in every common monospace font, so boxes
// measured here in one font still hold their labels in a reader's.
export const chartFont =
  'ui-monospace, "DejaVu Sans Mono", "Cascadia Mono", Menlo, Consolas, "Liberation Mono", SFMono-Regular, monospace';

/** Mermaid's settings for the charts (mermaid.initialize). */
export const mermaidConfig = {
  startOnLoad: false,
  securityLevel: "strict",
  deterministicIds: true,
  handDrawnSeed: 1, // the seed of the rounded shapes' curves: the same chart every build
  htmlLabels: false,
  fontFamily: chartFont,
  theme: "base",
  themeVariables: {
    fontFamily: chartFont,
    fontSize: "14px",
    primaryColor: "#eef3fa",
    primaryBorderColor: "#6b87b3",
    primaryTextColor: "#1f2328",
    lineColor: "#5c6370",
    edgeLabelBackground: "#fbfbf9",
  },
  flowchart: { htmlLabels: false, curve: "basis", padding: 12 },
};

// The colours of Mermaid's style for the chart (those of the theme set in
// drawCharts, and those it derives from them), each given to the page as a
// custom property, so that site.css colours the chart for the page's theme.
const chartColours = {
  "#1f2328": "var(--chart-text)",
  "#000000": "var(--chart-text)",
  "#0b0b0b": "var(--chart-line)",
  "#eef3fa": "var(--chart-fill)",
  "#6b87b3": "var(--chart-stroke)",
  "#5c6370": "var(--chart-line)",
  "#fbfbf9": "var(--chart-label)",
  "rgba(251, 251, 249, 0.5)": "var(--chart-label)",
  "hsl(35, 54.5454545455%, 100%)": "var(--chart-cluster)",
  "hsl(35, 14.5454545455%, 90%)": "var(--chart-cluster-line)",
};
const chartColourPattern = new RegExp(
  Object.keys(chartColours)
    .map((colour) => colour.replace(/[().%]/g, "\\$&"))
    .join("|"),
  "g",
);

// Mermaid's SVG made smaller and sizeable by the page: its colours as the
// page's custom properties (chartColours), coordinates rounded
// to a tenth of a pixel (they come with fifteen digits), the edges' points
// for scripts dropped, and the natural width given to CSS as --chart-width
// in place of Mermaid's max-width.
export function tidySvg(svg) {
  const round = (attribute) =>
    attribute.replace(/-?\d+\.\d{2,}(e-?\d+)?/g, (number) =>
      String(Math.round(Number(number) * 10) / 10),
    );
  return svg
    .replace(/<style>[^<]*<\/style>/, (style) =>
      style.replace(chartColourPattern, (colour) => chartColours[colour]),
    )
    .replace(/ data-points="[^"]*"/g, "")
    .replace(/^<svg([^>]*)>/, (tag) =>
      tag.replace(
        / style="max-width: ([\d.]+)px;"/,
        (_, width) => ` style="--chart-width: ${Math.ceil(width)}px"`,
      ),
    )
    .replace(
      / (d|transform|points|x|y|width|height|viewBox|cx|cy|r|rx|ry|x1|x2|y1|y2)="[^"]*"/g,
      round,
    );
}

/**
 * Makes SVG text decode HTML entities as it is set, and returns the way
 * back. Mermaid hands a label its text with HTML entities in it (&quot; for
 * #quot;, &lt; for <), which SVG text would show as they are: decoded as the
 * text is set, the labels are measured and drawn as the characters they
 * stand for. Self-contained, so that the build can run it in its chart
 * browser (build/charts.mjs) as the page runs it (chart/draw.js).
 * @returns {() => void}  puts textContent back as it was
 */
export function decodeSvgLabels() {
  const textContent = Object.getOwnPropertyDescriptor(Node.prototype, "textContent");
  const decoder = document.createElement("textarea");
  Object.defineProperty(Node.prototype, "textContent", {
    ...textContent,
    set(value) {
      if (this instanceof SVGElement && typeof value === "string" && value.includes("&")) {
        decoder.innerHTML = value;
        value = decoder.value;
      }
      textContent.set.call(this, value);
    },
  });
  return () => Object.defineProperty(Node.prototype, "textContent", textContent);
}
