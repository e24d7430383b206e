// Waiting for the page's editor, in the browser tests that compile an edit.

/** How long an edit's compile may take in a test, the compiler's first load included. */
export const COMPILE_MS = 120000;

/** Waits until the edit's compile is over: the bar gone and the editor's status said. */
export const compiled = (page) =>
  page.waitForFunction(
    () => {
      const status = document.getElementById("edit-status");
      return (
        document.getElementById("edit-progress-box").hidden &&
        status.textContent !== "" &&
        !/^(Loading|Setting up|Compiling|Linking)/.test(status.textContent)
      );
    },
    null,
    { timeout: COMPILE_MS },
  );
