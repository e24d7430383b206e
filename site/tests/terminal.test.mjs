// The page's terminal behaves like a terminal: it echoes what is typed, and
// Backspace, Enter, Ctrl-D, Ctrl-C and pasted lines do what a terminal's
// line discipline does with them.
import assert from "node:assert/strict";
import { test } from "node:test";
import { browserAndServer, openSitePage } from "./browser.mjs";
import { answer, screenText, settled, shownAfterCommand } from "./term.mjs";

// The browser, and the site as a static web server serves it, on a port of
// the loopback.
const held = browserAndServer();

// Pastes text into the terminal as the browser does with the clipboard.
const paste = (page, text) =>
  page.evaluate((text) => {
    const data = new DataTransfer();
    data.setData("text/plain", text);
    document
      .querySelector("#terminal textarea")
      .dispatchEvent(
        new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }),
      );
  }, text);

// Each case: the program, what is done at its terminal, and what the
// terminal then shows after the command line ("\r\n" read as "\n"), with
// the program's state and what the status line says. A case may open its
// page at another width, or from the web server, and check the screen.
const cases = [
  {
    name: "Backspace takes back a typed character before Enter hands the line over",
    program: "salary_tax",
    act: async (page) => {
      await page.keyboard.type("2500x");
      await page.keyboard.press("Backspace");
      await page.keyboard.type("0");
      await page.keyboard.press("Enter");
    },
    shown: "Enter salary:\n2500x\b \b0\nTax payable: 2% of the salary=500\nNet salary: 24500\n$ ",
    state: "exited",
    status: /Exited with status 0\./,
  },
  {
    name: "Backspace on an empty line does nothing",
    program: "grade_points",
    act: async (page) => {
      await page.keyboard.press("Backspace");
      await answer(page, "95");
    },
    shown: "Enter the points scored\n95\nGrade A\n$ ",
    state: "exited",
    status: /Exited with status 0\./,
  },
  {
    name: "Ctrl-D on an empty line ends the input and shows nothing",
    program: "salary_tax",
    act: (page) => page.keyboard.press("Control+D"),
    shown: "Enter salary:\nNo Tax payable\nNet salary= 0\n$ ",
    state: "exited",
    status: /Exited with status 0\./,
  },
  {
    name: "Ctrl-D after some text hands it over without a line end, and the program reads on",
    program: "times_table",
    act: async (page) => {
      await page.keyboard.type("12");
      await page.keyboard.press("Control+D");
    },
    shown: "Enter a number\n12",
    state: "waiting",
    status: /Running/,
  },
  {
    name: "a second Ctrl-D then ends the input, and the output follows on the same line",
    program: "times_table",
    act: async (page) => {
      await page.keyboard.type("3");
      await page.keyboard.press("Control+D");
      await page.keyboard.press("Control+D");
    },
    shown:
      "Enter a number\n3The multiplication table is as follows: \n3\n6\n9\n12\n15\n18\n21\n24\n27\n30\n$ ",
    state: "exited",
    status: /Exited with status 0\./,
  },
  {
    name: "what is typed while the program runs shows after the output it was typed after",
    program: "post_eligibility",
    act: (page) => answer(page, "30", "12"),
    shown: "Enter age: \n30\nEnter Experience:\n12\nQualified for post 1 test\n$ ",
    state: "exited",
    status: /Exited with status 0\./,
  },
  {
    name: "pasted text with line ends goes in as lines",
    program: "compare_two",
    act: (page) => paste(page, "4\n9\n"),
    shown: "Enter two numbers\n4\n9\nb is greater than a\n$ ",
    state: "exited",
    status: /Exited with status 0\./,
  },
  {
    name: "Ctrl-C ends the run with ^C",
    program: "times_table",
    act: async (page) => {
      await page.keyboard.type("4");
      await page.keyboard.press("Control+C");
    },
    shown: "Enter a number\n4^C\n$ ",
    state: "exited",
    status: /Ctrl-C \(exit status 130\)/,
  },
  {
    name: "a program that reads nothing runs to its end at once",
    program: "goto_stop",
    act: async () => {},
    shown:
      "The value of i is: 1\nThe value of i is: 2\nThe value of i is: 3\nThe value of i is: 4\n" +
      "Label is encountered$ ",
    state: "exited",
    status: /Exited with status 0\./,
  },
  {
    name: "served by a static web server, a page runs its program as it does from disk",
    program: "compare_two",
    served: true,
    act: (page) => answer(page, "20 10"),
    shown: "Enter two numbers\n20 10\na is greater than b\n$ ",
    state: "exited",
    status: /Exited with status 0\./,
  },
  {
    name: "on a 360 px wide screen the programs' longest line still fits on one row",
    program: "post_eligibility",
    width: 360,
    act: (page) => answer(page, "60", "0"),
    shown: "Enter age: \n60\nEnter Experience:\n0\n We do not have vacancy for you right now \n$ ",
    screen:
      "$ build/default/bin/post_eligibility\nEnter age:\n60\nEnter Experience:\n0\n" +
      " We do not have vacancy for you right now\n$",
    state: "exited",
    status: /Exited with status 0\./,
  },
];

for (const { name, program, served, width, act, shown, screen, state, status } of cases) {
  test(name, async () => {
    const where = served ? { base: held.server.base } : {};
    const opened = await openSitePage(held.browser, `${program}.html`, {
      ...where,
      ...(width && { width }),
    });
    const { page } = opened;
    try {
      await settled(page);
      await page.click("#terminal");
      await act(page);
      assert.equal(await settled(page), state);
      assert.equal(await shownAfterCommand(page), shown);
      if (screen) assert.equal(await screenText(page), screen);
      assert.match(await page.textContent("#terminal-status"), status);
      assert.deepEqual(opened.errors, []);
      assert.deepEqual(opened.outside, []);
    } finally {
      await opened.close();
    }
  });
}

test("Run again starts the program afresh", async () => {
  const opened = await openSitePage(held.browser, "grade_points.html");
  const { page } = opened;
  try {
    await settled(page);
    await page.click("#terminal");
    await answer(page, "50");
    assert.equal(await settled(page), "exited");
    await page.click("button.run-again");
    assert.equal(await settled(page), "waiting");
    assert.equal(await shownAfterCommand(page), "Enter the points scored\n");
  } finally {
    await opened.close();
  }
});

// A paste is echoed whole, and its lines are handed over together: 6,000
// lines cost one run, not 6,000 (then about 3 ms each). The bound is only
// a sanity check; bench/site.mjs gives the time.
test("6,000 pasted lines are echoed at once and handed over together, quickly", async () => {
  const opened = await openSitePage(held.browser, "times_table.html");
  const { page } = opened;
  try {
    await settled(page);
    const started = Date.now();
    await paste(page, `${"\n".repeat(5999)}6\n`);
    assert.equal(await settled(page), "exited");
    const took = Date.now() - started;
    assert.ok(took < 3000, `took ${took} ms`);
    assert.equal(await page.evaluate(() => globalThis.site.terminal.chunks.length), 6000);
    assert.equal(
      await shownAfterCommand(page),
      "Enter a number\n" +
        "\n".repeat(5999) +
        "6\n" +
        "The multiplication table is as follows: \n" +
        [1, 2, 3, 4, 5, 6, 7, 8, 9, 10].map((i) => `${6 * i}\n`).join("") +
        "$ ",
    );
    assert.deepEqual(opened.errors, []);
  } finally {
    await opened.close();
  }
});
