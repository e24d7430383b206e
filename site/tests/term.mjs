// Reading a page's terminal in the browser tests, through the view the page
// gives of it (globalThis.site.terminal).

/** Types each line at the keyboard, each followed by Enter, as fast as the keyboard goes. */
export async function answer(page, ...lines) {
  for (const line of lines) {
    await page.keyboard.type(line);
    await page.keyboard.press("Enter");
  }
}

/** Waits until the program is not running (it waits, or it has ended) and returns its state. */
export async function settled(page) {
  await page.waitForFunction(() => globalThis.site?.terminal);
  return page.evaluate(async () => (await globalThis.site.terminal.settled()).state);
}

/** Waits until the run has ended (it does not wait for input) and returns its state. */
export async function ended(page) {
  await page.waitForFunction(() => globalThis.site?.terminal);
  return page.evaluate(
    () =>
      new Promise((resolve) => {
        const terminal = globalThis.site.terminal;
        const done = (state) => state !== "running" && state !== "waiting";
        if (done(terminal.state)) return resolve(terminal.state);
        const check = ({ detail }) => {
          if (!done(detail.state)) return;
          terminal.removeEventListener("run-settled", check);
          resolve(detail.state);
        };
        terminal.addEventListener("run-settled", check);
      }),
  );
}

/** All the text the terminal was given after the command line, with "\r\n" read as "\n". */
export async function shownAfterCommand(page) {
  const shown = await page.evaluate(() => globalThis.site.terminal.shown);
  return shown.slice(shown.indexOf("\r\n") + 2).replace(/\r\n/g, "\n");
}

/** The terminal's screen, a line a row, trailing blanks and empty rows left off,
 *  once xterm.js has taken in all the text it was given (it does so in its own time). */
export function screenText(page) {
  return page.evaluate(async () => {
    await new Promise((resolve) => globalThis.site.terminal.term.write("", resolve));
    const buffer = globalThis.site.terminal.term.buffer.active;
    const rows = [];
    for (let i = 0; i < buffer.length; i++)
      rows.push(buffer.getLine(i).translateToString(true).trimEnd());
    return rows.join("\n").trimEnd();
  });
}
