// Stepping through a run in the page: what each step shows (the line about
// to run and every part of a line just run, the chart's box and edge, the
// variables, the terminal and what waits in the output buffer under it,
// and the step's words) is what stepView (assets/trace.js) says it shows,
// at 1280 px and on a phone; it works from the keyboard alone; any run
// can be stepped through, one that waits for input too; and a run that goes
// on without end shows its first 10,000 steps (how fast a step is shown is
// measured by bench/site.mjs, not here). Whether the
// steps themselves are right is held against gdb in trace.test.mjs.
import assert from "node:assert/strict";
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { edgePrefix, nodeElementPattern } from "../page/core/chart-ids.js";
import { launchBrowser, openSitePage } from "./browser.mjs";
import { plantDir, programs, root, screenshotDir, siteDir } from "./programs.mjs";
import { answer, settled } from "./term.mjs";

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser?.close());

// Waits until the stepper shows a step (the stepper's "step-shown").
const stepping = async (page) => {
  await page.waitForFunction(() => globalThis.site?.stepper);
  await page.evaluate(() => globalThis.site.stepper.shown());
  assert.equal(await page.isVisible("#stepper"), true, "the stepper is shown");
};

// What the page shows at its step, read from the stepper's DOM.
function shownStep() {
  const stepper = document.getElementById("stepper");
  const line = (kind) =>
    [...stepper.querySelectorAll(`.step-code .line.${kind}`)].map((e) => Number(e.dataset.line));
  const marks = (kind) =>
    [...stepper.querySelectorAll(`.step-code mark.${kind}`)].map((e) => e.textContent).join("");
  return {
    text: document.getElementById("step-text").textContent,
    said: document.getElementById("step-said").textContent,
    current: line("current"),
    ran: line("ran"),
    currentColumns: marks("current"),
    ranColumns: marks("ran"),
    lit: [...stepper.querySelectorAll(".step-chart .current")].map((e) => e.id),
    taken: [...stepper.querySelectorAll(".step-chart .taken")].map((e) => e.id),
    locals: [...document.querySelectorAll("#step-locals tr")].map((row) => ({
      name: row.cells[0].textContent,
      value: row.querySelector(".value").textContent,
      // said in words, not by colour alone
      changed: getComputedStyle(row.querySelector(".changed-tag")).display !== "none",
    })),
    screen: document.getElementById("step-screen").textContent,
    pending: document.getElementById("step-pending").hidden
      ? ""
      : document.getElementById("step-pending-text").textContent,
    slider: Number(document.getElementById("step-slider").value),
  };
}

// stepView's own view of step k, in the page.
const view = (page, k) => page.evaluate((k) => globalThis.site.stepper.view(k), k);

// Checks that the page shows step k as stepView has it; lines is main.cpp's.
async function assertShows(page, k, lines, where) {
  const [shown, expected, chart] = await Promise.all([
    page.evaluate(shownStep),
    view(page, k),
    page.evaluate(() => [...document.querySelectorAll("#step-chart [id]")].map((e) => e.id)),
  ]);
  const at = `${where}, step ${k + 1}`;
  const columns = (place) =>
    place && place.from != null ? lines[place.line - 1].slice(place.from - 1, place.to) : "";
  assert.equal(shown.text, expected.text, `${at}: the step's words`);
  assert.equal(shown.said, expected.said, `${at}: what a screen reader hears`);
  // At a run's end step, after main has returned, no line is about to run.
  assert.deepEqual(
    shown.current,
    expected.place ? [expected.place.line] : [],
    `${at}: the line about to run`,
  );
  assert.deepEqual(
    shown.ran,
    [...new Set(expected.ran.map((part) => part.line))],
    `${at}: the lines just run`,
  );
  assert.equal(shown.currentColumns, columns(expected.place), `${at}: the columns about to run`);
  assert.equal(
    shown.ranColumns,
    expected.ran.map(columns).join(""),
    `${at}: every part of the line just run`,
  );
  if (expected.target) {
    const target = expected.target.includes("->")
      ? chart.filter((id) => id.startsWith(edgePrefix(...expected.target.split("->")))).slice(0, 1)
      : chart.filter((id) => nodeElementPattern(expected.target).test(id));
    assert.equal(target.length, 1, `${at}: the chart has ${expected.target}`);
    assert.deepEqual(shown.lit, target, `${at}: the chart's box lit`);
  } else {
    assert.deepEqual(shown.lit, [], `${at}: the chart's box lit`);
  }
  assert.deepEqual(
    shown.taken,
    expected.edge ? [expected.edge.element] : [],
    `${at}: the edge just taken`,
  );
  assert.deepEqual(shown.locals, expected.locals, `${at}: the variables`);
  assert.equal(shown.screen, expected.screen, `${at}: the terminal`);
  assert.equal(shown.pending, expected.pending, `${at}: what waits in the output buffer`);
  assert.equal(shown.slider, k, `${at}: the slider`);
}

// Whether element's box lies within box's (both from getBoundingClientRect).
const inside = (inner, outer) =>
  inner.top >= outer.top - 1 &&
  inner.bottom <= outer.bottom + 1 &&
  inner.left >= outer.left - 1 &&
  inner.right <= outer.right + 1;

async function boxes(page) {
  return page.evaluate(() => {
    const box = (selector) => {
      const element = document.querySelector(selector);
      if (!element) return null;
      const { top, bottom, left, right, width, height } = element.getBoundingClientRect();
      return { top, bottom, left, right, width, height };
    };
    return {
      viewport: { top: 0, left: 0, bottom: innerHeight, right: innerWidth },
      code: box("#step-code"),
      chart: box("#step-chart"),
      screen: box("#step-screen"),
      locals: box(".step-locals"),
      controls: box("#step-controls"),
      line: box("#step-code .line.current"),
      node: box("#step-chart .current"),
    };
  });
}

const timesTable = readFileSync(path.join(root, "times_table/main.cpp"), "utf8").split("\n");

// Steps through the page's first guide session with its own button, and
// returns the number of steps.
async function stepFirstSession(page) {
  await settled(page);
  await page.locator("button.step-session").first().click();
  await stepping(page);
  return page.evaluate(() => globalThis.site.stepper.trace.steps.length);
}

// Checks that the parts of the stepper that a screen shows are on it, the
// step's line in sight in its pane and the step's box lit and in sight in
// its: wide, all five parts on one screen; on a phone, the code's tab (or
// the chart's) with the terminal, the variables and the controls, none of
// them under the controls.
async function assertInSight(page, where, view) {
  const at = await boxes(page);
  const parts = {
    wide: ["code", "chart", "screen", "locals", "controls"],
    code: ["code", "screen", "locals", "controls"],
    chart: ["chart", "screen", "locals", "controls"],
  }[view];
  for (const part of parts) {
    assert.ok(inside(at[part], at.viewport), `${where}: the ${part} is off the screen`);
    if (part !== "controls")
      assert.ok(
        at[part].bottom <= at.controls.top + 1,
        `${where}: the ${part} is under the controls`,
      );
  }
  // A run's end step, after main has returned, has no line to run and no box lit.
  const ended = await page.evaluate(() => {
    const { trace, step } = globalThis.site.stepper;
    return trace.steps[step].end === true;
  });
  if (ended) {
    assert.equal(at.line, null, `${where}: a line is marked at the end`);
    assert.equal(at.node, null, `${where}: a box is lit at the end`);
    return;
  }
  if (view !== "chart")
    assert.ok(inside(at.line, at.code), `${where}: the line is out of its pane's sight`);
  // A box wider than a phone's pane is in sight across the pane's width.
  const across = (node, pane) =>
    node.width > pane.width &&
    inside({ ...node, left: pane.left, right: pane.right }, pane) &&
    node.left <= pane.left &&
    node.right >= pane.right;
  if (view !== "code")
    assert.ok(
      at.node && (inside(at.node, at.chart) || (view === "chart" && across(at.node, at.chart))),
      `${where}: the box is not lit, or out of its pane's sight`,
    );
}

for (const { width, height } of [
  { width: 1280, height: 800 },
  { width: 390, height: 844 },
]) {
  test(`a guide's session, stepped through at ${width} px, shows each step as stepView has it`, async () => {
    const opened = await openSitePage(browser, "times_table.html", { width, height });
    const { page } = opened;
    try {
      const count = await stepFirstSession(page);
      assert.ok(count > 30, `${count} steps`);
      assert.equal(
        await page.evaluate(() => document.getElementById("step-slider").max),
        String(count - 1),
      );
      assert.match(
        await page.textContent("#step-screen"),
        /^\$ build\/default\/bin\/times_table\n/,
      );

      const where = `times_table at ${width} px`;
      const next = page.getByRole("button", { name: "Next step", exact: true });
      for (let k = 0; k < count; k++) {
        if (k > 0) await next.click();
        await assertShows(page, k, timesTable, where);
        await assertInSight(page, `${where}, step ${k + 1}`, width === 1280 ? "wide" : "code");
        if (k === 5) {
          // A click may have scrolled the page to its button: the stepper as it opens, at the top.
          await page.evaluate(() => document.getElementById("stepper").scrollIntoView());
          await page.screenshot({
            path: path.join(screenshotDir, `step-times_table-${width}.png`),
          });
        }
      }
      await assertShows(page, count - 1, timesTable, where);
      assert.match(await page.textContent("#step-screen"), /\n70\n$/);

      // The slider, and the buttons, go anywhere.
      await page.locator("#step-slider").fill("7");
      await assertShows(page, 7, timesTable, `${where}, by the slider`);
      await page.getByRole("button", { name: "First step", exact: true }).click();
      await assertShows(page, 0, timesTable, `${where}, first`);
      await page.getByRole("button", { name: "Last step", exact: true }).click();
      await page.getByRole("button", { name: "Previous step", exact: true }).click();
      await assertShows(page, count - 2, timesTable, `${where}, last but one`);

      if (width === 390) {
        // The chart is a tab of its own: at each step, the lit box in sight
        // in it, with the terminal and the variables.
        await page.getByRole("tab", { name: "Chart" }).click();
        await page.evaluate(() => document.getElementById("stepper").scrollIntoView());
        await page.getByRole("button", { name: "First step", exact: true }).click();
        for (let k = 0; k < count; k++) {
          if (k > 0) await next.click();
          await assertInSight(page, `${where}, the chart's tab, step ${k + 1}`, "chart");
          if (k === 5)
            await page.screenshot({
              path: path.join(screenshotDir, `step-times_table-390-chart.png`),
            });
        }
        const at = await boxes(page);
        // Scrolled down the page, the controls are still at hand.
        await page.evaluate(() => scrollBy(0, 300));
        assert.ok(
          inside((await boxes(page)).controls, at.viewport),
          `${where}: the controls scrolled away`,
        );
      }

      // Back to the terminal: the code and the chart are back in the guide, unmarked.
      await page.getByRole("button", { name: "Back to the terminal" }).click();
      assert.ok(await page.isHidden("#stepper"));
      assert.ok(await page.isVisible("#terminal"));
      assert.equal(
        await page
          .locator("#main-cpp .current, #main-cpp .ran, .chart .current, .chart .taken")
          .count(),
        0,
      );
      assert.equal(await page.locator(".walkthrough #main-cpp").count(), 1);
      assert.equal(await page.locator(".guide-section .chart-box svg").count(), 1);
      assert.deepEqual(opened.errors, []);
    } finally {
      await opened.close();
    }
  });
}

test("stepping works from the keyboard alone", async () => {
  const opened = await openSitePage(browser, "times_table.html");
  const { page } = opened;
  const focused = () =>
    page.evaluate(
      () =>
        document.activeElement.getAttribute("aria-label") ||
        document.activeElement.textContent.trim(),
    );
  const step = () => page.evaluate(() => globalThis.site.stepper.step);
  try {
    await settled(page);
    for (let i = 0; i < 100 && (await focused()) !== "Type and step through"; i++)
      await page.keyboard.press("Tab");
    assert.equal(await focused(), "Type and step through", "Tab reaches the session's button");
    await page.keyboard.press("Enter");
    await stepping(page);
    assert.equal(await focused(), "Next step", "stepping begins at the controls");
    // The keys are said beside the controls, and the controls are described by them.
    assert.ok(await page.isVisible("#step-keys"));
    // (Step over's and Step out's keys are shown only where the program has functions.)
    assert.equal(
      await page.innerText("#step-keys"),
      "← → previous, next step · Home End first, last step · N to Next, from anywhere here · Esc back to the terminal",
    );
    assert.equal(await page.getAttribute("#step-controls", "aria-describedby"), "step-keys");
    assert.equal(await page.getAttribute("#step-said", "aria-live"), "polite");
    // The legend says what a value shown as ? is.
    assert.ok(await page.isVisible("#step-unset"));
    assert.equal(await page.textContent("#step-unset"), "?A question mark: not yet given a value");
    const count = await page.evaluate(() => globalThis.site.stepper.trace.steps.length);
    const keys = [
      ["ArrowRight", 1],
      ["ArrowRight", 2],
      ["ArrowLeft", 1],
      ["End", count - 1],
      ["ArrowRight", count - 1],
      ["Home", 0],
      ["ArrowLeft", 0],
    ];
    for (const [key, expected] of keys) {
      await page.keyboard.press(key);
      assert.equal(await step(), expected, `after ${key}`);
      assert.equal(
        await page.textContent("#step-text"),
        (await view(page, expected)).text,
        `after ${key}`,
      );
    }
    // Enter on a button, and the arrows on the slider, step too.
    await page.keyboard.press("Enter");
    assert.equal(await step(), 1);
    await page.keyboard.press("Tab");
    await page.keyboard.press("Tab");
    assert.equal(await focused(), "Step");
    await page.keyboard.press("ArrowRight");
    assert.equal(await step(), 2);
    // Escape leaves, back at the button that steps through the terminal's run.
    await page.keyboard.press("Escape");
    assert.ok(await page.isHidden("#stepper"));
    assert.equal(await focused(), "Step through");
    assert.deepEqual(opened.errors, []);
  } finally {
    await opened.close();
  }
});

test("a step into a function shows its frame: its name in the words, the call stack, Step over and Step out", async () => {
  const opened = await openSitePage(browser, "salary_tax.html");
  const { page } = opened;
  try {
    await settled(page);
    await answer(page, "50000");
    await settled(page);
    await page.click("#step-start");
    await stepping(page);
    const shown = () =>
      page.evaluate(() => ({
        step: globalThis.site.stepper.step,
        text: document.getElementById("step-text").textContent,
        frames: [...document.querySelectorAll("#step-frames li")].map((li) => li.textContent),
        current: document.querySelector("#step-frames [aria-current]")?.textContent ?? null,
        locals: [...document.querySelectorAll("#step-locals tr")].map((row) => [
          row.cells[0].textContent,
          row.querySelector(".value").textContent,
        ]),
      }));
    // What stepView says of step k, and where Step over and Step out go from it.
    const expected = (k) =>
      page.evaluate(async (k) => {
        const { stepper } = globalThis.site;
        const view = stepper.view(k);
        return {
          text: view.text,
          frames: view.frames.map((f) => `${f.name}, line ${f.line}`),
          locals: view.locals.map((l) => [l.name, l.value]),
          main: view.frames.at(-1).locals.map((l) => [l.name, l.value]),
        };
      }, k);
    assert.equal(
      await page.isVisible("#step-over"),
      true,
      "Step over is offered: the program has a lambda",
    );
    // Next into the lambda real, called at line 38.
    let now = await shown();
    while (!/ in real:/.test(now.text)) {
      await page.keyboard.press("ArrowRight");
      now = await shown();
    }
    const inside = await expected(now.step);
    assert.match(now.text, /^Step \d+ of \d+, line 18 in real: value = 2000, text = \?$/);
    assert.deepEqual(now.frames, ["real, line 18", "main, line 38"]);
    assert.deepEqual(now.frames, inside.frames);
    assert.equal(now.current, "real, line 18");
    // The chart (main's) says where the step is, and lights main's call.
    assert.equal(
      await page.textContent("#step-chart-where"),
      "In real, line 18: lit is main's call, line 38.",
    );
    assert.deepEqual(now.locals, inside.locals);
    // Picking main's frame shows main's variables; the next step shows its own again.
    await page.click("#step-frames li:nth-child(2) button");
    const picked = await shown();
    assert.equal(picked.current, "main, line 38");
    assert.deepEqual(picked.locals, inside.main);
    // Step out (U): the first step after real returns, in main; Step over (O) from
    // there passes the next call of real over.
    const from = now.step;
    await page.focus("#step-next");
    await page.keyboard.press("u");
    const out = await shown();
    assert.match(out.text, /^Step \d+ of \d+, line 39: /);
    assert.deepEqual(out.frames, ["main, line 39"]);
    assert.equal(await page.isHidden("#step-chart-where"), true, "in main, nothing to say");
    assert.ok(out.step > from);
    await page.click("#step-next");
    assert.match((await shown()).text, / in real:/, "Next goes into the call of real on line 39");
    await page.keyboard.press("ArrowLeft");
    await page.keyboard.press("o");
    const over = await shown();
    assert.match(over.text, /^Step \d+ of \d+, line 40: /, "Step over passes that call over");
    assert.deepEqual(opened.errors, []);
  } finally {
    await opened.close();
  }
});

test("the terminal and the stepper say what they do, and the terminal gives way while stepping", async () => {
  const opened = await openSitePage(browser, "times_table.html");
  const { page } = opened;
  const terminalShown = () => page.isVisible(".run-terminal");
  try {
    await settled(page);
    await page.evaluate(() => {
      globalThis.heard = { terminal: [], stepper: [] };
      const events = {
        terminal: ["run-started", "run-settled", "program-changed"],
        stepper: ["stepping-started", "step-shown", "stepping-ended"],
      };
      for (const [part, types] of Object.entries(events))
        for (const type of types)
          globalThis.site[part].addEventListener(type, ({ detail }) =>
            globalThis.heard[part].push(Object.keys(detail).length ? [type, detail] : [type]),
          );
    });
    await page.locator("button.step-session").first().click();
    await stepping(page);
    assert.equal(await terminalShown(), false, "the terminal is hidden while stepping");
    await page.click("#step-next");
    await page.keyboard.press("Escape");
    assert.equal(await terminalShown(), true, "the terminal is back");
    const heard = await page.evaluate(() => globalThis.heard);
    // One fresh run, which waits for each line of the session, then ends.
    assert.deepEqual(heard.terminal[0], ["run-started", { edited: false }]);
    assert.deepEqual(heard.terminal.at(-1), ["run-settled", { state: "exited", status: 0 }]);
    const between = heard.terminal.slice(1, -1);
    assert.ok(between.length > 0, "it waited for input");
    assert.deepEqual(
      between,
      between.map(() => ["run-settled", { state: "waiting", status: null }]),
    );
    assert.deepEqual(heard.stepper, [
      ["stepping-started"],
      ["step-shown", { step: 0 }],
      ["step-shown", { step: 1 }],
      ["stepping-ended"],
    ]);
    assert.deepEqual(opened.errors, []);
  } finally {
    await opened.close();
  }
});

// Each case: the program, what is done at its terminal before "Step through",
// how the trace ends, and what the page says of the run over its steps.
const runs = [
  {
    name: "a run that waits for input",
    program: "times_table",
    act: async () => {},
    state: "waiting",
    note: /waits for input at its last step/,
    last: /\. The run waits here for input\.$/,
  },
  {
    name: "a run ended by Ctrl-C",
    program: "times_table",
    act: (page) => page.keyboard.press("Control+C"),
    state: "waiting",
    note: /^Ctrl-C stopped this run as it waited for input, at its last step \(exit status 130\)\.$/,
    last: /\. Ctrl-C stopped the run here, as it waited for input \(exit status 130\)\.$/,
  },
  {
    name: "a run part-way, after one line of two",
    program: "compare_two",
    act: (page) => answer(page, "3"),
    state: "waiting",
    note: /waits for input/,
    // std::cin >> a >> b has read a, and waits for b.
    last: /, line 10: a = 3, b = 0\. The run waits here for input\.$/,
  },
  {
    name: "a program that reads nothing",
    program: "goto_stop",
    act: async () => {},
    state: "exited",
    note: null,
    last: /^Step \d+ of \d+: the program has ended, with exit status 0\.$/,
  },
];

for (const { name, program, act, state, note, last } of runs) {
  test(`${name} can be stepped through`, async () => {
    const opened = await openSitePage(browser, `${program}.html`);
    const { page } = opened;
    try {
      await settled(page);
      await page.click("#terminal");
      await act(page);
      await settled(page);
      await page.getByRole("button", { name: "Step through", exact: true }).click();
      await stepping(page);
      const trace = await page.evaluate(() => globalThis.site.stepper.trace);
      assert.equal(trace.state, state);
      assert.ok(trace.steps.length > 0);
      if (note) assert.match(await page.textContent("#step-note"), note);
      else assert.ok(await page.isHidden("#step-note"));
      const lines = readFileSync(path.join(root, program, "main.cpp"), "utf8").split("\n");
      await assertShows(page, 0, lines, program);
      await page.getByRole("button", { name: "Last step", exact: true }).click();
      await assertShows(page, trace.steps.length - 1, lines, program);
      assert.match(await page.textContent("#step-text"), last);
      // The terminal's run goes on where it was.
      await page.getByRole("button", { name: "Back to the terminal" }).click();
      assert.ok(await page.isVisible("#terminal"));
      assert.deepEqual(opened.errors, []);
    } finally {
      await opened.close();
    }
  });
}

// Text that the program has written but not yet flushed (" * " before the
// row's std::endl, goto_stop's last line before its flush) is not on the
// step's terminal: it shows, marked, under it. Each part of a for header
// that ran since the step before is marked as just run.
test("what waits in the output buffer shows apart from the terminal, and each part just run is marked", async () => {
  const opened = await openSitePage(browser, "star_triangle.html", { width: 1280, height: 800 });
  const { page } = opened;
  try {
    await settled(page);
    await page.getByRole("button", { name: "Step through", exact: true }).click();
    await stepping(page);
    const lines = readFileSync(path.join(root, "star_triangle/main.cpp"), "utf8").split("\n");
    const count = await page.evaluate(() => globalThis.site.stepper.trace.steps.length);
    const next = page.getByRole("button", { name: "Next step", exact: true });
    let waited = 0;
    for (let k = 0; k < count; k++) {
      if (k > 0) await next.click();
      await assertShows(page, k, lines, "star_triangle");
      const { pending, screen, ran } = await view(page, k);
      if (pending) waited++;
      if (k === 11) {
        // The second row's two " * " wait for its std::endl (line 12, about
        // to run), after the first row's: its j++ and j <= i have just run.
        assert.equal(pending, " *  * ");
        assert.match(screen, /\n \* \n$/);
        assert.ok(await page.isVisible("#step-pending"));
        assert.equal(
          await page.textContent("#step-pending"),
          `Not yet written, in the output buffer: ${pending}`,
        );
        assert.deepEqual(
          ran.map((part) => lines[part.line - 1].slice(part.from - 1, part.to)),
          ["j <= i", "j++"],
        );
        await page.evaluate(() => document.getElementById("stepper").scrollIntoView());
        await page.screenshot({ path: path.join(screenshotDir, "step-star_triangle-pending.png") });
      }
    }
    assert.ok(waited >= 20, `${waited} steps with text waiting`);
    assert.deepEqual(opened.errors, []);
  } finally {
    await opened.close();
  }
});

test("a run without end shows that it is cut at 10,000 steps", async () => {
  // times_table's page with the planted runaway (times_table without its
  // loop's step) as its program and its traced build.
  const dir = mkdtempSync(path.join(tmpdir(), "site-"));
  cpSync(siteDir, dir, { recursive: true });
  const wasm = readFileSync(path.join(plantDir, "runaway.wasm"));
  writeFileSync(
    path.join(dir, "times_table.wasm.js"),
    `((globalThis.site ||= {}).files ||= {}).wasm = "${wasm.toString("base64")}";\n`,
  );
  cpSync(path.join(plantDir, "runaway.trace.js"), path.join(dir, "times_table.trace.js"));
  const opened = await openSitePage(browser, "times_table.html", { dir });
  const { page } = opened;
  try {
    await settled(page);
    await page.click("#terminal");
    await answer(page, "7");
    assert.equal(await settled(page), "stopped");
    await page.getByRole("button", { name: "Step through", exact: true }).click();
    await stepping(page);
    const trace = await page.evaluate(() => {
      const { capped, steps } = globalThis.site.stepper.trace;
      return { capped, steps: steps.length };
    });
    assert.deepEqual(trace, { capped: true, steps: 10000 });
    assert.ok(await page.isVisible("#step-note"));
    assert.match(await page.textContent("#step-note"), /past 10,000 steps/);
    await page.getByRole("button", { name: "Last step", exact: true }).click();
    await assertShows(page, 9999, timesTable, "runaway");

    assert.deepEqual(opened.errors, []);
  } finally {
    await opened.close();
    rmSync(dir, { recursive: true, force: true });
  }
});

test("a page whose stepping files are missing says so, and its terminal goes on", async () => {
  for (const file of ["times_table.trace.js", "assets/trace.js"]) {
    const dir = mkdtempSync(path.join(tmpdir(), "site-"));
    cpSync(siteDir, dir, { recursive: true });
    rmSync(path.join(dir, file));
    const opened = await openSitePage(browser, "times_table.html", { dir });
    const { page } = opened;
    try {
      await settled(page);
      await page.getByRole("button", { name: "Step through", exact: true }).click();
      await page.waitForFunction(() => document.querySelector("#step-status.error"));
      assert.match(
        await page.textContent("#step-status"),
        new RegExp(
          `Stepping could not be loaded: a file of this page is missing \\(${file.replace(/\./g, "\\.")}\\)`,
        ),
      );
      assert.ok(await page.isHidden("#stepper"));
      await page.click("#terminal");
      await answer(page, "7");
      assert.equal(await settled(page), "exited");
    } finally {
      await opened.close();
      rmSync(dir, { recursive: true, force: true });
    }
  }
});

// On every page, at 1280×800, the first session stepped through shows the
// code, the chart, the terminal, the variables and the controls on one
// screen at every step, with the step's line and box in sight in their panes.
for (const program of programs) {
  test(`${program}: every step in sight at 1280 px`, async () => {
    const opened = await openSitePage(browser, `${program}.html`, { width: 1280, height: 800 });
    const { page } = opened;
    try {
      const count = await stepFirstSession(page);
      for (let k = 0; k < count; k++) {
        if (k > 0) await page.keyboard.press("ArrowRight");
        await assertInSight(page, `${program}, step ${k + 1}`, "wide");
      }
      assert.equal(
        await page.evaluate(() => globalThis.site.stepper.step),
        count - 1,
        `${program}: the last step reached`,
      );
      assert.deepEqual(opened.errors, []);
    } finally {
      await opened.close();
    }
  });
}
