// The terminal's HTML, written at build time (site/build/pages.mjs); DOM-free.

/**
 * The terminal's section of a program's page.
 * @param {{name: string, reads: boolean, actions?: string, note?: string}} page
 *   name: the program; reads: whether it reads input (then the keys are
 *   listed); actions: HTML under the terminal (Step through); note: HTML
 *   said under it
 * @returns {string}
 */
export function terminalMarkup({ name, reads, actions = "", note = "" }) {
  return `<section class="run-terminal" aria-label="Terminal">
<noscript><p class="noscript">The terminal, where ${name} runs, and stepping through a run need JavaScript, which is off in this browser. The guide, the code, the chart and the sessions all read in full without it.</p></noscript>
<div class="terminal-bar"><span class="terminal-dots" aria-hidden="true"></span><span class="terminal-title">${name} runs here, in your browser${reads ? ": type at its prompt" : ""}</span></div>
<div id="terminal" data-program="${name}"></div>
<div id="terminal-status" role="status"></div>
${actions}${
  reads
    ? '<p id="terminal-keys" class="terminal-keys"><kbd>Enter</kbd> send · <kbd>Backspace</kbd> delete · ' +
      "<kbd>←</kbd> <kbd>→</kbd> <kbd>Home</kbd> <kbd>End</kbd> move · <kbd>↑</kbd> <kbd>↓</kbd> history · " +
      "<kbd>Ctrl-D</kbd> end of input · <kbd>Ctrl-C</kbd> stop</p>\n"
    : ""
}${note}</section>
`;
}
