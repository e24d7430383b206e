// HTML text: escaping, and code highlighted at build time by highlight.js,
// whole or a line an element.
import hljs from "highlight.js/lib/core";
import bash from "highlight.js/lib/languages/bash";
import cpp from "highlight.js/lib/languages/cpp";

hljs.registerLanguage("cpp", cpp);
hljs.registerLanguage("bash", bash); // also answers to "sh"

/**
 * Text as HTML: &, <, > and " escaped.
 * @param {string} text
 * @returns {string}
 */
export function escapeHtml(text) {
  return text
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;");
}

// Text for a <pre>: the HTML parser drops one line end right after <pre>,
// so a text that begins with one gets a second.
/**
 * @param {string} html
 * @returns {string}
 */
export function preText(html) {
  return html.startsWith("\n") ? `\n${html}` : html;
}

/**
 * Whether highlight() knows language.
 * @param {string | undefined} language
 * @returns {boolean}
 */
export function canHighlight(language) {
  return Boolean(language && hljs.getLanguage(language));
}

/**
 * Code highlighted by highlight.js, as HTML.
 * @param {string} text
 * @param {string} language  one that canHighlight knows
 * @returns {string}
 */
export function highlight(text, language) {
  return hljs.highlight(text, { language }).value;
}

// Highlighted code as one element a line, each with its number in
// data-line, for the page to mark a line by. A highlight span that runs
// over a line end (a comment, a string) is closed at the end of the line
// and opened again on the next. Each line but the last keeps its line end,
// so that the text is the code's, unchanged.
/**
 * @param {string} text
 * @param {string} language
 * @returns {string}
 */
export function codeLines(text, language) {
  const open = []; // the span tags open at this point, outermost first
  const lines = [];
  let line = "";
  for (const [piece] of highlight(text, language).matchAll(/<span[^>]*>|<\/span>|[^<]+/g)) {
    if (piece.startsWith("<span")) {
      open.push(piece);
      line += piece;
    } else if (piece === "</span>") {
      open.pop();
      line += piece;
    } else {
      const parts = piece.split("\n");
      line += parts[0];
      for (const part of parts.slice(1)) {
        lines.push(line + "</span>".repeat(open.length));
        line = open.join("") + part;
      }
    }
  }
  lines.push(line);
  return lines
    .map(
      (html, i) =>
        `<span class="line" data-line="${i + 1}">${html}${i + 1 < lines.length ? "\n" : ""}</span>`,
    )
    .join("");
}
