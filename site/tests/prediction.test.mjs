// Predict the output (page/guide/prediction.js), in the browser, from the
// keyboard: a guide's session's output is hidden while the learner
// predicts, the session runs in the terminal, and the comparison shows line
// by line, in words, with a live region that says how many lines matched;
// a right prediction, a wrong one (a line and the last line end), and one
// made while the terminal runs another build (as an edit runs), whose
// output is the one compared. axe finds nothing in the form and the result.
import assert from "node:assert/strict";
import { mkdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { addAxe, launchBrowser, withSitePage } from "./browser.mjs";
import { screenshotDir, wasmDir } from "./programs.mjs";
import { settled } from "./term.mjs";

mkdirSync(screenshotDir, { recursive: true });
const tags = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "wcag22aa"];

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser?.close());

const session = (n) => `figure.session >> nth=${n - 1}`;

// The next "output-predicted" event's detail, once it comes.
const nextResult = (page) =>
  page.evaluate(
    () =>
      new Promise((resolve) =>
        globalThis.site.prediction.addEventListener(
          "output-predicted",
          ({ detail }) => resolve(detail),
          {
            once: true,
          },
        ),
      ),
  );

// Opens session n's form from the keyboard (Tab from its Step through
// button), types the prediction into its text area, and checks it with the
// keyboard (Tab, then Enter on Run and compare; or Ctrl-Enter in the text
// area). Returns the event's detail and what the result shows.
async function predict(page, n, text, { ctrlEnter = false } = {}) {
  const figure = page.locator(session(n));
  await figure.locator("button.step-session").focus();
  await page.keyboard.press("Tab");
  assert.equal(
    await page.evaluate(() => document.activeElement.className),
    "prediction-session",
    "Tab from Type and step through reaches Predict the output",
  );
  await page.keyboard.press("Enter");
  assert.equal(
    await figure.locator("button.prediction-session").getAttribute("aria-expanded"),
    "true",
  );
  assert.equal(
    await page.evaluate(() => document.activeElement.tagName),
    "TEXTAREA",
    "the text area has the focus",
  );
  const hidden = {
    output: await figure.locator(".session-out").first().isVisible(),
    input: await figure.locator(".session-in").first().isVisible(),
  };
  await page.keyboard.type(text);
  const result = nextResult(page);
  if (ctrlEnter) await page.keyboard.press("Control+Enter");
  else {
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement.className), "prediction-check");
    await page.keyboard.press("Enter");
  }
  const detail = await result;
  const rows = await figure
    .locator(".prediction-row")
    .evaluateAll((items) =>
      items.map((item) => [item.className.replace("prediction-row ", ""), item.textContent]),
    );
  return {
    detail,
    hidden,
    rows,
    said: await figure.locator(".prediction-said").textContent(),
    summary: await figure.locator(".prediction-summary").textContent(),
    outputShown: await figure.locator(".session-out").first().isVisible(),
  };
}

test("a session's output predicted right, wrong, and while the terminal runs another build, from the keyboard", async () => {
  await withSitePage(
    browser,
    "compare_two.html",
    { width: 1280, height: 900 },
    async (page, opened) => {
      await settled(page);

      // Right: the output alone, not the typed lines, each with its line end.
      const right = await predict(page, 1, "Enter two numbers\na is greater than b\n");
      assert.deepEqual(right.hidden, { output: false, input: true }, "while predicting");
      assert.deepEqual(right.detail, {
        session: 1,
        matched: 2,
        lines: 2,
        allMatch: true,
        summary: "All 2 lines match.",
      });
      assert.equal(right.said, "Right. All 2 lines match.");
      assert.deepEqual(right.rows, [
        ["same", "✓Line 1 matches: Enter two numbers"],
        ["same", "✓Line 2 matches: a is greater than b"],
      ]);
      assert.equal(right.outputShown, true, "the session's output shows with the result");
      assert.equal(await page.evaluate(() => globalThis.site.terminal.state), "exited");
      assert.match(
        await page.evaluate(() => globalThis.site.terminal.shown),
        /\n20 10\r\na is greater/,
      );

      // Wrong: a line, and the last line end left out (Ctrl-Enter checks).
      const wrong = await predict(page, 2, "Enter two numbers\na is greater than b", {
        ctrlEnter: true,
      });
      assert.deepEqual(
        [wrong.detail.matched, wrong.detail.lines, wrong.detail.allMatch],
        [1, 2, false],
      );
      assert.equal(
        wrong.said,
        "1 of 2 lines match: 1 line differs. The program ends its last line with a line end; your prediction does not (press Enter after it).",
      );
      assert.deepEqual(wrong.rows, [
        ["same", "✓Line 1 matches: Enter two numbers"],
        [
          "differs",
          "✗Line 2 differs.The program wrote: b is greater than aYou predicted: a is greater than b",
        ],
      ]);
      await page.locator(session(2)).scrollIntoViewIfNeeded();
      await page
        .locator(session(2))
        .screenshot({ path: path.join(screenshotDir, "prediction-difference.png") });

      await addAxe(page);
      const found = await page.evaluate(async (values) => {
        const result = await globalThis.axe.run(document.querySelector(".run-sessions"), {
          runOnly: { type: "tag", values },
        });
        return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(", ")}`);
      }, tags);
      opened.ranAxe = true;
      assert.deepEqual(found, [], "axe, in the sessions with their results");

      // The terminal runs another build (as it runs an edit): its output is
      // the one compared. greeting_select asks for a number, so the session's
      // typing stops at its first line, and the program still waits.
      const other = [...readFileSync(path.join(wasmDir, "greeting_select.wasm"))];
      await page.evaluate((bytes) => {
        globalThis.site.terminal.useModule(new Uint8Array(bytes), { edited: true });
      }, other);
      await settled(page);
      const edited = await predict(page, 3, "Enter a number\n");
      assert.deepEqual(
        [edited.detail.matched, edited.detail.lines, edited.detail.allMatch],
        [1, 1, true],
      );
      const notes = await page
        .locator(session(3))
        .locator(".prediction-result > .prediction-note")
        .allTextContents();
      assert.deepEqual(notes, [
        "The program still waits for input: this is what it wrote so far.",
        "The terminal ran your edit, so this is your edit's output.",
      ]);
    },
  );
});
