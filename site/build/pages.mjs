// The HTML of the site's pages: the home page, made from site/home.md, the
// reading page, made from the top README, and a page per program, made from
// its guide and its code.
import { editingMarkup } from "../page/editor/markup.js";
import { linkMarkup } from "../page/link/markup.js";
import { stepperMarkup, stepStartMarkup } from "../page/stepper/markup.js";
import { terminalMarkup } from "../page/terminal/markup.js";
import { worksheetButtonMarkup, worksheetMarkup } from "../page/worksheet/markup.js";
import { codeLines, escapeHtml } from "./html.mjs";

const siteTitle = "Control-flow examples in C++";

// Said on a program's page, under its terminal, where the browser build
// differs from the native one.
const browserNotes = {
  salary_tax:
    "In the browser this program reads a few odd numbers otherwise than when it is built " +
    "and run on a computer (`12abc` reads as 0, not 12; `0x10` as 16, not 0): " +
    "see [in a web page](../README.md#in-a-web-page).",
};

// Links to the previous and the next program, and to the index. A narrow
// screen may break a program's name after an underscore.
function pagerLinks(programs, index) {
  const code = (name) => `<code>${name.replace(/_/g, "_<wbr>")}</code>`;
  const link = (rel, name, label) =>
    name
      ? `<a rel="${rel}" class="${rel}" href="${name}.html">${label}</a>`
      : `<span class="${rel}"></span>`;
  const prev = programs[index - 1];
  const next = programs[index + 1];
  return (
    link("prev", prev, `← ${prev && code(prev)}`) +
    '<a class="index" href="index.html">All programs</a>' +
    link("next", next, `${next && code(next)} →`)
  );
}

/**
 * Every page's Content-Security-Policy, in a meta element (a page opened
 * from disk has no HTTP headers), as strict as the pages allow
 * (docs/site.md says why each source is there): scripts only from the
 * site's own files, and the Workers' own scripts from the Blobs that
 * core/worker.js makes of bundled text; WebAssembly compiled from bytes;
 * inline styles, which xterm.js and CodeMirror write at run time and the
 * charts' SVG holds; the favicon's data: URL; nothing fetched, framed or
 * sent.
 */
export const contentSecurityPolicy = [
  "default-src 'none'",
  "script-src 'self' blob: 'wasm-unsafe-eval'",
  "worker-src blob:",
  "style-src 'self' 'unsafe-inline'",
  "img-src data:",
  "base-uri 'none'",
  "form-action 'none'",
].join("; ");

// A page's head; scripts, if given, are the page's own, deferred: they are
// fetched while the page is parsed and run in order once it is.
function pageHead(title, scripts = "") {
  return `<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="${contentSecurityPolicy}">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="color-scheme" content="light dark">
<title>${escapeHtml(title)}</title>
<link rel="icon" href="data:,">
<link rel="stylesheet" href="assets/xterm.css">
<link rel="stylesheet" href="assets/site.css">
<script src="assets/theme.js"></script>
${scripts}</head>
`;
}

// The switch between the light theme, the dark one and the system's
// (theme.js), shown only where scripts run.
const themeSwitch = `<div class="theme-switch" role="group" aria-labelledby="theme-switch-label">
<span id="theme-switch-label">Theme</span>
<button type="button" data-theme-choice="light" aria-pressed="false">Light</button>
<button type="button" data-theme-choice="dark" aria-pressed="false">Dark</button>
<button type="button" data-theme-choice="system" aria-pressed="true">As the system</button>
</div>
`;

// A program's page. page holds its name, its index in programs, its guide
// split by splitGuide, its source, and the Markdown renderer md with the
// page's env.
/**
 * @param {{name: string, index: number, programs: string[], guide: object, source: string, md: import("markdown-it").default, env: object}} page
 * @returns {string}  the page's HTML
 */
export function programPage({ name, index, programs, guide, source, md, env }) {
  const render = (tokens) => md.renderer.render(tokens, md.options, env);
  const pager = pagerLinks(programs, index);
  const note = browserNotes[name]
    ? `<div class="browser-note">${md.render(browserNotes[name], env)}</div>\n`
    : "";
  const code = codeLines(source.replace(/\n$/, ""), "cpp");
  const { reads } = env;
  const scripts = `<script defer id="program-wasm" src="${name}.wasm.js"></script>
<script defer src="assets/page.js"></script>
`;
  return `${pageHead(`${name} · ${siteTitle}`, scripts)}<body class="program-page">
<header class="top">
<a class="site-name" href="index.html">${siteTitle}</a>
<nav class="pager" aria-label="Previous and next program">${pager}</nav>
${themeSwitch}</header>
<main>
<div class="intro">
${render(guide.title)}<div class="lead">
${render(guide.lead)}</div>
</div>
${stepperMarkup(name, linkMarkup("step") + worksheetButtonMarkup)}${worksheetMarkup()}<div class="run">
${terminalMarkup({ name, reads, actions: stepStartMarkup + linkMarkup("run"), note })}</div>
<div class="walkthrough">
<figure class="source" id="main-cpp">
<figcaption><h2 id="the-code"><span class="visually-hidden">The code: </span><code>${name}/main.cpp</code></h2></figcaption>
<button type="button" class="copy"${/\n$/.test(source) ? ' data-copy-end="&#10;"' : ""} aria-label="Copy the code">Copy</button>
<pre class="code numbered"><code class="hljs language-cpp">${code}</code></pre>
${editingMarkup(source)}</figure>
<section class="notes">
${render(guide.notes)}</section>
</div>
<section class="run-sessions">
${render(guide.sessions)}</section>
${guide.others.map((section) => `<section class="guide-section">\n${render(section)}</section>\n`).join("")}</main>
<p id="copy-status" class="visually-hidden" aria-live="polite"></p>
<footer>
<nav class="pager" aria-label="Previous and next program, at the foot of the page">${pager}</nav>
${licenceLine}
</footer>
</body>
</html>
`;
}

// The home page, for learners: site/home.md, its program lists filled in
// by home.mjs's homeTokens.
/**
 * @param {{tokens: import("markdown-it").Token[], md: import("markdown-it").default, env: object}} home
 * @returns {string}  the page's HTML
 */
export function indexPage({ tokens, md, env }) {
  return `${pageHead(siteTitle, '<script defer src="assets/home.js"></script>\n')}<body class="index-page home-page">
<main>
${md.renderer.render(tokens, md.options, env)}</main>
<footer>
${licenceLine}
</footer>
</body>
</html>
`;
}

// A page of text with the site's name at its top and the licences at its
// foot: the reading page and the licences page.
function textPage({ title, bodyClass, lead, body }) {
  return `${pageHead(`${title} · ${siteTitle}`)}<body class="index-page ${bodyClass}">
<header class="top">
<a class="site-name" href="index.html">${siteTitle}</a>
</header>
<main>
<h1>${title}</h1>
<p>${lead}</p>
${body}</main>
<footer>
${licenceLine}
</footer>
</body>
</html>
`;
}

// How the programs read, write and end: the top README's sections that the
// guides link to, picked by home.mjs's readingTokens.
/**
 * @param {{tokens: import("markdown-it").Token[], md: import("markdown-it").default, env: object}} reading
 * @returns {string}  the page's HTML
 */
export function readingPage({ tokens, md, env }) {
  return textPage({
    title: "How the programs read and write",
    bodyClass: "reading-page",
    lead: `What all the programs share: how they read the numbers typed at them,
how they write numbers, and the status they end with. Each program's guide
shows its own dialogue.`,
    body: md.renderer.render(tokens, md.options, env),
  });
}

// Every page's foot links the licences of what the pages hold: the C and
// C++ libraries built into the programs, the pages' scripts and the
// in-page compiler.
const licenceLine =
  '<p class="licences"><a href="licenses.html">Licences</a> of the libraries, scripts and compiler in these pages</p>';

// An id made of a name and a version: letters, digits and hyphens.
const slug = (...parts) =>
  parts
    .join("-")
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-|-$/g, "");

// A component of the licences page: its name and version as its heading,
// its licence and where it is, then each of its texts as it is.
function componentMarkup({ id: given, name, version, licence, where, texts }) {
  const id = `licence-${given ?? slug(name, version ?? "")}`;
  const heading = version
    ? `${escapeHtml(name)} <span class="licence-version">${escapeHtml(version)}</span>`
    : escapeHtml(name);
  const about = [licence && `Licence: ${escapeHtml(licence)}.`, where && escapeHtml(where)]
    .filter(Boolean)
    .join(" ");
  return (
    `<section class="licence" aria-labelledby="${id}">\n<h3 id="${id}">${heading}</h3>\n` +
    (about ? `<p>${about}</p>\n` : "") +
    texts
      .map(
        ({ title, text }) =>
          `<p class="licence-file">${escapeHtml(title)}</p>\n<pre class="licence-text" tabindex="0">${escapeHtml(text)}</pre>\n`,
      )
      .join("") +
    "</section>\n"
  );
}

// The licences page: licences.mjs's sections, each with its components.
/**
 * @param {{id: string, title: string, intro: string, components: object[]}[]} sections
 * @returns {string}  the page's HTML
 */
export function licencesPage(sections) {
  return textPage({
    title: "Licences",
    bodyClass: "licences-page",
    lead: `Every third-party component in these pages, with its version and its
licence: the libraries built into the programs, the packages in the pages'
scripts, the in-page compiler and what it holds, and what made the charts,
the guides' HTML and the code's colours when the site was built.`,
    body: sections
      .map(
        ({ id, title, intro, components }) =>
          `<section aria-labelledby="licences-${id}">\n<h2 id="licences-${id}">${escapeHtml(title)}</h2>\n<p>${escapeHtml(intro)}</p>\n` +
          components.map(componentMarkup).join("") +
          "</section>\n",
      )
      .join(""),
  });
}
