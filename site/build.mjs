// Builds the static site: an index page made from the top README, and one
// page per program made from its guide (PROGRAM/README.md) and its main.cpp,
// with a terminal in which the program's WebAssembly build runs.
//
//   node site/build.mjs --programs-file FILE --wasm-dir DIR --out OUTDIR
//
// FILE lists the programs, one name a line, in the README's order; DIR holds
// PROGRAM.wasm for each. Everything is drawn and highlighted here, at build
// time: the pages load no Mermaid and no highlighter, only the terminal.
// The pages use classic scripts and no fetch, so that they work opened from
// disk (file://) as well as from any static web server.

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import MarkdownIt from 'markdown-it';
import hljs from 'highlight.js/lib/core';
import cpp from 'highlight.js/lib/languages/cpp';
import bash from 'highlight.js/lib/languages/bash';
import { launchChromium } from './chromium.mjs';

const siteDir = path.dirname(fileURLToPath(import.meta.url));
const repoDir = path.dirname(siteDir);
const modulesDir = path.join(siteDir, 'node_modules');

hljs.registerLanguage('cpp', cpp);
hljs.registerLanguage('bash', bash); // also answers to "sh"

const siteTitle = 'Control-flow examples in C++';

// Said on a program's page, under its terminal, where the browser build
// differs from the native one.
const browserNotes = {
  salary_tax:
    'In the browser this program is built with a different C++ standard library, ' +
    'libc++, whose reading of some odd reals differs from that of the native build ' +
    '(for example `12abc`, `inf` and `1e39`): see the [platform notes](../README.md#platform-notes).',
};

// The charts' labels are code, and are drawn in a monospace font: its
// characters are about 0.6 em wide in every common monospace font, so boxes
// measured here in one font still hold their labels in a reader's.
const chartFont =
  'ui-monospace, SFMono-Regular, Menlo, Consolas, "DejaVu Sans Mono", "Liberation Mono", monospace';

class BuildError extends Error {}

function fail(message) {
  throw new BuildError(message);
}

// Reads a file as text, or as bytes with encoding null.
function readFile(file, what, encoding = 'utf8') {
  try {
    return fs.readFileSync(file, encoding);
  } catch (error) {
    fail(`cannot read ${what} ${file}: ${error.message}`);
  }
}

function escapeHtml(text) {
  return text
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;');
}

// Text for a <pre>: the HTML parser drops one line end right after <pre>,
// so a text that begins with one gets a second.
function preText(html) {
  return html.startsWith('\n') ? '\n' + html : html;
}

// GitHub's anchor for a heading: lower case, punctuation dropped, blanks
// turned into hyphens; a repeated anchor gets -1, -2, … appended.
function githubSlug(text, seen) {
  const base = text
    .trim()
    .toLowerCase()
    .replace(/[^\p{L}\p{M}\p{N}\p{Pc} -]/gu, '')
    .replace(/ /g, '-');
  const count = seen.get(base) ?? 0;
  seen.set(base, count + 1);
  return count === 0 ? base : `${base}-${count}`;
}

// Where a link in a Markdown file of the repository (at fromFile, relative
// to the repository) points on the site, or null for a file the site does
// not have, whose link is then dropped and its text kept.
function siteHref(href, fromFile, programs) {
  if (/^[a-z][a-z0-9+.-]*:/i.test(href) || href.startsWith('#')) return href;
  const [target, hash = ''] = href.split(/(?=#)/);
  const file = path.posix.normalize(path.posix.join(path.posix.dirname(fromFile), target));
  if (file === 'README.md') return 'index.html' + hash;
  const [folder, name] = file.split('/');
  if (programs.includes(folder) && name === 'README.md') return `${folder}.html${hash}`;
  if (programs.includes(folder) && name === 'main.cpp') return `${folder}.html#main-cpp`;
  return null;
}

// The Markdown renderer. Its env, one per page, carries:
//   file      the Markdown file, relative to the repository, for its links
//   programs  the programs that have pages
//   slugs     the heading anchors given so far on the page
//   charts    the drawn charts, by their Mermaid source
//   reads     for a guide: whether its program reads anything
function markdownRenderer() {
  const md = new MarkdownIt({ html: false, linkify: false, typographer: false });

  // Each table cell carries its column's heading in data-label, for a
  // narrow screen that shows a row as a card.
  md.core.ruler.push('site_table_labels', (state) => {
    let headings = [];
    let column = 0;
    state.tokens.forEach((token, i) => {
      if (token.type === 'thead_open') headings = [];
      if (token.type === 'th_open') headings.push(state.tokens[i + 1].content);
      if (token.type === 'tr_open') column = 0;
      if (token.type === 'td_open') token.attrSet('data-label', headings[column++] ?? '');
    });
  });

  md.core.ruler.push('site_headings_and_links', (state) => {
    const { env } = state;
    state.tokens.forEach((token, i) => {
      if (token.type === 'heading_open') {
        const text = state.tokens[i + 1].children
          .filter((child) => child.type === 'text' || child.type === 'code_inline')
          .map((child) => child.content)
          .join('');
        token.attrSet('id', githubSlug(text, env.slugs));
      }
      if (token.type !== 'inline') return;
      let dropped = false;
      token.children = token.children.filter((child) => {
        if (child.type === 'link_open') {
          const href = siteHref(child.attrGet('href'), env.file, env.programs);
          dropped = href === null;
          if (!dropped) child.attrSet('href', href);
          return !dropped;
        }
        if (child.type === 'link_close') return !dropped;
        return true;
      });
    });
  });

  md.renderer.rules.fence = (tokens, i, options, env) => {
    const token = tokens[i];
    const language = token.info.trim().split(/\s+/)[0];
    const text = token.content.replace(/\n$/, '');
    if (language === 'console') {
      return (
        '<figure class="session">' +
        `<pre class="session-text">${preText(escapeHtml(text))}</pre>` +
        `<button type="button" class="type-session">${env.reads === false ? 'Run this in the terminal' : 'Type this into the terminal'}</button>` +
        '</figure>\n'
      );
    }
    if (language === 'mermaid') return chartFigure(env.charts.get(token.content));
    if (language && hljs.getLanguage(language)) {
      const code = hljs.highlight(text, { language }).value;
      return `<pre class="code"><code class="hljs">${preText(code)}</code></pre>\n`;
    }
    return `<pre class="code"><code>${preText(escapeHtml(text))}</code></pre>\n`;
  };

  // A wide table scrolls inside its own box, never the page.
  md.renderer.rules.table_open = () => '<div class="table-box"><table>\n';
  md.renderer.rules.table_close = () => '</table></div>\n';

  return md;
}

function chartFigure(svg) {
  const alt = 'Flowchart of main: its steps and decisions, as in the code above';
  return `<figure class="chart"><div class="chart-box" role="img" aria-label="${alt}">${svg}</div></figure>\n`;
}

// A guide split into the parts that the page lays out apart:
//   title     the h1
//   lead      the paragraph after it
//   notes     the rest of the text before the first h2 (what to notice)
//   sessions  the h2 section that holds the console sessions
//   others    every other h2 section, in the guide's order
function splitGuide(tokens, name) {
  const sections = [[]];
  for (const token of tokens) {
    if (token.type === 'heading_open' && token.tag === 'h2') sections.push([]);
    sections.at(-1).push(token);
  }
  const intro = sections.shift();
  const titleEnd = intro.findIndex((t) => t.type === 'heading_close' && t.tag === 'h1');
  const leadEnd = intro.findIndex((t, i) => i > titleEnd && t.type === 'paragraph_close');
  if (titleEnd < 0 || leadEnd < 0) fail(`${name}/README.md must begin with a # title and a paragraph`);
  const isSession = (t) => t.type === 'fence' && t.info.trim() === 'console';
  const sessions = sections.filter((section) => section.some(isSession));
  if (sessions.length !== 1) fail(`${name}/README.md must hold its console sessions in one ## section`);
  if (!tokens.some((t) => t.type === 'fence' && t.info.trim() === 'mermaid')) {
    fail(`${name}/README.md has no mermaid flowchart`);
  }
  return {
    title: intro.slice(0, titleEnd + 1),
    lead: intro.slice(titleEnd + 1, leadEnd + 1),
    notes: intro.slice(leadEnd + 1),
    sessions: sessions[0],
    others: sections.filter((section) => section !== sessions[0]),
  };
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

// Draws every Mermaid chart into an SVG in one headless Chromium, with
// Mermaid from node_modules. Labels are SVG text, not HTML, in chartFont.
// Returns the SVGs by their source.
async function drawCharts(sources) {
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

function programPage({ name, index, programs, guide, source, md, env }) {
  const render = (tokens) => md.renderer.render(tokens, md.options, env);
  const pager = pagerLinks(programs, index);
  const note = browserNotes[name]
    ? `<div class="browser-note">${md.render(browserNotes[name], env)}</div>\n`
    : '';
  const code = hljs.highlight(source.replace(/\n$/, ''), { language: 'cpp' }).value;
  const { reads } = env;
  return `${pageHead(`${name} · ${siteTitle}`)}<body class="program-page">
<header class="top">
<a class="site-name" href="index.html">${siteTitle}</a>
<nav class="pager" aria-label="Programs">${pager}</nav>
</header>
<main>
<div class="intro">
${render(guide.title)}${render(guide.lead)}</div>
<div class="run">
<section class="run-terminal" aria-label="Terminal">
<div class="terminal-bar"><span class="terminal-dots" aria-hidden="true"></span>${name} runs here, in your browser${reads ? ': type at its prompt' : ''}</div>
<div id="terminal" data-program="${name}"></div>
<div id="terminal-status" role="status"></div>
${note}</section>
<section class="run-sessions">
${render(guide.sessions)}</section>
</div>
<div class="walkthrough">
<section class="notes">
${render(guide.notes)}</section>
<figure class="source" id="main-cpp">
<figcaption><code>${name}/main.cpp</code></figcaption>
<pre class="code"><code class="hljs language-cpp">${preText(code)}</code></pre>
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
</body>
</html>
`;
}

// The top README, with a word under its title on what the pages hold.
function indexPage({ readme, md, env }) {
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

// Removes what an earlier build wrote into out, and only that.
function clearOutput(out) {
  fs.mkdirSync(out, { recursive: true });
  fs.rmSync(path.join(out, 'assets'), { recursive: true, force: true });
  for (const file of fs.readdirSync(out)) {
    if (/\.(html|wasm|wasm\.js)$/.test(file)) fs.rmSync(path.join(out, file));
  }
}

async function build({ programsFile, wasmDir, out }) {
  const programs = readFile(programsFile, 'the list of programs')
    .split('\n')
    .map((line) => line.trim())
    .filter(Boolean);
  if (programs.length === 0) fail(`${programsFile} names no program`);

  const md = markdownRenderer();
  const pageEnv = (file) => ({ file, programs, slugs: new Map(), charts: null });
  const readme = readFile(path.join(repoDir, 'README.md'), 'the top README');
  const pages = programs.map((name, index) => {
    const file = `${name}/README.md`;
    const env = pageEnv(file);
    const tokens = md.parse(readFile(path.join(repoDir, file), 'the guide'), env);
    const source = readFile(path.join(repoDir, name, 'main.cpp'), 'the program');
    env.reads = source.includes('std::cin');
    return {
      name,
      index,
      programs,
      env,
      tokens,
      guide: splitGuide(tokens, name),
      source,
      wasm: readFile(path.join(wasmDir, `${name}.wasm`), 'the WebAssembly build', null),
      md,
    };
  });

  const sources = new Map();
  for (const page of pages) {
    for (const token of page.tokens) {
      if (token.type === 'fence' && token.info.trim() === 'mermaid') sources.set(token.content, page.name);
    }
  }
  const charts = await drawCharts(sources);

  clearOutput(out);
  const assets = path.join(out, 'assets');
  fs.mkdirSync(assets);
  fs.copyFileSync(path.join(modulesDir, '@xterm/xterm/lib/xterm.js'), path.join(assets, 'xterm.js'));
  fs.copyFileSync(path.join(modulesDir, '@xterm/xterm/css/xterm.css'), path.join(assets, 'xterm.css'));
  for (const file of fs.readdirSync(path.join(siteDir, 'page')).sort()) {
    fs.copyFileSync(path.join(siteDir, 'page', file), path.join(assets, file));
  }

  fs.writeFileSync(path.join(out, 'index.html'), indexPage({ readme, md, env: pageEnv('README.md') }));
  for (const page of pages) {
    page.env.charts = charts;
    fs.writeFileSync(path.join(out, `${page.name}.html`), programPage(page));
    fs.writeFileSync(path.join(out, `${page.name}.wasm`), page.wasm);
    fs.writeFileSync(
      path.join(out, `${page.name}.wasm.js`),
      `globalThis.programWasm = "${page.wasm.toString('base64')}";\n`,
    );
  }
}

try {
  const { values } = parseArgs({
    options: {
      'programs-file': { type: 'string' },
      'wasm-dir': { type: 'string' },
      out: { type: 'string' },
    },
  });
  const missing = ['programs-file', 'wasm-dir', 'out'].filter((option) => !values[option]);
  if (missing.length) fail(`missing ${missing.map((o) => '--' + o).join(', ')}`);
  await build({ programsFile: values['programs-file'], wasmDir: values['wasm-dir'], out: values.out });
} catch (error) {
  const message = error instanceof BuildError || error.code ? error.message : error.stack;
  console.error(`site/build.mjs: ${message}`);
  console.error('usage: node site/build.mjs --programs-file FILE --wasm-dir DIR --out OUTDIR');
  process.exit(1);
}
