// What the home page and the reading page hold, as Markdown tokens: the
// home page is site/home.md with each program's line filled in from its
// guide, and the reading page is the sections of the top README that the
// guides link to (how the programs read, write and end). The rest of the
// README (building, testing, timing) stays in the repository only.
import { fail } from "./errors.mjs";

/** @typedef {import("markdown-it").Token} Token */

// The README's sections that the site shows, by their anchors: the
// dialogue, with its "In a web page" (how the browser's build reads a few
// inputs otherwise, in a learner's words). Its toolchain notes are in
// docs/platform.md, which the site does not show.
const readmeParts = ["the-dialogue"];

// The tokens from the heading with id anchor up to the next heading of
// its level or above.
function section(tokens, anchor) {
  const start = tokens.findIndex((t) => t.type === "heading_open" && t.attrGet("id") === anchor);
  if (start < 0) fail(`README.md has no section #${anchor}, which the site's reading page shows`);
  const level = tokens[start].tag;
  const end = tokens.findIndex((t, i) => i > start && t.type === "heading_open" && t.tag <= level);
  return tokens.slice(start, end < 0 ? tokens.length : end);
}

// The reading page's tokens, from the README's, and the anchors they hold.
// A link to a part of the README that the page leaves out keeps its text,
// or goes with it if it is all of a " (see …)".
/**
 * @param {Token[]} readmeTokens
 * @returns {{tokens: Token[], anchors: Set<string>}}
 */
export function readingTokens(readmeTokens) {
  const tokens = readmeParts.flatMap((anchor) => section(readmeTokens, anchor));
  const anchors = new Set(
    tokens.filter((t) => t.type === "heading_open").map((t) => t.attrGet("id")),
  );
  for (const token of tokens.filter((t) => t.type === "inline")) {
    const children = token.children;
    for (let i = children.length - 1; i >= 0; i--) {
      const href = children[i].type === "link_open" ? children[i].attrGet("href") : null;
      if (!href?.startsWith("#") || anchors.has(href.slice(1))) continue;
      const close = children.findIndex((t, j) => j > i && t.type === "link_close");
      const [before, after] = [children[i - 1], children[close + 1]];
      if (
        before?.type === "text" &&
        / \(see $/.test(before.content) &&
        after?.type === "text" &&
        after.content.startsWith(")")
      ) {
        before.content = before.content.replace(/ \(see $/, "");
        after.content = after.content.slice(1);
        children.splice(i, close - i + 1);
      } else {
        children.splice(close, 1);
        children.splice(i, 1);
      }
    }
  }
  return { tokens, anchors };
}

// A guide's title, and the bold sentence that opens its lead, as HTML.
function guideLine({ name, guide, md, env }) {
  const inline = (tokens) => md.renderer.renderInline(tokens, md.options, env);
  const title = guide.title.find((t) => t.type === "inline");
  // markdown-it puts an empty text before a paragraph's opening **.
  const lead = guide.lead
    .find((t) => t.type === "inline")
    .children.filter((t) => t.type !== "text" || t.content);
  const end = lead.findIndex((t) => t.type === "strong_close");
  if (lead[0]?.type !== "strong_open" || end < 0) {
    fail(
      `${name}/README.md must begin its first paragraph with a bold sentence, which the home page shows`,
    );
  }
  const titleHtml = /^\w+$/.test(title.content)
    ? `<code>${title.content}</code>`
    : inline(title.children);
  return { title: titleHtml, lead: inline(lead.slice(1, end)) };
}

// The line to copy for a program in a course page's frame: home.md's
// fence "html embed", with a copy button (guide/home.js copies it, and
// makes its address whole where the page is served).
function embedLine(token) {
  const html = new token.constructor("html_block", "", 0);
  const line = token.content.replace(/\n$/, "");
  const escaped = line.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
  html.content =
    '<figure class="embed-line">' +
    `<pre class="code"><code id="embed-line">${escaped}</code></pre>` +
    '<button type="button" class="copy embed-copy" aria-label="Copy the iframe line">Copy</button>' +
    '<p id="embed-copy-status" class="visually-hidden" aria-live="polite"></p>' +
    "</figure>\n";
  return html;
}

// home.md's tokens, each item that is a program's name made into a link to
// its page, with what the program does (the item's text after "NAME: ") and
// the guide's sentence. Its lists must name every program, once each, in
// the order of programs, each with what it does.
/**
 * @param {Token[]} tokens  home.md's, parsed
 * @param {{name: string, tokens: Token[]}[]} pages  the programs' pages, in order
 * @param {string} file  home.md's path, for the messages
 * @returns {Token[]}
 */
export function homeTokens(tokens, pages, file) {
  const byName = new Map(pages.map((page) => [page.name, page]));
  const named = [];
  tokens.forEach((token, i) => {
    if (token.type === "fence" && token.info.trim() === "html embed") {
      tokens[i] = embedLine(token);
      return;
    }
    if (token.type !== "inline" || tokens[i - 2]?.type !== "list_item_open") return;
    const [, name = token.content.trim()] = /^(\w+):\s/.exec(token.content) ?? [];
    const page = byName.get(name);
    if (!page) return;
    named.push(page.name);
    const first = token.children[0];
    if (first?.type !== "text" || !/^\w+:\s+\S/.test(first.content)) {
      fail(`${file} must say what ${name} does after its name ("${name}: asks for …")`);
    }
    first.content = first.content.replace(/^\w+:\s+/, "");
    const does = page.md.renderer.renderInline(token.children, page.md.options, page.env);
    const { title, lead } = guideLine(page);
    const html = new tokens[i].constructor("html_inline", "", 0);
    html.content = `<a href="${page.name}.html">${title}</a> <span class="program-does">${does}</span> <span class="program-lead">${lead}</span>`;
    token.children = [html];
  });
  const programs = pages.map((page) => page.name);
  if (named.join() !== programs.join()) {
    fail(
      `${file} must list every program once, in the order ${programs.join(", ")}; it lists ${named.join(", ") || "none"}`,
    );
  }
  return tokens;
}
