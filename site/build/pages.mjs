// The HTML of the site's pages: the home page, made from site/home.md, the
// reading page, made from the top README, and a page per program, made from
// its guide and its code.
import { codeLines, escapeHtml } from "./html.mjs";

const siteTitle = "Control-flow examples in C++";

// Said on a program's page, under its terminal, where the browser build
// differs from the native one.
const browserNotes = {
  salary_tax:
    "In the browser this program is built with a different C++ standard library, " +
    "libc++, whose reading of some odd reals differs from that of the native build " +
    "(for example `12abc`, `inf` and `1e39`): see the [platform notes](../README.md#platform-notes).",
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

// The stepper: where a run is stepped through, line by line, with its code,
// its chart, its terminal and its variables on one screen. It stays hidden
// until a run is stepped through; step.js fills it, and moves the page's
// code and chart into it while stepping.
function stepper(name) {
  const button = (id, label, icon, text) =>
    `<button type="button" id="step-${id}" aria-label="${label}">` +
    (icon ? `<span class="icon" aria-hidden="true">${icon}</span> ` : "") +
    `${text}</button>`;
  return `<section id="stepper" class="stepper" aria-labelledby="stepper-title" hidden>
<div class="stepper-head">
<h2 id="stepper-title">Stepping through a run of <code>${name}</code></h2>
<p class="step-legend"><span class="legend-current"><span aria-hidden="true">▶</span> about to run</span> <span class="legend-ran"><span aria-hidden="true">▷</span> just run</span></p>
<button type="button" id="step-leave" class="step-leave">Back to the terminal</button>
<p id="step-note" class="step-note" hidden></p>
</div>
<div class="step-tabs" role="tablist" aria-label="What to show">
<button type="button" role="tab" id="step-tab-code" aria-controls="step-code" aria-selected="true">Code</button>
<button type="button" role="tab" id="step-tab-chart" aria-controls="step-chart" aria-selected="false" tabindex="-1">Chart</button>
</div>
<div class="step-pane step-code" id="step-code" role="tabpanel" aria-labelledby="step-tab-code" tabindex="0"></div>
<div class="step-pane step-chart" id="step-chart" role="tabpanel" aria-labelledby="step-tab-chart" tabindex="0"></div>
<div class="step-screen-box">
<div class="terminal-bar"><span class="terminal-dots" aria-hidden="true"></span><span id="step-screen-label">The terminal at this step</span></div>
<pre id="step-screen" class="step-screen" tabindex="0" aria-labelledby="step-screen-label"></pre>
</div>
<div class="step-locals" tabindex="0" aria-labelledby="step-locals-caption">
<table><caption id="step-locals-caption">Variables</caption>
<thead><tr><th scope="col">Name</th><th scope="col">Value</th></tr></thead>
<tbody id="step-locals"></tbody></table>
<p id="step-no-locals" class="step-no-locals" hidden>No variables at this step.</p>
</div>
<div class="step-controls" id="step-controls" role="group" aria-label="Step controls">
<p id="step-text" class="step-text" aria-live="polite"></p>
<div class="step-buttons">
${button("first", "First step", "«", "First")}
${button("prev", "Previous step", "◀", "Previous")}
${button("next", "Next step", "", 'Next <span class="icon" aria-hidden="true">▶</span>')}
${button("last", "Last step", "", 'Last <span class="icon" aria-hidden="true">»</span>')}
<input type="range" id="step-slider" min="0" max="0" value="0" step="1" aria-label="Step">
</div>
</div>
</section>
`;
}

// Editing the code and running the edit (editor.js): the editor's place,
// its buttons and what it says. All of it stays hidden until editor.js
// shows the Edit button; the editor itself loads on its first click.
function editing(_name, source) {
  return `<div id="editor" class="editor" data-end="${/\n$/.test(source) ? "&#10;" : ""}" hidden></div>
<p id="edit-keys" class="edit-keys" hidden><kbd>Tab</kbd> indents; <kbd>Esc</kbd> then <kbd>Tab</kbd> moves on out of the editor; <kbd>Ctrl-Enter</kbd> runs the code.</p>
<ul id="edit-problems" class="edit-problems" aria-label="What the compiler said" hidden></ul>
<div id="edit-bar" class="edit-bar" hidden>
<button type="button" id="edit-open" class="edit-open" aria-describedby="edit-what">Edit</button>
<span id="edit-what" class="edit-what">the code, and run your version in the terminal</span>
<button type="button" id="edit-run" class="edit-run" hidden>Run</button>
<button type="button" id="edit-reset" class="edit-reset" hidden>Reset</button>
<span id="edit-progress-box" class="edit-progress" hidden><progress id="edit-progress" aria-labelledby="edit-progress-text"></progress> <span id="edit-progress-text"></span></span>
<p id="edit-status" class="edit-status" role="status"></p>
</div>
`;
}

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
  const scripts = `<script defer src="assets/xterm.js"></script>
<script defer src="assets/run.js"></script>
<script defer id="program-wasm" src="${name}.wasm.js"></script>
<script defer src="assets/terminal.js"></script>
<script defer src="assets/step.js"></script>
<script defer src="assets/editor.js"></script>
`;
  return `${pageHead(`${name} · ${siteTitle}`, scripts)}<body class="program-page">
<header class="top">
<a class="site-name" href="index.html">${siteTitle}</a>
<nav class="pager" aria-label="Previous and next program">${pager}</nav>
${themeSwitch}</header>
<main>
<div class="intro">
${render(guide.title)}${render(guide.lead)}</div>
${stepper(name)}<div class="run">
<section class="run-terminal" aria-label="Terminal">
<noscript><p class="noscript">The terminal, where ${name} runs, and stepping through a run need JavaScript, which is off in this browser. The guide, the code, the chart and the sessions all read in full without it.</p></noscript>
<div class="terminal-bar"><span class="terminal-dots" aria-hidden="true"></span>${name} runs here, in your browser${reads ? ": type at its prompt" : ""}</div>
<div id="terminal" data-program="${name}"></div>
<div id="terminal-status" role="status"></div>
${
  reads
    ? '<p id="terminal-keys" class="terminal-keys"><kbd>Enter</kbd> send · <kbd>Backspace</kbd> delete · ' +
      "<kbd>←</kbd> <kbd>→</kbd> <kbd>Home</kbd> <kbd>End</kbd> move · <kbd>↑</kbd> <kbd>↓</kbd> history · " +
      "<kbd>Ctrl-D</kbd> end of input · <kbd>Ctrl-C</kbd> stop</p>\n"
    : ""
}<div class="terminal-actions">
<button type="button" id="step-start" class="step-start" aria-describedby="step-hint">Step through</button>
<span id="step-hint" class="step-hint">this run, line by line, with its variables</span>
<span id="step-status" class="step-status" role="status"></span>
</div>
${note}</section>
<section class="run-sessions">
${render(guide.sessions)}</section>
</div>
<div class="walkthrough">
<section class="notes">
${render(guide.notes)}</section>
<figure class="source" id="main-cpp">
<figcaption><h2 id="the-code"><span class="visually-hidden">The code: </span><code>${name}/main.cpp</code></h2></figcaption>
<button type="button" class="copy"${/\n$/.test(source) ? ' data-copy-end="&#10;"' : ""} aria-label="Copy the code">Copy</button>
<pre class="code numbered"><code class="hljs language-cpp">${code}</code></pre>
${editing(name, source)}</figure>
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
