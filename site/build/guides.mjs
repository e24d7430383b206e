// The guides and the top README: Markdown rendered for the site, and a
// guide split into the parts that its page lays out apart.
import path from "node:path";
import MarkdownIt from "markdown-it";
import { runProgram } from "../page/core/run.js";
import { predictionMarkup } from "../page/guide/markup.js";
import { chartFigure } from "./charts.mjs";
import { fail } from "./errors.mjs";
import { canHighlight, escapeHtml, highlight, preText } from "./html.mjs";

/** @typedef {import("markdown-it").Token} Token */

// GitHub's anchor for a heading: lower case, punctuation dropped, blanks
// turned into hyphens; a repeated anchor gets -1, -2, … appended.
function githubSlug(text, seen) {
  const base = text
    .trim()
    .toLowerCase()
    .replace(/[^\p{L}\p{M}\p{N}\p{Pc} -]/gu, "")
    .replace(/ /g, "-");
  const count = seen.get(base) ?? 0;
  seen.set(base, count + 1);
  return count === 0 ? base : `${base}-${count}`;
}

// Where a link in a Markdown file of the repository (at fromFile, relative
// to the repository) points on the site, or null for a file the site does
// not have, whose link is then dropped and its text kept. A part of the top
// README that the reading page shows (readmeAnchors) is linked there.
function siteHref(href, fromFile, programs, readmeAnchors) {
  if (/^[a-z][a-z0-9+.-]*:/i.test(href) || href.startsWith("#")) return href;
  const [target, hash = ""] = href.split(/(?=#)/);
  const file = path.posix.normalize(path.posix.join(path.posix.dirname(fromFile), target));
  if (file === "README.md")
    return (readmeAnchors?.has(hash.slice(1)) ? "reading.html" : "index.html") + hash;
  const [folder, name] = file.split("/");
  if (programs.includes(folder) && name === "README.md") return `${folder}.html${hash}`;
  if (programs.includes(folder) && name === "main.cpp") return `${folder}.html#main-cpp`;
  return null;
}

// A session's screen (the lines after its command) told apart: what the
// program wrote ("out") and the lines typed in ("in"), found by running the
// program (module, its WebAssembly build) as the terminal types a session:
// each time it waits, the rest of the screen's line is typed. Returns
// [kind, text] pieces whose texts join into screen, or null where the
// screen is not what the program shows (site.sessions finds that).
const decoder = new TextDecoder();
const encoder = new TextEncoder();
export function sessionPieces(module, screen) {
  const text = `${screen}\n`; // each line with its end, as the program writes it
  const pieces = [];
  const lines = [];
  let seen = 0; // of text: the output and the typed lines so far
  let printed = 0; // of the output
  for (;;) {
    const result = runProgram(
      module,
      lines.map((line) => encoder.encode(`${line}\n`)),
    );
    const fresh = decoder.decode(result.output).slice(printed);
    if (!text.startsWith(fresh, seen)) return null;
    if (fresh) pieces.push(["out", fresh]);
    seen += fresh.length;
    printed += fresh.length;
    const end = text.indexOf("\n", seen);
    if (result.state !== "waiting" || end < 0) {
      if (seen < text.length) pieces.push(["out", text.slice(seen)]); // the shell's "$", say
      break;
    }
    lines.push(text.slice(seen, end));
    pieces.push(["in", text.slice(seen, end + 1)]);
    seen = end + 1;
  }
  // The last piece without the line end added above.
  const last = pieces.at(-1);
  last[1] = last[1].slice(0, -1);
  if (!last[1]) pieces.pop();
  return pieces;
}

// A console session, with the buttons that type it into the terminal, that
// type it and then step through the run, that let the learner predict its
// output (page/guide/markup.js), and that copy it (theme.js); n counts the
// page's sessions, to tell the buttons apart. The text marks what the
// program wrote apart from the command and the lines typed in (pieces,
// from sessionPieces), for Predict the output to hide until checked.
function sessionFigure(text, reads, n, pieces) {
  const [type, step] =
    reads === false
      ? ["Run this in the terminal", "Run and step through"]
      : ["Type this into the terminal", "Type and step through"];
  const newline = text.indexOf("\n");
  const marked =
    pieces && newline >= 0
      ? `<span class="session-command">${escapeHtml(text.slice(0, newline + 1))}</span>` +
        pieces
          .map(([kind, piece]) => `<span class="session-${kind}">${escapeHtml(piece)}</span>`)
          .join("")
      : escapeHtml(text);
  return (
    '<figure class="session">' +
    `<pre class="session-text">${preText(marked)}</pre>` +
    `<button type="button" class="type-session">${type}</button>` +
    `<button type="button" class="step-session">${step}</button>` +
    predictionMarkup(n, reads !== false) +
    `<button type="button" class="copy" aria-label="Copy session ${n}">Copy</button>` +
    "</figure>\n"
  );
}

// The Markdown renderer. Its env, one per page, carries:
//   file      the Markdown file, relative to the repository, for its links
//   programs  the programs that have pages
//   slugs     the heading anchors given so far on the page
//   charts    the drawn charts, by their Mermaid source
//   reads     for a guide: whether its program reads anything
//   wasm      for a guide: its program's WebAssembly build (the sessions'
//             typed lines are found by running it)
//   readmeAnchors  the top README's anchors that reading.html holds
/** @returns {import("markdown-it").default} */
export function markdownRenderer() {
  const md = new MarkdownIt({ html: false, linkify: false, typographer: false });

  // Each table cell carries its column's heading in data-label, for a
  // narrow screen that shows a row as a card.
  md.core.ruler.push("site_table_labels", (state) => {
    let headings = [];
    let column = 0;
    state.tokens.forEach((token, i) => {
      if (token.type === "thead_open") headings = [];
      if (token.type === "th_open") headings.push(state.tokens[i + 1].content);
      if (token.type === "tr_open") column = 0;
      if (token.type === "td_open") token.attrSet("data-label", headings[column++] ?? "");
    });
  });

  md.core.ruler.push("site_headings_and_links", (state) => {
    const { env } = state;
    state.tokens.forEach((token, i) => {
      if (token.type === "heading_open") {
        const text = state.tokens[i + 1].children
          .filter((child) => child.type === "text" || child.type === "code_inline")
          .map((child) => child.content)
          .join("");
        token.attrSet("id", githubSlug(text, env.slugs));
      }
      if (token.type !== "inline") return;
      let dropped = false;
      token.children = token.children.filter((child) => {
        if (child.type === "link_open") {
          const href = siteHref(child.attrGet("href"), env.file, env.programs, env.readmeAnchors);
          dropped = href === null;
          if (!dropped) child.attrSet("href", href);
          return !dropped;
        }
        if (child.type === "link_close") return !dropped;
        return true;
      });
    });
  });

  md.renderer.rules.fence = (tokens, i, _options, env) => {
    const token = tokens[i];
    const language = token.info.trim().split(/\s+/)[0];
    const text = token.content.replace(/\n$/, "");
    if (language === "console") {
      env.sessions = (env.sessions ?? 0) + 1;
      let pieces = null;
      if (env.wasm) {
        env.module ??= new WebAssembly.Module(env.wasm);
        const newline = text.indexOf("\n");
        if (newline >= 0) pieces = sessionPieces(env.module, text.slice(newline + 1));
      }
      return sessionFigure(text, env.reads, env.sessions, pieces);
    }
    if (language === "mermaid") {
      return chartFigure(env.charts.get(token.content), token.content, env.file.split("/")[0]);
    }
    if (canHighlight(language)) {
      return `<pre class="code"><code class="hljs">${preText(highlight(text, language))}</code></pre>\n`;
    }
    return `<pre class="code"><code>${preText(escapeHtml(text))}</code></pre>\n`;
  };

  // A wide table scrolls inside its own box, never the page.
  md.renderer.rules.table_open = () => '<div class="table-box"><table>\n';
  md.renderer.rules.table_close = () => "</table></div>\n";

  return md;
}

// The notes' opening paragraph "What to notice in ...:" made a heading,
// with an anchor that no heading of the guide (all of tokens) has.
function notesHeading(notes, tokens) {
  const [open, inline, close] = notes;
  if (open?.type !== "paragraph_open" || !/^What to notice\b.*:$/.test(inline.content)) return;
  const last = inline.children.at(-1);
  last.content = last.content.replace(/:$/, "");
  const seen = new Map();
  for (const token of tokens) {
    const id = token.type === "heading_open" && token.attrGet("id");
    if (id) seen.set(id, 1);
  }
  const text = inline.children.map((child) => child.content).join("");
  Object.assign(open, { type: "heading_open", tag: "h2", markup: "##" });
  Object.assign(close, { type: "heading_close", tag: "h2", markup: "##" });
  open.attrSet("id", githubSlug(text, seen));
}

// A guide split into the parts that the page lays out apart:
//   title     the h1
//   lead      the paragraph after it
//   notes     the rest of the text before the first h2 (what to notice)
//             (its first paragraph, "What to notice in `main.cpp`:", is
//             made its h2, with the anchor GitHub would give that heading)
//   sessions  the h2 section that holds the console sessions
//   others    every other h2 section, in the guide's order
/**
 * @param {Token[]} tokens  the guide's, parsed
 * @param {string} name  the program
 * @returns {{title: Token[], lead: Token[], notes: Token[], sessions: Token[], others: Token[][]}}
 */
export function splitGuide(tokens, name) {
  const sections = [[]];
  for (const token of tokens) {
    if (token.type === "heading_open" && token.tag === "h2") sections.push([]);
    sections.at(-1).push(token);
  }
  const intro = sections.shift();
  const titleEnd = intro.findIndex((t) => t.type === "heading_close" && t.tag === "h1");
  const leadEnd = intro.findIndex((t, i) => i > titleEnd && t.type === "paragraph_close");
  if (titleEnd < 0 || leadEnd < 0)
    fail(`${name}/README.md must begin with a # title and a paragraph`);
  const isSession = (t) => t.type === "fence" && t.info.trim() === "console";
  const sessions = sections.filter((section) => section.some(isSession));
  if (sessions.length !== 1)
    fail(`${name}/README.md must hold its console sessions in one ## section`);
  if (!tokens.some((t) => t.type === "fence" && t.info.trim() === "mermaid")) {
    fail(`${name}/README.md has no mermaid flowchart`);
  }
  const notes = intro.slice(leadEnd + 1);
  notesHeading(notes, tokens);
  return {
    title: intro.slice(0, titleEnd + 1),
    lead: intro.slice(titleEnd + 1, leadEnd + 1),
    notes,
    sessions: sessions[0],
    others: sections.filter((section) => section !== sessions[0]),
  };
}
