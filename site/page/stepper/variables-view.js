// The stepper's variables: the table of the locals in scope at a step,
// each with its value, a row marked "changed" where the step changed it,
// and "No variables at this step." where none is in scope. Its rows are
// made again only when the names in scope change; a step otherwise changes
// only the values. A pointer to a variable of the table is shown with an
// arrow and as a button that goes to that variable's row.
//
// It does not know the trace: it is given a step's StepView locals.

/** @typedef {import("../core/types.js").StepView["locals"]} ShownLocals */

/**
 * @param {{body: HTMLTableSectionElement, none: HTMLElement}} options
 *   body: the table's body; none: what is shown instead of the table
 *   where no variable is in scope
 */
export function createVariablesView({ body, none }) {
  const table = body.closest("table");
  /** @type {{row: HTMLTableRowElement, value: HTMLElement}[]} */
  let rows = [];
  /** @type {string | null} */
  let rowNames = null; // the names the rows are of, one a line

  /** @param {ShownLocals} locals */
  function show(locals) {
    const names = locals.map((local) => local.name).join("\n");
    if (names !== rowNames) {
      rowNames = names;
      body.textContent = "";
      rows = locals.map((local) => {
        const row = body.insertRow();
        const name = document.createElement("th");
        name.scope = "row";
        name.tabIndex = -1; // a pointer's button brings the focus here
        name.textContent = local.name;
        const cell = row.insertCell();
        row.prepend(name);
        const value = document.createElement("span");
        value.className = "value";
        const tag = document.createElement("span");
        tag.className = "changed-tag";
        tag.textContent = "changed";
        cell.append(value, " ", tag);
        return { row, value };
      });
      table.hidden = locals.length === 0;
      none.hidden = locals.length > 0;
    }
    locals.forEach((local, i) => {
      const { row, value } = rows[i];
      if (value.textContent !== local.value) {
        value.textContent = "";
        row.querySelector(".arrow")?.remove();
        const target = pointee(locals, local.value);
        if (target < 0) value.textContent = local.value;
        else {
          // A pointer to a variable in the table: an arrow, and a button that
          // goes to that variable's row.
          const arrow = document.createElement("span");
          arrow.className = "arrow";
          arrow.setAttribute("aria-hidden", "true");
          arrow.textContent = "→";
          const go = document.createElement("button");
          go.type = "button";
          go.className = "points-at";
          go.textContent = local.value;
          go.setAttribute(
            "aria-label",
            `${local.value}: points at ${local.value.slice(1)}; go to it`,
          );
          go.addEventListener("click", () => {
            const to = rows[target]?.row;
            if (!to) return;
            to.classList.remove("pointed");
            void to.offsetWidth; // (so that the flash plays again)
            to.classList.add("pointed");
            to.querySelector("th")?.focus();
          });
          value.append(go);
          value.before(arrow);
        }
      }
      row.classList.toggle("changed", local.changed);
    });
  }

  // The row of the variable a pointer's value points at (&a[1], &p.x: a),
  // or -1 where it is none of the table's.
  function pointee(shown, text) {
    const to = /^&([A-Za-z_]\w*)/.exec(text);
    return to ? shown.findIndex((local) => local.name === to[1]) : -1;
  }

  return { show };
}
