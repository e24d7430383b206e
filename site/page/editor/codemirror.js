// The code editor of a program's page: CodeMirror 6 with its C++ language,
// bundled by site/build/editor.mjs into assets/codemirror.js, which the
// editor (editor.js) adds to the page only when the reader first asks to
// edit. It puts {create} in site.lazy.codemirror; create(parent, options)
// makes an editor:
//
//   const editor = site.lazy.codemirror.create(element, {
//     doc,          // the text to edit
//     label,        // the accessible name of the editor's text
//     describedBy,  // the id of the element that says which keys do what
//     onChange,     // called with the text after each change
//     onRun,        // called on Ctrl-Enter (Cmd-Enter)
//   });
//   editor.text()  editor.setText(text)  editor.focus()  editor.goTo(line, column)
//   const at = editor.snapshot();      // the text as it is now, to compile
//   editor.showProblems(problems, at)  // [{line, column, message, severity}],
//                                      // placed in that text, moved by the edits since
//   editor.clearProblems()
//
// Tab and Shift-Tab move the focus on and back, as everywhere else on the
// page, until the reader types in the editor; from then on, until the
// editor loses the focus, they indent, as in other code editors, and
// Escape then Tab moves on out of it (CodeMirror leaves a Tab pressed
// right after Escape to the browser), so that no keyboard user is caught
// in it and none who only tabs through it changes the code. This is
// CodeMirror's own advice on Tab (codemirror.net/examples/tab): bind it to
// indent only with a way out, here both Escape and not having typed.

import {
  defaultKeymap,
  history,
  historyKeymap,
  indentLess,
  indentMore,
} from "@codemirror/commands";
import { cpp } from "@codemirror/lang-cpp";
import { bracketMatching, indentOnInput, syntaxHighlighting } from "@codemirror/language";
import { lintGutter, setDiagnostics } from "@codemirror/lint";
import { ChangeSet, EditorState, StateEffect, StateField, Transaction } from "@codemirror/state";
import {
  Decoration,
  drawSelection,
  EditorView,
  highlightActiveLine,
  highlightActiveLineGutter,
  highlightSpecialChars,
  keymap,
  lineNumbers,
} from "@codemirror/view";
import { classHighlighter } from "@lezer/highlight";
import { site } from "../core/handle.js";

// Lines with a problem, marked as a whole (the lint marks only its place).
const setProblemLines = StateEffect.define();
const problemLines = StateField.define({
  create: () => Decoration.none,
  update(lines, tr) {
    lines = lines.map(tr.changes);
    for (const effect of tr.effects) if (effect.is(setProblemLines)) lines = effect.value;
    return lines;
  },
  provide: (field) => EditorView.decorations.from(field),
});

const severities = {
  error: "error",
  fatal: "error",
  warning: "warning",
  note: "info",
  remark: "info",
};

function create(parent, { doc = "", label = "Code", describedBy, onChange, onRun } = {}) {
  let typed = false; // since the editor last took the focus: then Tab indents
  const snapshots = new Set(); // texts given out to compile, with the edits made since
  const attributes = { "aria-label": label };
  if (describedBy) attributes["aria-describedby"] = describedBy;
  const view = new EditorView({
    parent,
    state: EditorState.create({
      doc,
      extensions: [
        lineNumbers(),
        highlightActiveLineGutter(),
        highlightSpecialChars(),
        history(),
        drawSelection(),
        indentOnInput(),
        bracketMatching(),
        highlightActiveLine(),
        syntaxHighlighting(classHighlighter),
        cpp(),
        lintGutter(),
        problemLines,
        EditorState.tabSize.of(4),
        EditorView.lineWrapping,
        EditorView.contentAttributes.of(attributes),
        // The cursor is never left under Edit's bar, held at the screen's foot.
        EditorView.scrollMargins.of((view) => {
          const bar = view.dom.closest(".source")?.querySelector(":scope > .edit-bar");
          return bar && getComputedStyle(bar).position === "sticky"
            ? { bottom: bar.offsetHeight + 8 }
            : null;
        }),
        keymap.of([
          {
            key: "Mod-Enter",
            run: () => {
              onRun?.();
              return true;
            },
          },
          { key: "Tab", run: (v) => typed && indentMore(v), shift: (v) => typed && indentLess(v) },
          ...defaultKeymap,
          ...historyKeymap,
        ]),
        EditorView.updateListener.of((update) => {
          if (update.focusChanged && update.view.hasFocus) typed = false;
          if (!update.docChanged) return;
          if (update.transactions.some((tr) => tr.annotation(Transaction.userEvent))) typed = true;
          for (const at of snapshots) at.changes = at.changes.compose(update.changes);
          if (onChange) onChange(update.state.doc.toString());
        }),
      ],
    }),
  });

  function clearProblems() {
    view.dispatch(setDiagnostics(view.state, []), { effects: setProblemLines.of(Decoration.none) });
  }

  return {
    view,
    text: () => view.state.doc.toString(),
    setText(text) {
      view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text } });
    },
    focus: () => view.focus(),
    goTo(line, column) {
      const doc = view.state.doc;
      const row = doc.line(Math.max(1, Math.min(doc.lines, line)));
      const pos = Math.min(row.to, row.from + Math.max(0, column - 1));
      view.dispatch({ selection: { anchor: pos }, scrollIntoView: true });
      view.focus();
    },
    snapshot() {
      const at = { doc: view.state.doc, changes: ChangeSet.empty(view.state.doc.length) };
      snapshots.add(at);
      return at;
    },
    clearProblems,
    showProblems(problems, at) {
      if (at) snapshots.delete(at);
      const doc = at ? at.doc : view.state.doc;
      const changes = at ? at.changes : ChangeSet.empty(doc.length);
      const diagnostics = [];
      const lines = [];
      for (const { line, column, message, severity } of problems) {
        if (!(line >= 1 && line <= doc.lines)) continue;
        const row = doc.line(line);
        let from = Math.min(row.to, row.from + Math.max(0, (column || 1) - 1));
        // The place, to the end of the word or sign it begins.
        const word = /^(\w+|[^\s\w])/.exec(doc.sliceString(from, row.to));
        let to = from + (word ? word[0].length : 0);
        from = changes.mapPos(from, 1);
        to = Math.max(from, changes.mapPos(to, -1));
        const kind = severities[severity] || "error";
        diagnostics.push({
          from,
          to,
          severity: kind,
          message: `line ${line}, column ${column}: ${message}`,
        });
        if (kind !== "info") {
          const start = view.state.doc.lineAt(from).from;
          lines.push(
            Decoration.line({ class: `cm-problemLine cm-problemLine-${kind}` }).range(start),
          );
        }
      }
      view.dispatch(setDiagnostics(view.state, diagnostics), {
        effects: setProblemLines.of(Decoration.set(lines, true)),
      });
    },
  };
}

site.lazy.codemirror = { create };
