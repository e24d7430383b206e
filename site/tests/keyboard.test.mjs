// The terminal from the keyboard, and for a screen reader: it has the focus
// when the page opens, the arrows, Home and End edit the line, ↑ and ↓
// bring back earlier lines, Ctrl-C copies a selection, ← and → on the
// pager's links turn the page (and nowhere else), ?input= types itself in, and what the terminal shows is in
// Chromium's accessibility tree.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { pathToFileURL } from "node:url";
import { launchBrowser, openSitePage } from "./browser.mjs";
import { siteDir } from "./programs.mjs";
import { answer, screenText, settled, shownAfterCommand } from "./term.mjs";

const screenshots = process.env.SCREENSHOT_DIR;
if (screenshots) mkdirSync(screenshots, { recursive: true });
const snap = (page, name) =>
  screenshots && page.screenshot({ path: path.join(screenshots, `keyboard-${name}.png`) });

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser?.close());

const inTerminal = (page) =>
  page.evaluate(() => document.getElementById("terminal").contains(document.activeElement));
const handed = (page) =>
  page.evaluate(() => globalThis.site.terminal.chunks.map((c) => new TextDecoder().decode(c)));
const press = async (page, ...keys) => {
  for (const key of keys) await page.keyboard.press(key);
};
// The navigations the page begins from now on, each as it begins (the
// Navigation API's "navigate", fired as a link is followed): a key that
// turned the page shows there at once, where the new address may come late.
const watchTurns = (page) =>
  page.evaluate(() => {
    globalThis.turns = [];
    navigation.addEventListener("navigate", ({ destination }) =>
      globalThis.turns.push(destination.url),
    );
  });
const turns = (page) => page.evaluate(() => globalThis.turns);

async function opened(file, options, body) {
  const o = await openSitePage(browser, file, options);
  try {
    await body(o.page);
    assert.deepEqual(o.errors, []);
  } finally {
    await o.close();
  }
}

test("the terminal has the focus on load, keeps a hollow cursor without it, and Tab and Shift+Tab leave it", () =>
  opened("times_table.html", {}, async (page) => {
    await settled(page);
    assert.ok(await inTerminal(page), "focused on load");
    // The line under the terminal that names its keys stays one line at 1280 px.
    const keys = await page.$eval("#terminal-keys", (p) => [
      p.getBoundingClientRect().height,
      parseFloat(getComputedStyle(p).lineHeight),
    ]);
    assert.ok(keys[0] < 1.5 * keys[1], `the keys take ${keys[0]} px`);
    await answer(page, "3"); // no click first
    assert.equal(await settled(page), "exited");
    await page.click("button.run-again");
    assert.ok(await inTerminal(page), "focused again after Run again");
    await page.keyboard.press("Tab");
    assert.ok(!(await inTerminal(page)), "Tab leaves");
    await page.waitForSelector("#terminal .xterm-cursor-outline");
    await snap(page, "unfocused");
    await page.keyboard.press("Shift+Tab");
    assert.ok(await inTerminal(page), "Shift+Tab comes back");
    await page.keyboard.press("Shift+Tab");
    assert.ok(!(await inTerminal(page)), "Shift+Tab leaves");
  }));

test("a page opened at a place in it leaves the focus where it was", () =>
  opened("times_table.html#main-cpp", {}, async (page) => {
    await settled(page);
    assert.ok(!(await inTerminal(page)));
  }));

// Each case: keys pressed at times_table's prompt, the line then handed
// over, and how it stands on the screen (the row after the prompt).
const editing = [
  {
    name: "← and → move in the line, and a character goes in at the cursor",
    keys: ["2", "5", "ArrowLeft", "ArrowLeft", "1", "ArrowRight", "ArrowRight", "0", "Enter"],
    line: "1250",
  },
  {
    name: "Home and End jump to the line's ends",
    keys: ["2", "Home", "1", "End", "3", "Enter"],
    line: "123",
  },
  {
    name: "Backspace takes back the character before the cursor, and the rest closes up",
    keys: ["1", "2", "3", "4", "ArrowLeft", "ArrowLeft", "Backspace", "Enter"],
    line: "134",
  },
  {
    name: "Delete takes the character at the cursor",
    keys: ["x", "4", "2", "Home", "Delete", "Enter"],
    line: "42",
  },
  {
    name: "Backspace at the line's start and → at its end do nothing",
    keys: ["7", "ArrowRight", "Home", "Backspace", "Enter"],
    line: "7",
  },
];
for (const { name, keys, line } of editing) {
  test(name, () =>
    opened("times_table.html", {}, async (page) => {
      await settled(page);
      await press(page, ...keys);
      assert.equal(await settled(page), "exited");
      assert.deepEqual(await handed(page), [`${line}\n`]);
      assert.equal((await screenText(page)).split("\n")[2], line);
    }),
  );
}

test("a line longer than the terminal is wide wraps, and the cursor moves across the rows", () =>
  opened("times_table.html", { width: 360 }, async (page) => {
    await settled(page);
    const cols = await page.evaluate(() => globalThis.site.terminal.term.cols);
    const typed = `${"1".repeat(cols)}234`;
    await page.keyboard.type(typed);
    await press(page, ...Array(5).fill("ArrowLeft"), "9", "Home", "8", "End", "5");
    const line = `8${typed.slice(0, -5)}9${typed.slice(-5)}5`;
    // The cursor once xterm.js has taken in all the echo (it does so in its
    // own time: a column alone, polled, may be passed on the way there).
    const cursor = await page.evaluate(async () => {
      const { term } = globalThis.site.terminal;
      await new Promise((resolve) => term.write("", resolve));
      const { cursorX, cursorY, baseY } = term.buffer.active;
      return [cursorX, baseY + cursorY];
    });
    assert.deepEqual(cursor, [line.length - cols, 3], "after the 5, on the line's second row");
    const rows = (await screenText(page)).split("\n").slice(2);
    assert.deepEqual(rows, [line.slice(0, cols), line.slice(cols)]);
    await snap(page, "wrapped");
    await page.keyboard.press("Enter");
    assert.equal(await settled(page), "exited");
    assert.deepEqual(await handed(page), [`${line}\n`]);
  }));

test("↑ and ↓ bring back the lines typed before, across runs, and the draft", () =>
  opened("compare_two.html", {}, async (page) => {
    await settled(page);
    await answer(page, "1234", "5");
    assert.equal(await settled(page), "exited");
    await page.click("button.run-again");
    await settled(page);
    await page.keyboard.type("6");
    const row = async () => (await screenText(page)).split("\n")[2];
    const steps = [
      ["ArrowUp", "5"],
      ["ArrowUp", "1234"],
      ["ArrowUp", "1234"],
      ["ArrowDown", "5"],
      ["ArrowDown", "6"],
      ["ArrowDown", "6"],
      ["ArrowUp", "5"],
    ];
    for (const [key, shows] of steps) {
      await page.keyboard.press(key);
      assert.equal(await row(), shows, `after ${key}`);
    }
    await press(page, "ArrowLeft", "0", "Enter", "ArrowUp", "ArrowUp", "ArrowUp", "Enter");
    assert.equal(await settled(page), "exited");
    assert.deepEqual(await handed(page), ["05\n", "1234\n"]);
  }));

// Ctrl-C copies the selection, by the Clipboard API or, without it, by the
// copy command; the page records what was copied.
const copiers = [
  {
    name: "the Clipboard API",
    init: () => {
      navigator.clipboard.writeText = async (text) => {
        globalThis.copied = text;
      };
    },
  },
  {
    name: "the copy command",
    init: () => {
      Object.defineProperty(Navigator.prototype, "clipboard", { get: () => undefined });
      document.addEventListener(
        "copy",
        (event) => {
          const area = event.target;
          globalThis.copied = area.value.slice(area.selectionStart, area.selectionEnd);
        },
        true,
      );
    },
  },
];
for (const { name, init } of copiers) {
  test(`with text selected, Ctrl-C and Ctrl-Shift-C copy it (${name}); without, Ctrl-C ends the run`, () =>
    opened("times_table.html", { init }, async (page) => {
      await settled(page);
      for (const key of ["Control+C", "Control+Shift+C"]) {
        // "Enter" selected once xterm.js has taken in the prompt (it parses a write in its own time).
        await page.evaluate(async () => {
          globalThis.copied = null;
          const { term } = globalThis.site.terminal;
          await new Promise((resolve) => term.write("", resolve));
          term.select(0, 1, 5);
        });
        await page.keyboard.press(key);
        await page.waitForFunction(() => globalThis.copied !== null);
        assert.equal(await page.evaluate(() => globalThis.copied), "Enter", key);
        assert.equal(await settled(page), "waiting", key);
        assert.ok(await inTerminal(page), key);
      }
      await page.evaluate(() => globalThis.site.terminal.term.clearSelection());
      await page.keyboard.press("Control+C");
      assert.equal(await settled(page), "exited");
      assert.equal(await shownAfterCommand(page), "Enter a number\n^C\n$ ");
    }));
}

// Where the focus may be while a run is stepped through, and ← and → must
// not turn the page (the run would be lost): each a selector to focus.
const notFromHere = [
  ["a code pane", "#step-code"],
  ["the terminal at the step", "#step-screen"],
  ["the variables", ".step-locals"],
  ["a button", "#step-leave"],
  ["a tab", "#step-tab-code"],
  ["nothing (the page itself)", null],
];

test("← and → turn the page only from the pager's links: not from the terminal, the stepper or anywhere else", () =>
  opened("times_table.html", {}, async (page) => {
    await settled(page);
    await watchTurns(page);
    // In the terminal they move in the line.
    await press(page, "ArrowRight", "ArrowLeft");
    assert.deepEqual(await turns(page), []);
    assert.match(page.url(), /times_table\.html$/);
    // In the stepper's controls they step.
    await page.click("#step-start");
    assert.equal((await page.evaluate(() => globalThis.site.stepper.shown())).step, 0);
    await page.keyboard.press("ArrowRight");
    assert.equal(await page.evaluate(() => globalThis.site.stepper.step), 1);
    assert.deepEqual(await turns(page), []);
    assert.match(page.url(), /times_table\.html$/);
    for (const [where, selector] of notFromHere) {
      await page.evaluate((selector) => {
        document.activeElement?.blur();
        if (selector) document.querySelector(selector).focus();
      }, selector);
      await press(page, "ArrowRight", "ArrowLeft");
      assert.deepEqual(await turns(page), [], `${where} turned the page`);
      assert.match(page.url(), /times_table\.html$/, `${where} turned the page`);
    }
    assert.ok(await page.isVisible("#stepper"), "still stepping");
    // From the pager's links they turn it, to the next page or the previous.
    await page.focus("header .pager a.index");
    await Promise.all([page.waitForURL(/star_triangle\.html$/), page.keyboard.press("ArrowRight")]);
    await settled(page);
    await page.focus("footer .pager a.next");
    await Promise.all([page.waitForURL(/times_table\.html$/), page.keyboard.press("ArrowLeft")]);
  }));

test("the first page has no previous page to go to", () =>
  opened("salary_tax.html", {}, async (page) => {
    await settled(page);
    await watchTurns(page);
    await page.focus("header .pager a.index");
    await page.keyboard.press("ArrowLeft");
    assert.deepEqual(await turns(page), []);
    assert.match(page.url(), /salary_tax\.html$/);
  }));

const inputs = [
  {
    file: "times_table.html?input=7",
    shown:
      "Enter a number\n7\nThe multiplication table is as follows: \n" +
      [1, 2, 3, 4, 5, 6, 7, 8, 9, 10].map((i) => `${7 * i}\n`).join("") +
      "$ ",
    lines: ["7\n"],
    state: "exited",
  },
  {
    file: "compare_two.html?input=5%0A7",
    shown: "Enter two numbers\n5\n7\nb is greater than a\n$ ",
    lines: ["5\n", "7\n"],
    state: "exited",
  },
  {
    file: "post_eligibility.html?input=30",
    shown: "Enter age: \n30\nEnter Experience:\n",
    lines: ["30\n"],
    state: "waiting",
  },
];
for (const { file, shown, lines, state } of inputs) {
  test(`${file} types its input in, a line at a time, once the program waits`, () =>
    opened(file, {}, async (page) => {
      await page.waitForFunction(
        (state) =>
          globalThis.site?.terminal?.state === state &&
          document.getElementById("terminal-status").textContent !== "",
        state,
      );
      assert.equal(await shownAfterCommand(page), shown);
      assert.deepEqual(await handed(page), lines);
    }));
}

// The accessibility tree, as Chromium gives it to a screen reader: the
// text of the terminal's log, a row a line.
async function logRows(page) {
  const cdp = await page.context().newCDPSession(page);
  const { nodes } = await cdp.send("Accessibility.getFullAXTree");
  const byId = new Map(nodes.map((node) => [node.nodeId, node]));
  const log = nodes.find((node) => node.role?.value === "log");
  assert.ok(log, "a log in the accessibility tree");
  const text = (node) =>
    node.role?.value === "StaticText"
      ? node.name.value
      : (node.childIds ?? [])
          .map((id) => byId.get(id))
          .filter(Boolean)
          .map(text)
          .join("");
  return { name: log.name?.value, rows: (log.childIds ?? []).map((id) => text(byId.get(id))) };
}

test("what the terminal shows, output and lines typed in, reaches the accessibility tree", () =>
  opened("compare_two.html", {}, async (page) => {
    await settled(page);
    await page.keyboard.type("44");
    await press(page, "Backspace", "Enter");
    await answer(page, "9");
    assert.equal(await settled(page), "exited");
    await page.waitForFunction(() =>
      document.querySelector("#terminal [role=log]").textContent.endsWith("$ "),
    );
    const { name, rows } = await logRows(page);
    assert.equal(name, "What the terminal shows");
    assert.deepEqual(
      rows.map((row) => row.trimEnd()),
      [
        "$ build/default/bin/compare_two",
        "Enter two numbers",
        "4",
        "9",
        "b is greater than a",
        "$",
      ],
    );
    // The xterm.js rows stay out of it: nothing is read twice.
    const cdp = await page.context().newCDPSession(page);
    const { nodes } = await cdp.send("Accessibility.getFullAXTree");
    const said = nodes.filter(
      (node) => node.role?.value === "StaticText" && node.name?.value === "Enter two numbers",
    );
    assert.equal(said.length, 1);
  }));

// Where the focus is while stepping, and whether it shows: the focused
// element is in sight (all of it, or half the screen's width and height of a
// larger one), and nothing lies over it, the stepper's sticky parts above
// all (WCAG 2.4.11): each of nine points over its part in sight finds it.
// Also whether the step's line is in sight, in its pane and on the screen.
function stepFocus() {
  const element = document.activeElement;
  const shown = () => {
    const box = element.getBoundingClientRect();
    const left = Math.max(box.left, 0);
    const right = Math.min(box.right, innerWidth);
    const top = Math.max(box.top, 0);
    const bottom = Math.min(box.bottom, innerHeight);
    if (
      right - left < Math.min(box.width, innerWidth / 2) - 1 ||
      bottom - top < Math.min(box.height, innerHeight / 2) - 1
    )
      return `out of sight (${Math.round(box.top)}..${Math.round(box.bottom)} of ${innerHeight})`;
    for (const fx of [0.1, 0.5, 0.9])
      for (const fy of [0.1, 0.5, 0.9]) {
        const hit = document.elementFromPoint(
          left + fx * (right - left),
          top + fy * (bottom - top),
        );
        if (hit !== element && !element.contains(hit))
          return `under ${hit?.tagName.toLowerCase()}.${hit?.className}`;
      }
    return null;
  };
  const line = document.querySelector("#step-code .line.current").getBoundingClientRect();
  const pane = document.getElementById("step-code").getBoundingClientRect();
  return {
    inside: document.getElementById("stepper").contains(element),
    name:
      element.getAttribute("aria-label") || element.textContent.trim().slice(0, 30) || element.id,
    hidden: shown(),
    line:
      line.height > 0 &&
      line.top >= Math.max(pane.top, 0) - 1 &&
      line.bottom <= Math.min(pane.bottom, innerHeight) + 1,
    y: scrollY,
  };
}

// A wide screen, a tablet, a phone, and 400% zoom of a 1280×1024 screen.
// Where the stepper fits the screen, a Tab between its step buttons leaves
// the page where it is, with the step's line in sight.
for (const { width, height, fits } of [
  { width: 1280, height: 800, fits: true },
  { width: 900, height: 800, fits: true },
  { width: 390, height: 844, fits: true },
  { width: 320, height: 256, fits: false },
]) {
  test(`stepping at ${width}×${height}, each control that Tab and Shift+Tab reach shows, in sight and uncovered`, () =>
    opened("times_table.html", { width, height }, async (page) => {
      await settled(page);
      await page.locator("button.step-session").first().click();
      await page.waitForFunction(() => globalThis.site?.stepper?.trace, null, { timeout: 30000 });
      assert.equal((await page.evaluate(stepFocus)).name, "Next step");
      await press(page, ...Array(6).fill("ArrowRight")); // the loop's first pass
      const problems = [];
      const walked = [];
      let last = await page.evaluate(stepFocus);
      const look = async (key) => {
        await page.keyboard.press(key);
        const now = await page.evaluate(stepFocus);
        if (!now.inside) return false;
        walked.push(now.name);
        if (now.hidden) problems.push(`${key} to ${now.name}: ${now.hidden}`);
        // From one step button to the next, the page stays put, and the step's line in sight.
        const buttons = [last, now].every((stop) =>
          /^(First|Previous|Next|Last) step$/.test(stop?.name),
        );
        if (fits && buttons && (now.y !== last.y || (last.line && !now.line)))
          problems.push(
            `${key} to ${now.name}: the page scrolled ${now.y - last.y} px, the line ${now.line ? "in" : "out of"} sight`,
          );
        last = now;
        return true;
      };
      // From Next back to the stepper's first control, then on to its last.
      for (let i = 0; i < 30 && (await look("Shift+Tab")); i++);
      await page.keyboard.press("Tab");
      last = null;
      for (let i = 0; i < 30 && (await look("Tab")); i++);
      await snap(page, `step-focus-${width}x${height}`);
      for (const name of ["Back to the terminal", "Copy the code", "First step", "Step"])
        assert.ok(walked.includes(name), `${name} is not reached: ${walked}`);
      assert.deepEqual(problems, []);
    }));
}

// The stepper's keys from its controls, and the short ways to Next and to
// Edit: each case the control focused, the keys pressed, and what they
// come to (the step shown, the control then focused, the tab chosen).
// The tabs keep ← and → for themselves; N reaches Next from anywhere in
// the stepper; Skip to Edit, after Step through, reaches Edit in three.
const keyPaths = [
  { from: "#predict-on", keys: ["ArrowRight", "ArrowRight"], step: 2 },
  { from: "#predict-on", keys: ["End", "Home"], step: 0 },
  { from: "#step-leave", keys: ["End", "ArrowLeft"], step: "last-1" },
  { from: "#step-tab-code", keys: ["ArrowRight"], step: 0, focus: "step-tab-chart" },
  { from: "#predict-on", keys: ["n"], step: 0, focus: "step-next" },
  { from: "#step-first", keys: ["n", "Enter"], step: 1, focus: "step-next" },
  { from: "#step-start", keys: ["Tab", "Enter"], stepping: false, focus: "edit-open" },
];
test("the stepper's keys work from its controls, and three keys at most reach Next and Edit", () =>
  opened("times_table.html", { width: 900, height: 800 }, async (page) => {
    await settled(page);
    await answer(page, "3");
    await settled(page);
    await page.click("#step-start");
    await page.evaluate(() => globalThis.site.stepper.shown());
    const count = Number(await page.getAttribute("#step-slider", "max")) + 1;
    const problems = [];
    for (const { from, keys, step, focus, stepping = true } of keyPaths) {
      const what = `${keys.join(", ")} from ${from}`;
      if (!stepping && (await page.isVisible("#stepper"))) await page.click("#step-leave");
      if (stepping) {
        if (!(await page.isVisible("#stepper"))) await page.click("#step-start");
        await page.evaluate(() => globalThis.site.stepper.shown());
        await page.evaluate(() => document.getElementById("step-first").click());
        await page.evaluate(() => document.getElementById("step-tab-code").click());
      }
      await page.focus(from);
      await press(page, ...keys);
      if (stepping) {
        const shown = await page.evaluate(() => globalThis.site.stepper.step);
        const want = step === "last-1" ? count - 2 : step;
        if (shown !== want) problems.push(`${what}: step ${shown}, not ${want}`);
      }
      const focused = await page.evaluate(() => document.activeElement.id);
      if (focus && focused !== focus)
        problems.push(`${what}: the focus on #${focused}, not #${focus}`);
    }
    assert.deepEqual(problems, []);
    assert.match(page.url(), /times_table\.html$/, "the address kept");
  }));

test("the keys' hints show where there is a keyboard's pointer, and not on a touch screen alone", async () => {
  for (const [what, options, shown] of [
    ["a mouse", {}, true],
    ["a touch screen alone", { hasTouch: true, isMobile: true }, false],
  ]) {
    const context = await browser.newContext({ viewport: { width: 390, height: 844 }, ...options });
    try {
      const page = await context.newPage();
      await page.goto(pathToFileURL(path.join(siteDir, "times_table.html")).href);
      await settled(page);
      assert.equal(await page.isVisible("#terminal-keys"), shown, `${what}: the terminal's keys`);
      await page.click("#step-start");
      await page.evaluate(() => globalThis.site.stepper.shown());
      assert.equal(await page.isVisible("#step-keys"), shown, `${what}: the stepper's keys`);
    } finally {
      await context.close();
    }
  }
});
