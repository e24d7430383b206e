// The Copy link's HTML, written at build time (site/build/pages.mjs); DOM-free.
// Copy link copies an address that holds the page as the reader has it
// (link.js): one under the terminal, one in the stepper's head, since the
// terminal is hidden while a run is stepped through. Hidden until link.js
// shows it.

/**
 * A Copy link button, its hint and what it says.
 * @param {"run"|"step"} where  under the terminal, or in the stepper
 * @returns {string}
 */
export function linkMarkup(where) {
  return `<div class="link-bar" id="link-bar-${where}" hidden>
${
  where === "run"
    ? '<button type="button" id="link-copy-run" class="link-copy" aria-describedby="link-hint-run">Copy link</button>\n' +
      '<span id="link-hint-run" class="link-hint">to this page as you have it: your edit, the input typed</span>\n'
    : '<button type="button" id="link-copy-step" class="link-copy" title="Copy a link to this step">Copy link</button>\n'
}<span id="link-status-${where}" class="link-status" role="status"></span>
</div>
`;
}
