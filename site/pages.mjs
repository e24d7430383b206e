// The HTML of the site's pages: the index, made from the top README, and a
// page per program, made from its guide and its code.
import { codeLines, escapeHtml } from './html.mjs';

const siteTitle = 'Control-flow examples in C++';

// Said on a program's page, under its terminal, where the browser build
// differs from the native one.
const browserNotes = {
  salary_tax:
    'In the browser this program is built with a different C++ standard library, ' +
    'libc++, whose reading of some odd reals differs from that of the native build ' +
    '(for example `12abc`, `inf` and `1e39`): see the [platform notes](../README.md#platform-notes).',
};

// Links to the previous and the next program, and to the index. A narrow
// screen may break a program's name after an underscore.
function pagerLinks(programs, index) {
  const code = (name) => `<code>${name.replace(/_/g, '_<wbr>')}</code>`;
  const link = (rel, name, label) =>
    name ? `<a rel="${rel}" class="${rel}" href="${name}.html">${label}</a>` : `<span class="${rel}"></span>`;
  const prev = programs[index - 1];
  const next = programs[index + 1];
  return (
    link('prev', prev, `← ${prev && code(prev)}`) +
    '<a class="index" href="index.html">All programs</a>' +
    link('next', next, `${next && code(next)} →`)
  );
}

function pageHead(title) {
  return `<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>${escapeHtml(title)}</title>
<link rel="icon" href="data:,">
<link rel="stylesheet" href="assets/xterm.css">
<link rel="stylesheet" href="assets/site.css">
</head>
`;
}

// The stepper: where a run is stepped through, line by line, with its code,
// its chart, its terminal and its variables on one screen. It stays hidden
// until a run is stepped through; step.js fills it, and moves the page's
// code and chart into it while stepping.
function stepper(name) {
  const button = (id, label, icon, text) =>
    `<button type="button" id="step-${id}" aria-label="${label}">` +
    (icon ? `<span class="icon" aria-hidden="true">${icon}</span> ` : '') + `${text}</button>`;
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
${button('first', 'First step', '«', 'First')}
${button('prev', 'Previous step', '◀', 'Previous')}
${button('next', 'Next step', '', 'Next <span class="icon" aria-hidden="true">▶</span>')}
${button('last', 'Last step', '', 'Last <span class="icon" aria-hidden="true">»</span>')}
<input type="range" id="step-slider" min="0" max="0" value="0" step="1" aria-label="Step">
</div>
</div>
</section>
`;
}

// A program's page. page holds its name, its index in programs, its guide
// split by splitGuide, its source, and the Markdown renderer md with the
// page's env.
export function programPage({ name, index, programs, guide, source, md, env }) {
  const render = (tokens) => md.renderer.render(tokens, md.options, env);
  const pager = pagerLinks(programs, index);
  const note = browserNotes[name]
    ? `<div class="browser-note">${md.render(browserNotes[name], env)}</div>\n`
    : '';
  const code = codeLines(source.replace(/\n$/, ''), 'cpp');
  const { reads } = env;
  return `${pageHead(`${name} · ${siteTitle}`)}<body class="program-page">
<header class="top">
<a class="site-name" href="index.html">${siteTitle}</a>
<nav class="pager" aria-label="Programs">${pager}</nav>
</header>
<main>
<div class="intro">
${render(guide.title)}${render(guide.lead)}</div>
${stepper(name)}<div class="run">
<section class="run-terminal" aria-label="Terminal">
<div class="terminal-bar"><span class="terminal-dots" aria-hidden="true"></span>${name} runs here, in your browser${reads ? ': type at its prompt' : ''}</div>
<div id="terminal" data-program="${name}"></div>
<div id="terminal-status" role="status"></div>
<div class="terminal-actions">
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
<figcaption><code>${name}/main.cpp</code></figcaption>
<pre class="code numbered"><code class="hljs language-cpp">${code}</code></pre>
</figure>
</div>
${guide.others.map((section) => `<section class="guide-section">\n${render(section)}</section>\n`).join('')}</main>
<footer>
<nav class="pager" aria-label="Programs">${pager}</nav>
</footer>
<script src="assets/xterm.js"></script>
<script src="assets/run.js"></script>
<script id="program-wasm" src="${name}.wasm.js"></script>
<script src="assets/terminal.js"></script>
<script src="assets/step.js"></script>
</body>
</html>
`;
}

// The top README, with a word under its title on what the pages hold.
export function indexPage({ readme, md, env }) {
  const banner =
    '<p class="banner">Every program below runs in your browser: open its page, ' +
    'and it starts in a terminal there.</p>\n';
  const html = md.render(readme, env).replace(/(?<=<\/h1>\n)/, banner);
  return `${pageHead(siteTitle)}<body class="index-page">
<main>
${html}</main>
</body>
</html>
`;
}
