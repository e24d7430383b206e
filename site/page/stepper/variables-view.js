// The stepper's variables: the table of the locals in scope at a step,
// each with its value, a row marked "changed" where the step changed it,
// and "No variables at this step." where none is in scope. Its rows are
// made again only when the names in scope change; a step otherwise changes
// only the values.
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
      if (value.textContent !== local.value) value.textContent = local.value;
      row.classList.toggle("changed", local.changed);
    });
  }

  return { show };
}
