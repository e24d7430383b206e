// The editor's HTML, written at build time (site/build/pages.mjs) into the
// code's figure; DOM-free.
// Editing the code and running the edit (editor.js): the editor's place,
// its buttons and what it says. All of it stays hidden until editor.js
// shows the Edit button; the editor itself loads on its first click.
/**
 * The editor's place, its keys, its problems' list and its bar.
 * @param {string} source  the shipped main.cpp (whether it ends in a line end is kept)
 * @returns {string}
 */
export function editingMarkup(source) {
  return `<div id="editor" class="editor" data-end="${/\n$/.test(source) ? "&#10;" : ""}" hidden></div>
<p id="edit-keys" class="edit-keys" hidden><kbd>Tab</kbd> moves on, as elsewhere, until you type in the editor; then it indents, and <kbd>Esc</kbd> then <kbd>Tab</kbd> moves on out of the editor; <kbd>Ctrl-Enter</kbd> runs the code. Exceptions are off in the page's compiler: <code>try</code> and <code>throw</code> do not compile, and an exception that the library throws ends the run.</p>
<ul id="edit-problems" class="edit-problems" aria-label="What the compiler said" hidden></ul>
<p id="edit-note" class="edit-note" hidden></p>
<div id="edit-bar" class="edit-bar" hidden>
<button type="button" id="edit-open" class="edit-open" aria-describedby="edit-what">Edit</button>
<span id="edit-what" class="edit-what">the code, and run your version in the terminal</span>
<button type="button" id="edit-run" class="edit-run" hidden>Run</button>
<button type="button" id="edit-reset" class="edit-reset" hidden>Reset</button>
<span id="edit-progress-box" class="edit-progress" hidden><progress id="edit-progress" aria-labelledby="edit-status"></progress> <span id="edit-progress-text"></span></span>
<p id="edit-status" class="edit-status" role="status"></p>
</div>
`;
}
