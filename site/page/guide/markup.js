// Predict the output's HTML, written at build time (site/build/guides.mjs)
// in each of a guide's sessions; DOM-free. prediction.js makes it work.

/**
 * A session's "Predict the output" button and its form, hidden until the
 * button opens it.
 * @param {number} n  the session's number on its page, for the ids
 * @param {boolean} reads  whether the program reads input
 * @returns {string}
 */
export function predictionMarkup(n, reads) {
  const id = `prediction-${n}`;
  const question = reads
    ? "What will the program write for this session's input?"
    : "What will the program write?";
  return (
    `<button type="button" class="prediction-session" aria-expanded="false" aria-controls="${id}">Predict the output</button>` +
    `<div class="prediction" id="${id}" hidden>` +
    `<label for="${id}-text">${question}</label>` +
    `<p class="prediction-hint" id="${id}-hint">Type its lines as it writes them${reads ? ", without the lines typed in" : ""}. ` +
    "The check is exact: blanks count, at a line's start and end too, and so does Enter after the last line.</p>" +
    `<textarea id="${id}-text" class="prediction-text" rows="5" spellcheck="false" autocapitalize="off" autocomplete="off" aria-describedby="${id}-hint"></textarea>` +
    `<button type="button" class="prediction-check">Run and compare</button>` +
    `<p class="prediction-said visually-hidden" role="status"></p>` +
    `<div class="prediction-result"></div>` +
    "</div>"
  );
}
