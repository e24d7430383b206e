// The stepper's chart pane, in Chromium: the chart fitted to the pane when
// stepping begins, wide and on a phone, whole and in sight; and zoomed in,
// from the keyboard, with the step's lit box kept in sight at each step of
// a walk through the run.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { launchBrowser, withSitePage } from "./browser.mjs";
import { programs, screenshotDir, siteDir } from "./programs.mjs";

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser?.close());

// Types in the guide's first session and steps through it.
async function stepSession(page) {
  await page.locator("button.step-session").first().click();
  await page.waitForFunction(() => globalThis.site.stepper.step === 0, null, { timeout: 30000 });
}

// How far the chart, or the lit box, stands out of the pane's sight (below
// the zoom bar), in pixels: 0 when it is all in sight.
const outOfSight = (page, selector) =>
  page.evaluate((selector) => {
    const pane = document.getElementById("step-chart");
    const bar = document.getElementById("step-zoom").getBoundingClientRect();
    const box = pane.getBoundingClientRect();
    const sight = {
      top: bar.bottom,
      left: box.left + pane.clientLeft,
      right: box.left + pane.clientLeft + pane.clientWidth,
      bottom: box.top + pane.clientTop + pane.clientHeight,
    };
    const element = document.querySelector(selector);
    if (!element) return null;
    const at = element.getBoundingClientRect();
    return Math.max(
      0,
      sight.top - at.top,
      sight.left - at.left,
      at.right - sight.right,
      at.bottom - sight.bottom,
    );
  }, selector);

test("the page's own script holds no Mermaid: it comes in assets/flowchart.js, on need", () => {
  const script = readFileSync(path.join(siteDir, "assets/page.js"), "utf8");
  assert.doesNotMatch(script, /mermaid/i);
  assert.match(readFileSync(path.join(siteDir, "assets/flowchart.js"), "utf8"), /flowchart-v2/);
});

for (const [width, height] of [
  [1280, 800],
  [390, 844],
]) {
  test(`at ${width}×${height}, each program's chart opens where its words can be read, its lit box in sight, and Fit fits it to the pane, whole`, async () => {
    const problems = [];
    for (const program of programs) {
      await withSitePage(browser, `${program}.html`, { width, height }, async (page, opened) => {
        await stepSession(page);
        if (width < 600) await page.click("#step-tab-chart");
        // The guide's chart is drawn at build time: Mermaid, which draws an
        // edit's chart, is neither in the page's first load nor loaded here.
        if (opened.requests.some((url) => url.endsWith("/assets/flowchart.js")))
          problems.push(`${program}: Mermaid was loaded`);
        // Fitted where that leaves its words big enough, at 75% otherwise.
        const { scale, shown } = await page.$eval("#step-chart", (pane) => ({
          scale: parseFloat(pane.style.getPropertyValue("--chart-scale")),
          shown: pane.querySelector("#step-zoom-level").textContent,
        }));
        if (!(shown === "Fitted" || (scale >= 0.749 && shown === "75%")))
          problems.push(`${program}: the chart opens at ${scale} (${shown})`);
        const lit = await outOfSight(page, "#step-chart g.node.current");
        if (lit !== null && lit > 1)
          problems.push(`${program}: the lit box is ${lit} px out of sight`);
        if (program === "loop_break")
          await page.screenshot({
            path: path.join(screenshotDir, `chart-opened-${program}-${width}.png`),
          });
        await page.click("#step-zoom-fit");
        const out = await outOfSight(page, "#step-chart .chart-box svg");
        if (out === null || out > 1)
          problems.push(`${program}: the chart is ${out} px out of sight`);
        const scrolls = await page.$eval(
          "#step-chart",
          (pane) =>
            pane.scrollHeight > pane.clientHeight + 1 || pane.scrollWidth > pane.clientWidth + 1,
        );
        if (scrolls) problems.push(`${program}: the fitted chart's pane scrolls`);
        if (program === "salary_tax")
          await page.screenshot({
            path: path.join(screenshotDir, `chart-fitted-${program}-${width}.png`),
          });
      });
    }
    assert.deepEqual(problems, []);
  });
}

test("zoomed in from the keyboard, the lit box stays in sight at every step of a walk, and Fit fits again", async () => {
  for (const [program, width, height] of [
    ["post_eligibility", 1280, 800],
    ["salary_tax", 1280, 800],
    ["loop_break", 390, 844],
  ]) {
    await withSitePage(browser, `${program}.html`, { width, height }, async (page) => {
      await stepSession(page);
      if (width < 600) await page.click("#step-tab-chart");
      const zoomIn = page.getByRole("button", { name: "Zoom in", exact: true });
      const fit = page.getByRole("button", { name: "Fit", exact: true });
      // These charts, fitted, would be too small to read: they open at 75%.
      assert.equal(await fit.getAttribute("aria-pressed"), "false");
      assert.equal(await page.textContent("#step-zoom-level"), "75%");
      await fit.focus();
      await page.keyboard.press("Enter");
      assert.equal(await fit.getAttribute("aria-pressed"), "true");
      assert.equal(
        await page
          .getByRole("button", { name: "Zoom out", exact: true })
          .getAttribute("aria-disabled"),
        "true",
      );
      await zoomIn.focus();
      await page.keyboard.press("Enter");
      await page.keyboard.press("Enter");
      assert.equal(await fit.getAttribute("aria-pressed"), "false");
      assert.match(await page.textContent("#step-zoom-level"), /^\d+%$/);
      const count = await page.evaluate(() => globalThis.site.stepper.trace.steps.length);
      const wrong = [];
      for (let k = 0; k < count; k++) {
        await page.evaluate((k) => globalThis.site.stepper.go(k), k);
        const out = await outOfSight(page, "#step-chart g.node.current");
        if (out !== null && out > 1) wrong.push(`step ${k}: the lit box is ${out} px out of sight`);
      }
      assert.deepEqual(wrong, [], program);
      await page.screenshot({
        path: path.join(screenshotDir, `chart-zoomed-${program}-${width}.png`),
      });
      await fit.focus();
      await page.keyboard.press("Space");
      assert.equal(await fit.getAttribute("aria-pressed"), "true");
      assert.equal(await outOfSight(page, "#step-chart .chart-box svg"), 0);
    });
  }
});
