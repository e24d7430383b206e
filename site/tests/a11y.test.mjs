// Every page against axe-core's WCAG 2.2 A and AA rules, in Chromium: the
// home, reading and licences pages and each program's page, at 1280 and 390 px, in
// the light theme and the dark one, and a program's page with a run being
// stepped through. axe-core is put into the page from node_modules.

import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { addAxe, launchBrowser, openSitePage } from "./browser.mjs";
import { programs, siteDir } from "./programs.mjs";
import { answer, settled } from "./term.mjs";

const tags = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "wcag22aa"];

let browser;
before(async () => {
  assert.ok(fs.existsSync(path.join(siteDir, "index.html")), `no site built in ${siteDir}`);
  browser = await launchBrowser();
});
after(() => browser?.close());

// axe's violations on the page as it stands (or in the part that within
// names), each as "rule: what, where".
async function violations(page, within) {
  await addAxe(page);
  const found = await page.evaluate(
    async ([runOnly, within]) => {
      const result = await globalThis.axe.run(within ?? document, {
        runOnly: { type: "tag", values: runOnly },
      });
      return result.violations.map((v) => ({
        id: v.id,
        help: v.help,
        nodes: v.nodes
          .slice(0, 5)
          .map((n) => `${n.target.join(" ")} (${n.failureSummary.replace(/\s+/g, " ").trim()})`),
      }));
    },
    [tags, within],
  );
  return found.map((v) => `${v.id}: ${v.help}\n    ${v.nodes.join("\n    ")}`);
}

// A program's page has settled once its terminal reports in its status line.
async function settle(page, name) {
  if (programs.includes(name)) {
    await page.waitForFunction(
      () => document.getElementById("terminal-status")?.textContent !== "",
    );
  }
  await page.evaluate(() => document.fonts.ready);
}

const pages = ["index", "reading", "licenses", ...programs].filter((name) =>
  fs.existsSync(path.join(siteDir, `${name}.html`)),
);

for (const name of pages) {
  test(`${name}.html breaks no WCAG 2.2 A or AA rule, at both widths, light and dark`, async () => {
    const problems = [];
    for (const width of [1280, 390]) {
      for (const colorScheme of ["light", "dark"]) {
        const view = await openSitePage(browser, `${name}.html`, { width, height: 800 });
        try {
          await view.page.emulateMedia({ colorScheme });
          await settle(view.page, name);
          for (const found of await violations(view.page))
            problems.push(`${width} px, ${colorScheme}: ${found}`);
        } finally {
          await view.close();
        }
      }
    }
    assert.deepEqual(problems, []);
  });
}

test("the stepper breaks no WCAG 2.2 A or AA rule, on a wide screen and a phone, light and dark", async () => {
  const problems = [];
  for (const [width, colorScheme, program, step, input] of [
    [1280, "light", "loop_break", 2],
    [390, "dark", "loop_break", 2],
    // A step with text that waits in the output buffer, shown under the terminal.
    [1280, "dark", "star_triangle", 11],
    // A step in a function of the program's own (salary_tax's lambda, on
    // 50000): the call stack, Step over and Step out shown.
    [1280, "light", "salary_tax", 8, "50000"],
    [390, "dark", "salary_tax", 8, "50000"],
  ]) {
    const view = await openSitePage(browser, `${program}.html`, { width, height: 800 });
    try {
      const { page } = view;
      await page.emulateMedia({ colorScheme });
      await settle(page, program);
      if (input) {
        await answer(page, input);
        await settled(page);
      }
      await page.click("#step-start");
      assert.equal((await page.evaluate(() => globalThis.site.stepper.shown())).step, 0);
      for (let k = 0; k < step; k++) await page.click("#step-next");
      if (program === "star_triangle") assert.ok(await page.isVisible("#step-pending"));
      if (input) assert.ok(await page.isVisible("#step-frames"), "the call stack is shown");
      for (const found of await violations(page))
        problems.push(`${program}, ${width} px, ${colorScheme}: ${found}`);
    } finally {
      await view.close();
    }
  }
  assert.deepEqual(problems, []);
});

// A highlighted line's text keeps its contrast on the line's tint: at each
// step of times_table whose line about to run, or just run, holds a comment
// (its line 6 does), in both themes.
test("the stepper's highlighted lines, comments and all, break no WCAG 2.2 AA rule, light and dark", async () => {
  const problems = [];
  for (const colorScheme of ["light", "dark"]) {
    const view = await openSitePage(browser, "times_table.html", { width: 1280, height: 800 });
    try {
      const { page } = view;
      await page.emulateMedia({ colorScheme });
      await settle(page, "times_table");
      await page.click("#step-start");
      await page.waitForFunction(() => globalThis.site?.stepper?.step === 0);
      const count = await page.evaluate(() => globalThis.site.stepper.trace.steps.length);
      const seen = new Set();
      for (let k = 0; k < count; k++) {
        await page.locator("#step-slider").fill(String(k));
        const kinds = await page.evaluate(() =>
          ["current", "ran"].filter((kind) =>
            document.querySelector(`#step-code .line.${kind} .hljs-comment`),
          ),
        );
        if (kinds.every((kind) => seen.has(kind))) continue;
        for (const kind of kinds) seen.add(kind);
        for (const found of await violations(page, "#step-code"))
          problems.push(`${colorScheme}, step ${k + 1} (${kinds}): ${found}`);
      }
      assert.deepEqual(
        [...seen].sort(),
        ["current", "ran"],
        `${colorScheme}: a comment on both kinds of line`,
      );
    } finally {
      await view.close();
    }
  }
  assert.deepEqual(problems, []);
});

// The chart in words, as the page shows it: a list in a disclosure.
function chartInWords() {
  const box = document.querySelector(".chart-box[role=img]");
  const list = document.querySelector(".chart-words ol");
  return {
    nodes: box.querySelectorAll("g.node").length,
    intro: list.previousElementSibling.textContent,
    items: [...list.querySelectorAll("li")].map((li) => li.textContent),
    inDetails: list.closest("details") !== null,
    open: list.closest("details")?.open ?? null,
  };
}

// The accessible descriptions of the page's chart images, as Chromium gives
// them to a screen reader, and whether the text of any is also in the page
// as text of its own (a screen reader would read it twice).
async function chartDescriptions(page) {
  const cdp = await page.context().newCDPSession(page);
  try {
    const { nodes } = await cdp.send("Accessibility.getFullAXTree");
    const images = nodes.filter(
      (node) => node.role?.value === "image" && node.name?.value === "Flowchart of main",
    );
    const descriptions = images.map((node) => node.description?.value ?? "");
    const texts = nodes
      .filter((node) => !node.ignored && node.role?.value === "StaticText")
      .map((node) => node.name?.value ?? "");
    return { descriptions, twice: texts.some((text) => descriptions.includes(text)) };
  } finally {
    await cdp.detach();
  }
}

test("each chart is described by the chart in words, with the disclosure closed or open: its boxes in order, and where each leads", async () => {
  // loop_break, in full: the loops' bodies before their exits, the break's
  // way out after the inner loop, and each loop's way back.
  const loopBreak = [
    "Start: main, then go to 2.",
    "i = 0, then go to 3.",
    "Decision: i <= 1; yes: go to 4; no: go to 12.",
    "j = 2, then go to 5.",
    "Decision: j >= 0; yes: go to 6; no: go to 10.",
    "Decision: i == j; yes: go to 7; no: go to 8.",
    'write "The values of i and j are equal"; break: go to 10.',
    'write "The value of i is: " i; write "The value of j is: " j, then go to 9.',
    "j--, then back to 5.",
    'write "Exit the inner loop", then go to 11.',
    "i++, then back to 3.",
    "End: return 0, or 1 if a write failed.",
  ];
  for (const name of programs) {
    const view = await openSitePage(browser, `${name}.html`);
    try {
      const words = await view.page.evaluate(chartInWords);
      assert.ok(words.inDetails, `${name}: the list is in a details element`);
      // The chart's description is the words in full, numbered, whether
      // the disclosure is closed (as the page opens) or open, and once.
      const full = [words.intro, ...words.items.map((item, i) => `${i + 1}. ${item}`)].join(" ");
      assert.equal(words.open, false, `${name}: the disclosure opens closed`);
      assert.deepEqual(
        await chartDescriptions(view.page),
        { descriptions: [full], twice: false },
        `${name}: closed`,
      );
      await view.page.click(".chart-words summary");
      assert.deepEqual(
        await chartDescriptions(view.page),
        { descriptions: [full], twice: false },
        `${name}: open`,
      );
      assert.equal(words.items.length, words.nodes, `${name}: an item for each box`);
      assert.match(words.items[0], /^Start: main/, name);
      assert.match(words.items.at(-1), /^End: /, name);
      for (const [i, item] of words.items.entries()) {
        const targets = [...item.matchAll(/(?:go|back) to (\d+)/g)].map((m) => Number(m[1]));
        assert.ok(
          targets.every((k) => k >= 1 && k <= words.items.length),
          `${name}: ${item}`,
        );
        if (item.startsWith("Decision:")) assert.match(item, /; yes: .*; no: /, `${name}: ${item}`);
        if (item.startsWith("Switch:"))
          assert.match(item, /; case .*; default: go to \d+\.$/, `${name}: ${item}`);
        if (i < words.items.length - 1)
          assert.ok(targets.length > 0, `${name}: ${item} leads nowhere`);
      }
      if (name === "loop_break") assert.deepEqual(words.items, loopBreak);
      if (name === "greeting_select" || name === "greeting_fallthrough") {
        assert.ok(
          words.items.some((item) => item.startsWith("Switch: switch (i)")),
          name,
        );
      }
    } finally {
      await view.close();
    }
  }
});
