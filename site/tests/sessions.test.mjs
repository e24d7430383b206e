// Every terminal session of every guide, typed into its page's terminal as
// a person types it: each line once the program waits for it. What the
// terminal was given to show, and what its screen shows, must be the
// session, followed by the shell's prompt. The session's own button must
// type it the same way.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { launchBrowser, openSitePage } from "./browser.mjs";
import { programs, sessions } from "./programs.mjs";
import { answer, ended, screenText, settled, shownAfterCommand } from "./term.mjs";

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser?.close());

// What the terminal shows once the session is over: the shell's prompt
// comes next, on a line of its own or, after output with no line end, on
// the same line (where the guide shows its "$").
const finished = (screen) => (screen.endsWith("$\n") ? `${screen.slice(0, -1)} ` : `${screen}$ `);

for (const program of programs) {
  test(program, async (_t) => {
    const found = sessions(program);
    assert.ok(found.length > 0, `${program}/README.md shows no session`);
    const opened = await openSitePage(browser, `${program}.html`);
    const { page } = opened;
    try {
      for (const [index, { line, command, screen }] of found.entries()) {
        const where = `${program}/README.md:${line}`;
        assert.equal(command, `build/default/bin/${program}`, where);

        // Typed at the keyboard.
        if (await page.locator("button.run-again").count()) await page.click("button.run-again");
        await settled(page);
        await page.click("#terminal");
        for (;;) {
          if ((await settled(page)) !== "waiting") break;
          const seen = await shownAfterCommand(page);
          assert.ok(
            screen.startsWith(seen),
            `${where}: the terminal shows ${JSON.stringify(seen)}`,
          );
          const end = screen.indexOf("\n", seen.length);
          await answer(page, screen.slice(seen.length, end));
        }
        assert.equal(await shownAfterCommand(page), finished(screen), `${where}, typed`);
        assert.equal(
          await screenText(page),
          [`$ ${command}`, ...finished(screen).split("\n")].map((l) => l.trimEnd()).join("\n"),
          `${where}, the screen`,
        );
        assert.match(await page.textContent("#terminal-status"), /Exited with status 0\./, where);

        // Typed by the session's button.
        await page.locator("button.type-session").nth(index).click();
        assert.equal(await ended(page), "exited");
        assert.equal(await shownAfterCommand(page), finished(screen), `${where}, by its button`);
      }
      assert.deepEqual(opened.errors, []);
    } finally {
      await opened.close();
    }
  });
}
