// Predict the output, in each of a guide's sessions (markup.js): the
// learner types what the program will write for the session's input; then
// the page runs the session in the terminal (run, given by page.js, which
// resolves to what the run wrote) and shows, line by line, how the
// prediction compares (output-diff.js). While the learner predicts, the
// session's own output is hidden (the lines typed in stay), and it shows
// again with the result.
//
// Events, on the object createPrediction returns (an EventTarget):
//   "output-predicted"  a prediction was compared (detail {session, matched,
//                       lines, allMatch, summary}; session counts from 1)
import { compareOutput } from "./output-diff.js";

/**
 * @typedef {{output: string, edited: boolean, state: string}} RunResult
 */

// A line of output as the result shows it: its blanks at the start and the
// end marked (they count), an empty line said in words.
function lineElement(text) {
  if (text === "") {
    const empty = document.createElement("span");
    empty.className = "prediction-empty";
    empty.textContent = "(an empty line)";
    return empty;
  }
  const code = document.createElement("code");
  const [, lead, body, trail] = /^([ \t]*)(.*?)([ \t]*)$/s.exec(text);
  for (const [part, blank] of [
    [lead, true],
    [body, false],
    [trail, true],
  ]) {
    if (!part) continue;
    if (!blank) {
      code.append(part);
      continue;
    }
    const span = document.createElement("span");
    span.className = "prediction-blank";
    span.textContent = part;
    span.title = `${part.length} blank${part.length === 1 ? "" : "s"}`;
    code.append(span);
  }
  return code;
}

// One row of the comparison, in words first (not colour alone).
function rowElement(row, wrote) {
  const item = document.createElement("li");
  item.className = `prediction-row ${row.kind}`;
  const mark = document.createElement("span");
  mark.className = "prediction-mark";
  mark.setAttribute("aria-hidden", "true");
  mark.textContent = row.kind === "same" ? "✓" : "✗";
  const verdict = document.createElement("span");
  verdict.className = "prediction-verdict";
  const line = row.expectedLine ?? row.predictedLine;
  verdict.textContent = {
    same: `Line ${line} matches:`,
    differs: `Line ${line} differs.`,
    missing: `Line ${line} is not in your prediction.`,
    extra: `Your line ${line} is not in the output.`,
  }[row.kind];
  item.append(mark, verdict);
  const pair = (label, text) => {
    const part = document.createElement("span");
    part.className = "prediction-pair";
    part.append(`${label} `, lineElement(text));
    item.append(part);
  };
  if (row.kind === "same") item.append(" ", lineElement(row.expected));
  if (row.expected !== null && row.kind !== "same") pair(`${wrote}:`, row.expected);
  if (row.predicted !== null && row.kind !== "same") pair("You predicted:", row.predicted);
  if (row.blanksOnly) {
    const note = document.createElement("span");
    note.className = "prediction-note";
    note.textContent = `Only the blanks differ: ${row.blanks.join(", and ")}.`;
    item.append(note);
  }
  return item;
}

/**
 * Makes every session's Predict the output work.
 * @param {{run: (session: string) => Promise<RunResult|null>}} options
 *   run: types the session into the terminal and resolves to what the run
 *   wrote, or null if the typing was taken over
 * @returns {EventTarget}
 */
export function createPrediction({ run }) {
  const api = new EventTarget();
  const figures = [...document.querySelectorAll("figure.session")].filter((figure) =>
    figure.querySelector(".prediction"),
  );
  figures.forEach((figure, index) => {
    const open = figure.querySelector("button.prediction-session");
    const box = figure.querySelector(".prediction");
    const area = box.querySelector("textarea");
    const check = box.querySelector("button.prediction-check");
    const said = box.querySelector(".prediction-said");
    const result = box.querySelector(".prediction-result");
    const sessionText = () => figure.querySelector(".session-text").textContent;

    open.addEventListener("click", () => {
      const opening = box.hidden;
      box.hidden = !opening;
      open.setAttribute("aria-expanded", String(opening));
      figure.classList.toggle("predicting", opening && !result.hasChildNodes());
      if (opening) area.focus();
    });
    area.addEventListener("keydown", (event) => {
      if (event.key === "Enter" && (event.ctrlKey || event.metaKey)) {
        event.preventDefault();
        check.click();
      }
    });
    check.addEventListener("click", async () => {
      if (check.disabled) return;
      check.disabled = true;
      const running = document.createElement("p");
      running.className = "prediction-note";
      running.textContent = "Running the session in the terminal…";
      result.replaceChildren(running);
      said.textContent = "Running the session in the terminal.";
      let ran;
      try {
        ran = await run(sessionText());
      } finally {
        check.disabled = false;
      }
      if (!ran) {
        running.textContent = said.textContent =
          "The run was taken over before the session was all typed, so nothing was compared. Run and compare again.";
        return;
      }
      const diff = compareOutput(ran.output, area.value);
      const wrote = ran.edited ? "Your edit wrote" : "The program wrote";
      const list = document.createElement("ol");
      list.className = "prediction-rows";
      list.setAttribute("aria-label", "Your prediction, line by line");
      for (const row of diff.rows) list.append(rowElement(row, wrote));
      const notes = [];
      if (ran.state === "waiting")
        notes.push("The program still waits for input: this is what it wrote so far.");
      if (ran.edited) notes.push("The terminal ran your edit, so this is your edit's output.");
      const heading = document.createElement("p");
      heading.className = `prediction-summary${diff.allMatch ? " right" : ""}`;
      heading.textContent = `${diff.allMatch ? "Right: " : ""}${diff.summary}`;
      result.replaceChildren(heading, ...(diff.rows.length ? [list] : []));
      for (const text of notes) {
        const note = document.createElement("p");
        note.className = "prediction-note";
        note.textContent = text;
        result.append(note);
      }
      figure.classList.remove("predicting");
      said.textContent = `${diff.allMatch ? "Right. " : ""}${diff.summary}`;
      result.scrollIntoView({ block: "nearest" });
      api.dispatchEvent(
        new CustomEvent("output-predicted", {
          detail: {
            session: index + 1,
            matched: diff.matched,
            lines: diff.lines,
            allMatch: diff.allMatch,
            summary: diff.summary,
          },
        }),
      );
    });
  });
  return api;
}
