// The benchmarks' moves on a page's editor (site.mjs, edit-step.mjs): a Run
// of the editor's text, timed to the program's prompt, and Step through on
// the edit that runs, timed to its first step on screen. times_table's
// prompt is awaited ("Enter a number"), and 7 is typed at it.

// Times a Run: from the click to the program's prompt on the terminal, with
// text in the editor first (if given).
export const runOnce = (page, text = null) =>
  page.evaluate(
    (text) =>
      new Promise((resolve, reject) => {
        const terminal = globalThis.site.terminal;
        if (text !== null) globalThis.site.editor.editor.setText(text);
        const start = performance.now();
        // The run of the edit begins afresh (useModule), then shows the prompt
        // and waits for input ("run-settled").
        const useModule = terminal.useModule;
        const timer = setTimeout(() => reject(new Error("no output 120 s after Run")), 120000);
        terminal.useModule = (...args) => {
          terminal.useModule = useModule;
          useModule(...args);
          terminal.settled().then(() => {
            clearTimeout(timer);
            if (terminal.shown.includes("Enter a number")) resolve(performance.now() - start);
            else reject(new Error(`the edit's run shows ${JSON.stringify(terminal.shown)}`));
          });
        };
        document.getElementById("edit-run").click();
      }),
    text,
  );

// Step through on the edit that runs: 7 typed in, then the click, to the
// first step on screen.
export async function stepEdit(page) {
  await page.click("#terminal");
  await page.keyboard.type("7");
  await page.keyboard.press("Enter");
  await page.evaluate(() => globalThis.site.terminal.settled());
  const time = await page.evaluate(
    () =>
      new Promise((resolve, reject) => {
        const start = performance.now();
        const timer = setTimeout(() => {
          reject(new Error(`no first step: ${document.getElementById("step-status").textContent}`));
        }, 120000);
        // The step shown ("step-shown"), once it is on the screen (the next frame).
        globalThis.site.stepper.addEventListener(
          "step-shown",
          () =>
            requestAnimationFrame(() => {
              clearTimeout(timer);
              resolve(performance.now() - start);
            }),
          { once: true },
        );
        document.getElementById("step-start").click();
      }),
  );
  await page.evaluate(() => globalThis.site.stepper.leave());
  return time;
}
