// The stepper's HTML, written at build time (site/build/pages.mjs); DOM-free.
// The stepper: where a run is stepped through, line by line, with its code,
// its chart, its terminal and its variables on one screen. It stays hidden
// until a run is stepped through; stepper.js fills it, and moves the page's
// code and chart into it while stepping.
/**
 * The stepper's section, hidden until a run is stepped through.
 * @param {string} name  the program
 * @param {string} [head]  HTML of the page's own, after Back to the terminal (Copy link, Print a trace table)
 * @returns {string}
 */
export function stepperMarkup(name, head = "") {
  const button = (id, label, icon, text) =>
    `<button type="button" id="step-${id}" aria-label="${label}">` +
    (icon ? `<span class="icon" aria-hidden="true">${icon}</span> ` : "") +
    `${text}</button>`;
  // A step button's word, which a narrow frame leaves out (its arrow and its name stay).
  const word = (text) => `<span class="step-word">${text}</span>`;
  return `<section id="stepper" class="stepper" aria-labelledby="stepper-title" hidden>
<div class="stepper-head">
<h2 id="stepper-title">Stepping through a run of <code>${name}</code></h2>
<p class="step-legend"><span class="legend-current"><span aria-hidden="true">▶</span> about to run</span> <span class="legend-ran"><span aria-hidden="true">▷</span> just run</span> <span id="step-unset" class="legend-unset"><span aria-hidden="true">?</span><span class="visually-hidden">A question mark:</span> not yet given a value</span></p>
<button type="button" id="step-leave" class="step-leave">Back to the terminal</button>
${head}${predictBarMarkup}<p id="step-note" class="step-note" hidden></p>
</div>
<div class="step-tabs" role="tablist" aria-label="What to show">
<button type="button" role="tab" id="step-tab-code" aria-controls="step-code" aria-selected="true">Code</button>
<button type="button" role="tab" id="step-tab-chart" aria-controls="step-chart" aria-selected="false" tabindex="-1">Chart</button>
</div>
<div class="step-pane step-code" id="step-code" role="tabpanel" aria-labelledby="step-tab-code" tabindex="0"></div>
<div class="step-pane step-chart" id="step-chart" role="tabpanel" aria-labelledby="step-tab-chart" tabindex="0">
<div class="step-zoom" id="step-zoom" role="group" aria-label="Zoom the chart">
<button type="button" id="step-zoom-out" aria-label="Zoom out"><span aria-hidden="true">−</span></button>
<button type="button" id="step-zoom-in" aria-label="Zoom in"><span aria-hidden="true">+</span></button>
<button type="button" id="step-zoom-fit" aria-pressed="true">Fit</button>
<span id="step-zoom-level" class="step-zoom-level" aria-live="polite">Fitted</span>
</div>
</div>
<div class="step-screen-box">
<div class="terminal-bar"><span class="terminal-dots" aria-hidden="true"></span><span id="step-screen-label">The terminal at this step</span></div>
<pre id="step-screen" class="step-screen" tabindex="0" aria-labelledby="step-screen-label"></pre>
<p id="step-pending" class="step-pending" hidden><span class="pending-label">Not yet written, in the output buffer:</span> <q id="step-pending-text" class="pending-text"></q></p>
</div>
<div class="step-locals" tabindex="0" aria-labelledby="step-locals-caption">
<table><caption id="step-locals-caption">Variables</caption>
<thead><tr><th scope="col">Name</th><th scope="col">Value</th></tr></thead>
<tbody id="step-locals"></tbody></table>
<p id="step-no-locals" class="step-no-locals" hidden>No variables at this step.</p>
<div id="step-stack" class="step-stack" hidden>
<p id="step-frames-label" class="step-frames-label">Call stack, innermost first:</p>
<ol id="step-frames" class="step-frames" aria-labelledby="step-frames-label"></ol>
</div>
</div>
<div class="step-controls" id="step-controls" role="group" aria-label="Step controls" aria-describedby="step-keys">
<p id="step-text" class="step-text"></p>
<p id="step-said" class="visually-hidden" aria-live="polite"></p>
${predictFormMarkup}<div class="step-buttons">
${button("first", "First step", "«", word("First"))}
${button("prev", "Previous step", "◀", word("Previous"))}
${button("next", "Next step", "", `${word("Next")} <span class="icon" aria-hidden="true">▶</span>`)}
${button("last", "Last step", "", `${word("Last")} <span class="icon" aria-hidden="true">»</span>`)}
<span id="step-calls" class="step-calls" hidden>${button("over", "Step over: the next step in this function", "", `${word("Step")} over`)}
${button("out", "Step out: the first step after this function returns", "", `${word("Step")} out`)}</span>
<input type="range" id="step-slider" min="0" max="0" value="0" step="1" aria-label="Step">
</div>
<p id="step-keys" class="terminal-keys"><kbd>←</kbd> <kbd>→</kbd> previous, next step · <kbd>Home</kbd> <kbd>End</kbd> first, last step<span id="step-call-keys" hidden> · <kbd>O</kbd> step over · <kbd>U</kbd> step out</span> · <kbd>N</kbd> to Next, from anywhere here · <kbd>Esc</kbd> back to the terminal</p>
</div>
</section>
`;
}

// Predict, then check (stepper/predict.js): the switch, the run's score and
// the best score kept in this browser, in the stepper's head; and the
// question, asked over the step buttons before a step is shown.
const predictBarMarkup = `<div id="predict-bar" class="predict-bar">
<span class="predict-switch"><input type="checkbox" id="predict-on" aria-describedby="predict-about"><label for="predict-on">Predict, then check</label></span>
<span id="predict-about" class="visually-hidden">Before each step is shown, you are asked what it does.</span>
<span id="predict-score" class="predict-score" hidden><span class="predict-score-label">This run: </span><span id="predict-score-text"></span></span>
<span id="predict-best" class="predict-best" hidden><span id="predict-best-text"></span> <button type="button" id="predict-clear" class="predict-clear">Clear my best score</button></span>
</div>
`;
const predictFormMarkup = `<form id="predict-form" class="predict-form" hidden>
<p id="predict-feedback" class="predict-feedback" hidden></p>
<p id="predict-prompt" class="predict-prompt"></p>
<div id="predict-ways" class="predict-ways" role="group" aria-labelledby="predict-prompt"></div>
<p id="predict-typed" class="predict-typed"><input type="text" id="predict-answer" aria-labelledby="predict-prompt" autocomplete="off" autocapitalize="off" spellcheck="false"> <button type="submit" id="predict-check">Check</button></p>
<p class="predict-actions"><button type="button" id="predict-skip" class="predict-skip">Skip</button></p>
</form>
`;

// Step through, under the terminal: the stepper's button, its hint and what
// it says, in the terminal's section (terminalMarkup's actions).
/** @type {string} */
export const stepStartMarkup = `<div class="terminal-actions">
<button type="button" id="step-start" class="step-start" aria-describedby="step-hint">Step through</button>
<span id="step-hint" class="step-hint">this run, line by line, with its variables</span>
<span id="step-status" class="step-status" role="status"></span>
<a class="skip-link" href="#edit-bar">Skip to Edit</a>
</div>
`;
