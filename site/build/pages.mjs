// The HTML of the site's pages: the home page, made from site/home.md, the
// reading page, made from the top README, and a page per program, made from
// its guide and its code.
import { editingMarkup } from "../page/editor/markup.js";
import { linkMarkup } from "../page/link/markup.js";
import { stepperMarkup, stepStartMarkup } from "../page/stepper/markup.js";
import { terminalMarkup } from "../page/terminal/markup.js";
import { codeLines, escapeHtml } from "./html.mjs";

const siteTitle = "Control-flow examples in C++";

// Said on a program's page, under its terminal, where the browser build
// differs from the native one.
const browserNotes = {
  salary_tax:
    "In the browser this program is built with other C++ and C libraries, " +
    "libc++ and wasi-libc, whose reading of some odd reals differs from that of the native build " +
    "(for example `12abc`, `0x10` and `1e39`): see the [platform notes](../README.md#platform-notes).",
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

// A page's head; scripts, if given, are the page's own, deferred: they are
// fetched while the page is parsed and run in order once it is.
function pageHead(title, scripts = "") {
  return `<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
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
${render(guide.title)}${render(guide.lead)}</div>
${stepperMarkup(name, linkMarkup("step"))}<div class="run">
${terminalMarkup({ name, reads, actions: stepStartMarkup + linkMarkup("run"), note })}<section class="run-sessions">
${render(guide.sessions)}</section>
</div>
<div class="walkthrough">
<section class="notes">
${render(guide.notes)}</section>
<figure class="source" id="main-cpp">
<figcaption><h2 id="the-code"><span class="visually-hidden">The code: </span><code>${name}/main.cpp</code></h2></figcaption>
<button type="button" class="copy"${/\n$/.test(source) ? ' data-copy-end="&#10;"' : ""} aria-label="Copy the code">Copy</button>
<pre class="code numbered"><code class="hljs language-cpp">${code}</code></pre>
${editingMarkup(source)}</figure>
</div>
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
  return `${pageHead(siteTitle)}<body class="index-page home-page">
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

// Every page's foot links the licences of what the pages run: the C and C++
// libraries built into the programs, and the in-page compiler.
const licenceLine =
  '<p class="licences"><a href="licenses.html">Licences</a> of the compiler and libraries that run in these pages</p>';

// The licences page: each text as it is, in the order given.
/**
 * @param {{file: string, text: string}[]} texts  each licence: its file's name without .txt, its text
 * @returns {string}  the page's HTML
 */
export function licencesPage(texts) {
  return textPage({
    title: "Licences",
    bodyClass: "licences-page",
    lead: `The programs on these pages are built with the LLVM project's C++ library
(libc++) and runtime, and wasi-libc, the C library for WebAssembly; the
compiler that builds an edited program in the page is Clang and LLD, as
packaged by YoWASP. Their licences follow.`,
    body: texts
      .map(
        ({ file, text }) =>
          `<section aria-labelledby="licence-${file}">\n<h2 id="licence-${file}">${escapeHtml(text.split("\n")[0] || file)}</h2>\n` +
          `<pre class="licence-text" tabindex="0">${escapeHtml(text)}</pre>\n</section>\n`,
      )
      .join(""),
  });
}
