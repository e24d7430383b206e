// Predict, then check, in the page, from the keyboard alone: the switch
// turned on, a run's questions answered right, wrong and skipped (a value
// and an output typed, a decision's way chosen), the score, the best score
// kept in the browser over a reload and cleared, moving back showing steps
// without asking, and axe with a question open, in the light and dark
// themes. From file:// and over http, and with the browser's storage
// blocked (the best then lasts as long as the page).
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { addAxe, browserAndServer, withSitePage } from "./browser.mjs";
import { screenshotDir } from "./programs.mjs";
import { settled } from "./term.mjs";

const held = browserAndServer();

const focused = (page) => page.evaluate(() => document.activeElement?.id ?? "");
// Presses key until the focus is on the element of id, at most 40 times.
async function tabTo(page, id, key = "Tab") {
  for (let i = 0; i < 40 && (await focused(page)) !== id; i++) await page.keyboard.press(key);
  assert.equal(await focused(page), id, `${key} reaches #${id}`);
}
const text = (page, id) => page.evaluate((id) => document.getElementById(id).textContent, id);
const asking = (page) => page.isVisible("#predict-form");
const prompt = (page) => text(page, "predict-prompt");
const stepNow = (page) => page.evaluate(() => globalThis.site.stepper.step);

// The terminal has the focus on load: compare_two's input typed there, and
// Step through reached by Tab and pressed.
async function stepThrough(page, input) {
  await settled(page);
  if (input !== null) {
    await page.keyboard.type(input);
    await page.keyboard.press("Enter");
    await settled(page);
  }
  await tabTo(page, "step-start");
  await page.keyboard.press("Enter");
  await page.evaluate(() => globalThis.site.stepper.shown());
  assert.equal(await focused(page), "step-next", "the focus is on Next");
}

// Turns predict mode on from Next, by the keyboard, and goes back to Next.
async function predictOn(page) {
  await tabTo(page, "predict-on", "Shift+Tab");
  await page.keyboard.press("Space");
  assert.equal(await page.isChecked("#predict-on"), true);
  await tabTo(page, "step-next");
}

const best = (page) =>
  page.evaluate(() => {
    const key = "control-flow-examples:predict-best:compare_two";
    return localStorage.getItem(key);
  });

test("a run's questions answered right, wrong and skipped from the keyboard, scored, the best kept and cleared", () =>
  withSitePage(held.browser, "compare_two.html", { axe: true }, async (page) => {
    await stepThrough(page, "5 7");
    assert.equal(await page.isVisible("#predict-score"), false, "no score before the switch");
    await predictOn(page);
    assert.equal(await text(page, "predict-score"), "This run: no questions answered yet.");

    // Step 2: the two locals set to 0 (a value typed, then one wrong, then right).
    await page.keyboard.press("Enter");
    assert.ok(await asking(page), "Next asks first");
    assert.equal(await stepNow(page), 0, "the step is not shown while it is asked");
    assert.equal(await focused(page), "predict-answer");
    assert.equal(await prompt(page), "a changes. What is its new value?");
    await addAxe(page);
    for (const theme of ["light", "dark"]) {
      await page.evaluate((theme) => {
        document.documentElement.dataset.theme = theme;
      }, theme);
      const { violations } = await page.evaluate(() =>
        globalThis.axe.run(document, { runOnly: ["wcag2a", "wcag2aa", "wcag21aa", "wcag22aa"] }),
      );
      assert.deepEqual(
        violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(", ")}`),
        [],
        `axe, ${theme}, a value asked`,
      );
    }
    await page.evaluate(() => delete document.documentElement.dataset.theme);
    await page.keyboard.type("0");
    await page.keyboard.press("Enter");
    assert.equal(await prompt(page), "b changes. What is its new value?");
    assert.equal(await text(page, "predict-feedback"), "Right: a is now 0.");
    assert.equal(await focused(page), "predict-answer");
    await page.keyboard.press("Enter"); // nothing typed: not counted
    assert.equal(await text(page, "predict-feedback"), "Type your answer, or Skip.");
    await page.keyboard.type("1");
    await page.keyboard.press("Enter");
    assert.equal(await text(page, "predict-feedback"), "Not right: try again, or Skip.");
    assert.equal(await text(page, "step-said"), "Not right: try again, or Skip.");
    assert.equal(await stepNow(page), 0);
    await page.keyboard.type("0"); // over the wrong answer, selected
    await page.keyboard.press("Enter");
    assert.equal(await asking(page), false);
    assert.equal(await stepNow(page), 1, "answered, the step is shown");
    assert.equal(await focused(page), "step-next");
    assert.equal(await page.isVisible("#predict-feedback"), false);
    assert.match(
      await text(page, "step-text"),
      /^Right: a is now 0\. Right: b is now 0\. Step 2 of 7/,
    );
    assert.match(
      await text(page, "step-said"),
      /^Right: a is now 0\. Right: b is now 0\. Step 2 of 7/,
    );
    assert.equal(await text(page, "predict-score"), "This run: 1 of 2 right at the first try.");

    // Step 3: the prompt written out, skipped.
    await page.keyboard.press("Enter");
    assert.equal(
      await prompt(page),
      "The program writes to the terminal. What does the terminal show?",
    );
    await tabTo(page, "predict-skip");
    await page.keyboard.press("Enter");
    assert.equal(await stepNow(page), 2);
    assert.match(
      await text(page, "step-text"),
      /^Skipped: the answer is that the terminal shows "Enter two numbers"\. Step 3 of 7/,
    );

    // Step 4: the two numbers read, typed right.
    await page.keyboard.press("Enter");
    for (const value of ["5", "7"]) {
      await page.keyboard.type(value);
      await page.keyboard.press("Enter");
    }
    assert.equal(await stepNow(page), 3);

    // Step 5: the decision, with its condition and values; its second way
    // chosen by Tab and Enter.
    await page.keyboard.press("ArrowRight"); // → goes forward as Next does
    assert.equal(await prompt(page), "Line 12: a > b, where a = 5, b = 7. Which way does it go?");
    const ways = await page.$$eval("#predict-ways button", (all) => all.map((b) => b.textContent));
    assert.deepEqual(ways, [
      'a > b is true, so next: write "a is greater than b"',
      'a > b is false, so next: write "b is greater than a"',
    ]);
    assert.equal(await page.evaluate(() => document.activeElement.textContent), ways[0]);
    const { violations } = await page.evaluate(() =>
      globalThis.axe.run(document, { runOnly: ["wcag2a", "wcag2aa", "wcag21aa", "wcag22aa"] }),
    );
    assert.deepEqual(
      violations.map((v) => v.id),
      [],
      "axe, a decision asked",
    );
    await page.keyboard.press("Tab");
    await page.keyboard.press("Enter");
    assert.equal(await stepNow(page), 4);
    assert.match(
      await text(page, "step-text"),
      /^Right: a > b is false\. Step 5 of 7, line 15: a = 5, b = 7\. a > b is false, so next: write "b is greater than a"\.$/,
    );

    // Step 6: the answer written out, typed; the end step asks nothing.
    await page.keyboard.press("Enter");
    await page.keyboard.type("b is greater than a");
    await page.keyboard.press("Enter");
    assert.equal(await stepNow(page), 5);
    await page.keyboard.press("Enter");
    assert.equal(await asking(page), false, "the end step asks nothing");
    assert.equal(await stepNow(page), 6);
    const score = "5 of 7 right at the first try";
    assert.equal(await text(page, "predict-score"), `This run: ${score}.`);
    assert.equal(await text(page, "predict-best-text"), `Your best here: ${score}.`);
    assert.deepEqual(JSON.parse(await best(page)), { right: 5, asked: 7 });

    // Back, and forward again over steps already asked: nothing is asked.
    await page.keyboard.press("Home");
    assert.equal(await stepNow(page), 0);
    await page.keyboard.press("ArrowRight");
    assert.equal(await asking(page), false, "a step asked once is not asked again");
    assert.equal(await stepNow(page), 1);

    // The best is there after a reload; a new run starts its score again.
    await page.reload();
    await stepThrough(page, "5 7");
    assert.equal(await text(page, "predict-best-text"), `Your best here: ${score}.`);
    await predictOn(page);
    assert.equal(await text(page, "predict-score"), "This run: no questions answered yet.");
    await page.keyboard.press("Enter");
    assert.ok(await asking(page));
    // Last, reached by Tab, jumps: the question is closed, and nothing asked.
    await tabTo(page, "step-last");
    await page.keyboard.press("Enter");
    assert.equal(await asking(page), false);
    assert.equal(await stepNow(page), 6);
    // Back to the first step: Next asks the question closed unanswered again.
    await page.keyboard.press("Home");
    await page.keyboard.press("ArrowRight");
    assert.equal(await prompt(page), "a changes. What is its new value?");
    await tabTo(page, "step-last");
    await page.keyboard.press("Enter");
    assert.equal(await asking(page), false);

    // Cleared, from the keyboard.
    await tabTo(page, "predict-clear", "Shift+Tab");
    await page.keyboard.press("Enter");
    assert.equal(await page.isVisible("#predict-best"), false);
    assert.equal(await best(page), null);
    assert.equal(await focused(page), "predict-on");
    assert.equal(await text(page, "step-said"), "Your best score here is cleared.");
  }));

test("over http, with storage blocked: questions still asked and scored, the best kept in the page", () =>
  withSitePage(
    held.browser,
    "compare_two.html",
    {
      base: held.server.base,
      init: () => {
        Object.defineProperty(globalThis, "localStorage", {
          get() {
            throw new DOMException("blocked", "SecurityError");
          },
        });
      },
    },
    async (page) => {
      await stepThrough(page, "5 5");
      await predictOn(page);
      // Skip every question to the end.
      for (let i = 0; i < 20 && (await stepNow(page)) < 6; i++) {
        await page.keyboard.press("Enter");
        while (await asking(page)) await page.click("#predict-skip");
        await page.focus("#step-next");
      }
      assert.equal(await stepNow(page), 6);
      assert.equal(await text(page, "predict-score"), "This run: 0 of 7 right at the first try.");
      assert.equal(
        await text(page, "predict-best-text"),
        "Your best here: 0 of 7 right at the first try.",
      );
    },
  ));

// Where the question sits, at a size and in a scheme: the focused control
// in sight and uncovered, the form within the screen, and the code pane
// (a tab's pane where it is one) still showing the line about to run.
function fits() {
  const element = document.activeElement;
  const box = element.getBoundingClientRect();
  const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
  const form = document.getElementById("predict-form").getBoundingClientRect();
  const pane = document.getElementById("step-code").getBoundingClientRect();
  const line = document.querySelector("#step-code .line.current").getBoundingClientRect();
  return {
    line: line.height > 0 && line.top >= pane.top - 1 && line.bottom <= pane.bottom + 1,
    focus: element.id || element.className,
    covered: hit !== element && !element.contains(hit),
    inside: form.top >= 0 && form.bottom <= innerHeight,
    pane: Math.round(pane.height),
  };
}

for (const { width, height } of [
  { width: 1280, height: 800 },
  { width: 390, height: 844 },
]) {
  for (const scheme of ["light", "dark", "forced"]) {
    test(`at ${width}×${height}, ${scheme}: a typed question, a decision and a shown step fit the stepper`, async () => {
      const context = await held.browser.newContext({
        viewport: { width, height },
        colorScheme: scheme === "dark" ? "dark" : "light",
        forcedColors: scheme === "forced" ? "active" : "none",
      });
      try {
        const page = await context.newPage();
        await page.goto(new URL("times_table.html", held.server.base).href);
        await stepThrough(page, "3");
        await predictOn(page);
        const snap = async (name) => {
          mkdirSync(screenshotDir, { recursive: true });
          await page.screenshot({
            path: path.join(screenshotDir, `predict-${width}-${scheme}-${name}.png`),
          });
        };
        const check = async (what) => {
          const at = await page.evaluate(fits);
          assert.equal(at.covered, false, `${what}: ${at.focus} is covered`);
          assert.equal(at.inside, true, `${what}: the question is within the screen`);
          assert.ok(at.pane >= 40, `${what}: the code pane is ${at.pane} px tall`);
          assert.ok(at.line, `${what}: the line about to run is in sight in the code pane`);
        };
        await page.evaluate(() => globalThis.site.stepper.go(3));
        await page.focus("#step-next");
        await page.keyboard.press("Enter"); // step 5 writes the heading out
        await page.keyboard.type("The multiplication table");
        await check("a typed question");
        await snap("typed");
        await page.keyboard.press("Enter");
        await snap("wrong");
        await page.keyboard.press("Control+A");
        await page.keyboard.type("The multiplication table is as follows:");
        await page.keyboard.press("Enter");
        await page.keyboard.press("Enter"); // step 6: i = 1, then the loop's test
        await page.keyboard.type("1");
        await page.keyboard.press("Enter");
        assert.match(await prompt(page), /^Line 12: i <= 10, where i = 1\./);
        await check("a decision");
        await snap("decision");
        await page.keyboard.press("Enter");
        assert.equal(await text(page, "predict-score-text"), "2 of 3 right at the first try.");
        await snap("shown");
      } finally {
        await context.close();
      }
    });
  }
}
