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
<details id="edit-differences" class="edit-differences" hidden><summary>How a run here differs from a native one</summary>
<ul>
<li><code>long</code> is 32 bits here, as <code>int</code> is (64 bits natively), and a signed overflow ends the run: for numbers past 2,147,483,647, use <code>long long</code>.</li>
<li>No exceptions: <code>try</code> and <code>throw</code> do not compile, and an exception that the library throws ends the run (Aborted). Check a value before the call that would throw (<code>std::stoi</code> of a word, <code>.at()</code> past the end).</li>
<li>A recursion goes some thousands of calls deep (the browser's call stack), where natively its 8 MiB of stack let it go further: a deeper one ends in a Segmentation fault that says the stack ran out. Use a loop for a deep one.</li>
<li>From the same seed, <code>rand()</code> and the distributions of <code>&lt;random&gt;</code> (<code>std::uniform_int_distribution</code> over <code>std::mt19937</code>) give other numbers than a native build (<code>std::mt19937</code>'s own numbers are the same): compare what a run does with its numbers, not the numbers.</li>
<li><code>errno</code>'s numbers differ (a file not found is 44 here, 2 natively): compare it with the names (<code>ENOENT</code>), or print <code>std::strerror(errno)</code>.</li>
<li>A failed <code>assert</code> words its message otherwise; the run ends Aborted (status 134) at its line, as natively.</li>
<li>Memory used after it was freed is not reported: the run goes on. Natively, <code>-fsanitize=address</code> finds it.</li>
<li>A run may write 64 KiB: one that writes more is stopped. Write less, or stop the loop sooner.</li>
<li>Templates nest 100 deep at most (1,024 natively): a deeper template recursion does not compile here.</li>
<li>No file opens and no other program runs: <code>system()</code> ends the run, and <code>fork</code>, <code>exec</code> and <code>popen</code> do not compile. The environment is a terminal's: <code>HOME=/home/learner</code>, <code>USER=learner</code>, <code>PATH=/usr/local/bin:/usr/bin:/bin</code>, <code>LANG=C.UTF-8</code>, <code>TERM=xterm-256color</code>.</li>
</ul></details>
`;
}
