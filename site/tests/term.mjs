// Reading a page's terminal in the browser tests, through the view the page
// gives of it (globalThis.siteTerminal).

/** Types each line at the keyboard, each followed by Enter, as fast as the keyboard goes. */
export async function answer(page, ...lines) {
  for (const line of lines) {
    await page.keyboard.type(line);
    await page.keyboard.press("Enter");
  }
}

/** Waits until the program is not running (it waits, or it has ended) and returns its state. */
export async function settled(page) {
  await page.waitForFunction(
    () => globalThis.siteTerminal && globalThis.siteTerminal.state !== "running",
  );
  return page.evaluate(() => globalThis.siteTerminal.state);
}

/** All the text the terminal was given after the command line, with "\r\n" read as "\n". */
export async function shownAfterCommand(page) {
  const shown = await page.evaluate(() => globalThis.siteTerminal.shown);
  return shown.slice(shown.indexOf("\r\n") + 2).replace(/\r\n/g, "\n");
}

/** The terminal's screen, a line a row, trailing blanks and empty rows left off,
 *  once xterm.js has taken in all the text it was given (it does so in its own time). */
export function screenText(page) {
  return page.evaluate(async () => {
    await new Promise((resolve) => globalThis.siteTerminal.term.write("", resolve));
    const buffer = globalThis.siteTerminal.term.buffer.active;
    const rows = [];
    for (let i = 0; i < buffer.length; i++)
      rows.push(buffer.getLine(i).translateToString(true).trimEnd());
    return rows.join("\n").trimEnd();
  });
}
