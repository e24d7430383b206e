// Stepping into functions, side by side in one run: Next from the click to
// its work done (with the layout it causes) and to the next frame painted, on the shipped times_table (main alone) and on
// edits that call functions of their own (a recursion, arrays and pointers
// shown), each opened from a #run= link (its traced build made by the
// page's compiler); and a run that calls a function in a loop past the
// 10,000-step cap, traced to the cap with its frames. It is a benchmark,
// not a test: it asserts nothing.
//
//   node bench/step-calls.mjs [CLICKS]   (from the project's top folder, after the site's build)
import { encodeLink } from "../site/page/core/link.js";
import { launchBrowser, openSitePage } from "../site/tests/browser.mjs";

const clicks = Number(process.argv[2] ?? 40);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const worst = (values) => Math.max(...values);

const recursion = `#include <iostream>

int fact(int n)
{
    if (n <= 1)
        return 1;
    return n * fact(n - 1);
}

int main()
{
    int a[4] = {5, 3, 8, 1};
    int *biggest = &a[0];
    for (int i = 1; i < 4; i++)
        if (a[i] > *biggest)
            biggest = &a[i];
    for (int k = 0; k < 4; k++)
        a[k] = fact(a[k]);
    std::cout << a[0] << " " << *biggest << std::endl;
    return 0;
}
`;
const capped = `#include <iostream>

int twice(int x)
{
    int y = 2 * x;
    return y;
}

int main()
{
    long total = 0;
    for (int i = 0; i < 100000; i++)
        total += twice(i);
    std::cout << total << std::endl;
    return 0;
}
`;

const browser = await launchBrowser();
// Next, clicked again and again from the first step: each click to the next frame.
async function nexts(page) {
  return page.evaluate(async (clicks) => {
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
    const next = document.getElementById("step-next");
    const times = [];
    for (let i = 0; i < clicks && next.getAttribute("aria-disabled") !== "true"; i++) {
      await frame();
      const start = performance.now();
      next.click();
      document.body.getBoundingClientRect(); // the layout it causes
      const handled = performance.now() - start;
      await frame();
      times.push({ handled, frame: performance.now() - start });
    }
    return times;
  }, clicks);
}
const rows = [];
{
  const opened = await openSitePage(browser, "times_table.html");
  const { page } = opened;
  await page.waitForFunction(() => globalThis.site?.terminal);
  await page.evaluate(() => globalThis.site.terminal.settled());
  await page.keyboard.type("7");
  await page.keyboard.press("Enter");
  await page.evaluate(() => globalThis.site.terminal.settled());
  await page.click("#step-start");
  await page.evaluate(() => globalThis.site.stepper.shown());
  rows.push(["times_table (main alone)", await nexts(page)]);
  await opened.close();
}
for (const [what, code] of [
  ["a recursion, an array, a pointer", recursion],
  ["a function called 100,000 times", capped],
]) {
  const hash = await encodeLink({ code, input: [], step: 0 });
  const opened = await openSitePage(browser, `times_table.html${hash}`);
  const { page } = opened;
  await page.waitForFunction(() => globalThis.site?.stepper?.step === 0, null, { timeout: 180000 });
  const count = await page.evaluate(() => globalThis.site.stepper.trace.steps.length);
  const deepest = await page.evaluate(() =>
    Math.max(...globalThis.site.stepper.trace.steps.map((step) => step.depth ?? 1)),
  );
  rows.push([`${what} (${count} steps, ${deepest} frames at most)`, await nexts(page)]);
  await opened.close();
}
await browser.close();

console.log(
  `Next: from the click to its work and layout done, and to the next frame painted (headless Chromium paints at 60 Hz, a frame each 16.7 ms); ${clicks} clicks from the first step`,
);
console.log(
  "run                                                       handled: median  worst   frame: median  worst",
);
for (const [what, times] of rows) {
  const handled = times.map((t) => t.handled);
  const frames = times.map((t) => t.frame);
  console.log(
    `${what.padEnd(62)}  ${median(handled).toFixed(1).padStart(5)} ms ${worst(handled).toFixed(1).padStart(5)} ms   ${median(frames).toFixed(1).padStart(5)} ms ${worst(frames).toFixed(1).padStart(5)} ms`,
  );
}
