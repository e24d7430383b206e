// The stepper's code pane: the code in it while stepping (the page's code
// figure, moved in with a note left where it was, or, for an edit, a figure
// of the edit's code, made for it), and the marks of a step on it: the line
// about to run ("current") and every part of a line that ran since the step
// before ("ran"), a part's columns wrapped in <mark>.
//
// It does not know the trace: it is given the places to mark (a step's
// StepView place and ran).
import { movedNote, reveal } from "./panes.js";

/** @typedef {import("../core/types.js").Place} Place */

/**
 * @param {{program: string, codeFigure: HTMLElement, pane: HTMLElement}} options
 *   codeFigure: the page's code figure; pane: the stepper's code pane
 */
export function createCodeMarks({ program, codeFigure, pane }) {
  const codeHome = movedNote("The code");

  // The code's line elements, by line number.
  /** @param {Element} figure */
  const lineElementsOf = (figure) => {
    /** @type {HTMLElement[]} */
    const found = [];
    for (const line of figure.querySelectorAll(".line")) {
      const element = /** @type {HTMLElement} */ (line);
      found[Number(element.dataset.line)] = element;
    }
    return found;
  };
  const shippedLines = lineElementsOf(codeFigure);
  let lineElements = shippedLines;
  /** @type {HTMLElement | null} */
  let shownFigure = null; // the figure in the pane

  /** @type {{source: string, figure: HTMLElement} | null} */
  let editFigure = null; // the edit's code, as last shown
  /** @param {string} source */
  function editCode(source) {
    if (editFigure?.source === source) return editFigure.figure;
    const figure = document.createElement("figure");
    figure.className = "source step-edit-code";
    const caption = document.createElement("figcaption");
    caption.innerHTML = `Your edit of <code>${program}/main.cpp</code>`;
    const pre = document.createElement("pre");
    pre.className = "code numbered";
    const code = document.createElement("code");
    code.className = "language-cpp";
    const all = source.replace(/\n$/, "").split("\n");
    all.forEach((textOfLine, i) => {
      const line = document.createElement("span");
      line.className = "line";
      line.dataset.line = String(i + 1);
      line.textContent = textOfLine + (i + 1 < all.length ? "\n" : "");
      code.append(line);
    });
    pre.append(code);
    figure.append(caption, pre);
    editFigure = { source, figure };
    return figure;
  }

  /**
   * Puts the code into the pane: the edit's (editSource), or the page's.
   * @param {string | null} editSource
   */
  function show(editSource) {
    if (editSource !== null) {
      shownFigure = editCode(editSource);
      lineElements = lineElementsOf(shownFigure);
    } else {
      shownFigure = codeFigure;
      lineElements = shippedLines;
      codeFigure.replaceWith(codeHome);
    }
    pane.append(shownFigure);
  }

  /** Takes the code out of the pane: the page's goes back where it was. */
  function hide() {
    if (shownFigure === codeFigure) codeHome.replaceWith(codeFigure);
    else shownFigure?.remove();
    shownFigure = null;
  }

  /** @type {{line: HTMLElement, html: string}[]} */
  let marked = []; // the lines marked, with their HTML before

  /**
   * Marks a step: place, the code about to run, and ran, what ran since the
   * step before; the marks of the step before are taken off.
   * @param {Place | null} place
   * @param {Place[]} ran
   */
  function markStep(place, ran) {
    for (const { line, html } of marked) {
      line.innerHTML = html;
      line.classList.remove("current", "ran", "current-part", "ran-part");
    }
    marked = [];
    for (const part of ran) mark(part, "ran");
    mark(place, "current");
  }

  // Marks at's line with the class kind; a place within a line (a for's
  // test, say) also marks its columns, from to to, 1-based and inclusive.
  /**
   * @param {Place | null} at
   * @param {"ran" | "current"} kind
   */
  function mark(at, kind) {
    const line = at && lineElements[at.line];
    if (!line) return;
    if (!marked.some((m) => m.line === line)) marked.push({ line, html: line.innerHTML });
    line.classList.add(kind);
    if (at.from == null) return;
    line.classList.add(`${kind}-part`);
    const start = at.from - 1;
    const end = at.to == null ? start + 1 : at.to;
    const walker = document.createTreeWalker(line, NodeFilter.SHOW_TEXT);
    /** @type {Text[]} */
    const texts = [];
    while (walker.nextNode()) texts.push(/** @type {Text} */ (walker.currentNode));
    let offset = 0;
    for (const node of texts) {
      const length = node.data.length;
      const from = Math.max(start, offset);
      const to = Math.min(end, offset + length);
      offset += length;
      if (from >= to) continue;
      const middle = from > offset - length ? node.splitText(from - (offset - length)) : node;
      if (to - from < middle.data.length) middle.splitText(to - from);
      const wrap = document.createElement("mark");
      wrap.className = kind;
      middle.replaceWith(wrap);
      wrap.append(middle);
    }
  }

  /** Brings the line about to run into sight, if it is out of it. */
  function revealCurrent() {
    reveal(pane, pane.querySelector(".line.current"));
  }

  return { show, hide, markStep, revealCurrent };
}
