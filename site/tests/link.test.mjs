// Copy link (page/link/, core/link.js): the link holds the page, the edit
// the terminal runs, the input and the step, and opening it in a browser
// that has never seen the page (a context of its own) shows them all, from
// the disk and over http. A kept edit is never replaced without asking, a
// damaged link says so and the shipped program runs, every program's link
// with a one-line edit and its guide's first session is at most 2,000
// characters, and the button and what it says break no WCAG 2.2 A or AA rule.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { encodeLink } from "../page/core/link.js";
import { addAxe, launchBrowser, serveSite, withSitePage } from "./browser.mjs";
import { COMPILE_MS, compiled } from "./editing.mjs";
import { programs, root, screenshotDir, sessions, siteDir, typedLines } from "./programs.mjs";
import { answer, settled } from "./term.mjs";

mkdirSync(screenshotDir, { recursive: true });
const snap = (page, name) =>
  page.screenshot({ path: path.join(screenshotDir, `link-${name}.png`) });

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser?.close());

const tags = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "wcag22aa"];

const realCompiler =
  !existsSync(path.join(siteDir, "assets/compile.js")) ||
  !existsSync(path.join(siteDir, "assets/clang/toolchain.js"))
    ? "the site has no in-page compiler (assets/compile.js and assets/clang/toolchain.js)"
    : false;

const shipped = (program) => readFileSync(path.join(root, program, "main.cpp"), "utf8");
const button = (page, name) => page.getByRole("button", { name, exact: true });
const key = (program) => `control-flow-examples:edit:${program}`;

const withPage = (file, options, body) => withSitePage(browser, file, options, body);

// The site's address for a page: from the disk, or the server's.
const address = (file, base) => new URL(file, base ?? `file://${siteDir}/`).href;

// Copies the link with the given Copy link button and returns its address,
// which is what the clipboard then holds.
async function copyLink(page, id) {
  await page.context().grantPermissions(["clipboard-read", "clipboard-write"]);
  await page.evaluate(() => {
    delete document.body.dataset.copied;
    globalThis.site.link.addEventListener(
      "link-copied",
      ({ detail }) => {
        document.body.dataset.copied = JSON.stringify(detail);
      },
      { once: true },
    );
  });
  await page.click(`#${id}`);
  await page.waitForFunction(() => document.body.dataset.copied);
  const { href, ok } = JSON.parse(await page.evaluate(() => document.body.dataset.copied));
  assert.ok(ok, "the clipboard took the link");
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), href);
  await page.waitForFunction(
    (where) => document.getElementById(`link-status-${where}`).textContent,
    id.replace("link-copy-", ""),
  );
  return href;
}

const terminalState = (page) =>
  page.evaluate(() => {
    const { state, shown, edited, chunks } = globalThis.site.terminal;
    return { state, shown, edited, input: chunks.map((c) => new TextDecoder().decode(c)) };
  });

async function violations(page) {
  await addAxe(page);
  return page.evaluate(async (values) => {
    const result = await globalThis.axe.run(document, { runOnly: { type: "tag", values } });
    return result.violations.map(
      (v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(" ")).join(", ")})`,
    );
  }, tags);
}

for (const where of ["file://", "http"]) {
  test(
    `an edit, its input and its run come back from a copied link in a fresh browser, from ${where}`,
    { skip: realCompiler, timeout: 3 * COMPILE_MS },
    async () => {
      const server = where === "http" ? await serveSite(siteDir) : null;
      try {
        const edited = shipped("times_table").replace("i <= 10", "i < 10");
        assert.notEqual(edited, shipped("times_table"));
        let href;
        let before;
        await withPage("times_table.html", { base: server?.base }, async (page) => {
          await settled(page);
          await button(page, "Edit").click();
          await page.waitForSelector(".cm-content");
          await page.evaluate((text) => globalThis.site.editor.editor.setText(text), edited);
          await button(page, "Run").click();
          await compiled(page);
          assert.equal(await settled(page), "waiting");
          await page.click("#terminal");
          await answer(page, "7");
          assert.equal(await settled(page), "exited");
          // An edit after Run is not what the terminal runs: the link holds what runs.
          await page.evaluate(() => globalThis.site.editor.editor.setText("// not run\n"));
          before = await terminalState(page);
          href = await copyLink(page, "link-copy-run");
          assert.match(
            await page.textContent("#link-status-run"),
            /^Link copied: the page with your edit and 1 line of input\.$/,
          );
          await snap(page, `copied-${where === "http" ? "http" : "file"}`);
        });
        assert.ok(href.startsWith(address("times_table.html#run=", server?.base)), href);
        // A fresh browser: no kept edit, no compiler in its cache.
        await withPage(href, { base: server?.base }, async (page) => {
          await compiled(page);
          await page.waitForFunction(() => globalThis.site.terminal.state === "exited");
          assert.equal(await page.evaluate(() => globalThis.site.editor.editor.text()), edited);
          assert.deepEqual(await terminalState(page), before);
          assert.equal(
            await page.evaluate((k) => localStorage.getItem(k), key("times_table")),
            edited,
            "the link's code is kept, as Run keeps an edit",
          );
          assert.equal(await page.isDisabled("#step-start"), false, "Step through steps the edit");
          assert.match(
            await page.textContent("#link-status-run"),
            /^The link's code runs in the terminal, with the link's input\.$/,
          );
        });
      } finally {
        server?.close();
      }
    },
  );
}

test("a shipped program's link with input and a step opens at that step, from the disk and over http", async () => {
  const cases = [
    // program, the lines typed, the step shown, where the link is opened
    ["compare_two", ["5 3"], 3, "file://"],
    ["times_table", ["4"], 20, "http"],
    ["star_triangle", [], 0, "file://"],
  ];
  for (const [program, lines, step, where] of cases) {
    const name = `${program} at step ${step}, ${where}`;
    const server = where === "http" ? await serveSite(siteDir) : null;
    try {
      let href;
      let before;
      await withPage(`${program}.html`, { base: server?.base }, async (page) => {
        await settled(page);
        if (lines.length) {
          await page.click("#terminal");
          await answer(page, ...lines);
          await settled(page);
        }
        await button(page, "Step through").click();
        await page.evaluate(() => globalThis.site.stepper.shown());
        await page.evaluate((k) => globalThis.site.stepper.go(k), step);
        before = await page.evaluate(() => ({
          step: globalThis.site.stepper.step,
          text: document.getElementById("step-text").textContent,
          input: globalThis.site.stepper.chunks.map((c) => new TextDecoder().decode(c)),
        }));
        assert.equal(before.step, step, name);
        href = await copyLink(page, "link-copy-step");
        assert.match(
          await page.textContent("#link-status-step"),
          new RegExp(`step ${step + 1}\\.$`),
          name,
        );
        if (program === "compare_two") await snap(page, "copied-step");
      });
      await withPage(href, { base: server?.base }, async (page) => {
        await page.waitForFunction((k) => globalThis.site.stepper?.step === k, step);
        const after = await page.evaluate(() => ({
          step: globalThis.site.stepper.step,
          text: document.getElementById("step-text").textContent,
          input: globalThis.site.stepper.chunks.map((c) => new TextDecoder().decode(c)),
        }));
        assert.deepEqual(after, before, name);
        assert.deepEqual(
          after.input,
          lines.map((line) => `${line}\n`),
          name,
        );
        assert.equal(await page.evaluate(() => globalThis.site.terminal.edited), false, name);
      });
    } finally {
      server?.close();
    }
  }
});

// A link to a step of an edit's run: the edit is compiled and run, the
// input typed, and the stepper opens at that step of the edit's own trace.
test(
  "a link to a step of an edit opens that step of the edit's run, in a fresh browser",
  { skip: realCompiler, timeout: 4 * COMPILE_MS },
  async () => {
    const edited = shipped("times_table").replace("i <= 10", "i < 10");
    let href;
    await withPage("times_table.html", {}, async (page) => {
      await settled(page);
      href = await page.evaluate(
        (code) => globalThis.site.link.href({ code, input: ["7\n"], step: 5 }),
        edited,
      );
    });
    await withPage(href, {}, async (page) => {
      await page.waitForFunction(
        () => document.getElementById("link-status-run").textContent !== "",
        null,
        { timeout: COMPILE_MS },
      );
      assert.match(
        await page.textContent("#link-status-run"),
        /^The link's code runs in the terminal, with the link's input, and the stepper opens at the link's step/,
      );
      await page.waitForFunction(() => globalThis.site.stepper?.step === 5, null, {
        timeout: COMPILE_MS,
      });
      const stepped = await page.evaluate(() => ({
        edited: globalThis.site.terminal.edited,
        input: globalThis.site.stepper.chunks.map((c) => new TextDecoder().decode(c)),
        code: document.querySelector("#step-code .step-edit-code")?.textContent ?? "",
      }));
      assert.equal(stepped.edited, true);
      assert.deepEqual(stepped.input, ["7\n"]);
      assert.match(stepped.code, /i < 10/, "the stepper shows the edit's code");
    });
  },
);

test("a link's code never takes the place of a kept edit until the reader agrees", async () => {
  const mine = `// my own edit\n${shipped("times_table")}`;
  const theirs = shipped("times_table").replace("i <= 10", "i < 10");
  const hash = await encodeLink({ code: theirs, input: ["7\n"] });
  await withPage(
    `times_table.html${hash}`,
    {
      init: `localStorage.setItem(${JSON.stringify(key("times_table"))}, ${JSON.stringify(mine)});`,
      axe: true,
    },
    async (page) => {
      await page.waitForSelector("#link-note");
      assert.match(
        await page.textContent("#link-note"),
        /This link holds an edit of the code, and your own edit is kept in this browser/,
      );
      // The shipped program runs meanwhile, without the link's input; the kept edit stays.
      assert.equal(await settled(page), "waiting");
      const state = await terminalState(page);
      assert.deepEqual([state.edited, state.input], [false, []]);
      assert.equal(await page.evaluate(() => globalThis.site.editor.editor), null);
      assert.equal(await page.evaluate((k) => localStorage.getItem(k), key("times_table")), mine);
      assert.deepEqual(await violations(page), []);
      await snap(page, "ask");
      await button(page, "Use the link's code").click();
      await page.waitForSelector(".cm-content");
      assert.equal(await page.evaluate(() => globalThis.site.editor.editor.text()), theirs);
      assert.equal(await page.evaluate((k) => localStorage.getItem(k), key("times_table")), theirs);
      assert.equal(await page.$("#link-note"), null);
      await compiled(page).catch(() => {}); // the compile may end with the page
    },
  );
});

test("a link whose code is the kept edit, or the shipped code, asks nothing", async () => {
  const cases = [
    [
      "the kept edit",
      `// kept\n${shipped("compare_two")}`,
      `// kept\n${shipped("compare_two")}`,
      true,
    ],
    ["the shipped code", null, shipped("compare_two"), false],
  ];
  for (const [name, kept, code, opens] of cases) {
    const hash = await encodeLink({ code, input: [] });
    await withPage(
      `compare_two.html${hash}`,
      {
        init: kept
          ? `localStorage.setItem(${JSON.stringify(key("compare_two"))}, ${JSON.stringify(kept)});`
          : "",
      },
      async (page) => {
        assert.equal(await settled(page), "waiting");
        if (opens) await page.waitForSelector(".cm-content");
        assert.equal(await page.$("#link-note"), null, name);
        assert.equal(
          await page.evaluate(() => globalThis.site.editor.editor?.text() ?? null),
          opens ? code : null,
          name,
        );
      },
    );
  }
});

// What Copy link said is of the page as it was: it goes once the run or
// the code changes. Each case copies the link, then changes the page.
test(
  "Copy link's message goes when the run or the code changes: a new run, an edit compiled, a crash",
  { skip: realCompiler, timeout: 3 * COMPILE_MS },
  () =>
    withPage("times_table.html", {}, async (page) => {
      assert.equal(await settled(page), "waiting");
      const product =
        "c = static_cast<int>(static_cast<unsigned>(num) * static_cast<unsigned>(i));";
      // Divides by zero on 7.
      const crashing = shipped("times_table").replace(product, "c = i / (num - 7);");
      assert.notEqual(crashing, shipped("times_table"));
      const cases = [
        ["a new run", () => page.click("button.type-session")],
        [
          "an edit compiled",
          async () => {
            await button(page, "Edit").click();
            await page.waitForSelector(".cm-content");
            await page.evaluate((text) => globalThis.site.editor.editor.setText(text), crashing);
            await button(page, "Run").click();
            await compiled(page);
          },
        ],
        [
          "a crash",
          async () => {
            assert.equal(await settled(page), "waiting");
            await page.click("#terminal");
            await answer(page, "7");
            assert.equal(await settled(page), "exited");
            assert.equal(await page.evaluate(() => globalThis.site.terminal.crashed), true);
          },
        ],
      ];
      for (const [what, change] of cases) {
        await settled(page);
        await copyLink(page, "link-copy-run");
        assert.match(await page.textContent("#link-status-run"), /^Link copied: /, what);
        await change();
        await page.waitForFunction(
          () =>
            document.getElementById("link-status-run").textContent === "" &&
            document.getElementById("link-copy-run").textContent === "Copy link",
        );
      }
    }),
);

test("a damaged link says so, and the shipped program runs with the keyboard in its terminal", async () => {
  const deflate = async (text) => {
    const out = new Blob([new TextEncoder().encode(text)])
      .stream()
      .pipeThrough(new CompressionStream("deflate-raw"));
    return Buffer.from(await new Response(out).arrayBuffer()).toString("base64url");
  };
  const cases = [
    ["bad base64", "#run=ab+c", /its data is not base64url/],
    [
      "bad compression",
      `#run=${Buffer.from("not deflate").toString("base64url")}`,
      /does not unpack/,
    ],
    ["bad JSON", `#run=${await deflate("{v:1")}`, /is not JSON/],
    [
      "an unknown version",
      `#run=${await deflate('{"v":9,"input":["1\\n"]}')}`,
      /a version this page does not read/,
    ],
    // Some KB of link that would unpack to 20 MB of code, and code and
    // input each just over 1 MB: too large, decoded no further than that.
    [
      "code of 20 MB",
      `#run=${await deflate(JSON.stringify({ v: 1, code: "a".repeat(20e6), input: [] }))}`,
      /\(a link's code and its input may each be 1 MB at most\)/,
    ],
    [
      "code just over 1 MB",
      `#run=${await deflate(JSON.stringify({ v: 1, code: `//${"x".repeat(1e6)}\nint main() {}\n`, input: [] }))}`,
      /too large/,
    ],
    [
      "input just over 1 MB",
      `#run=${await deflate(JSON.stringify({ v: 1, input: Array(100001).fill("123456789\n") }))}`,
      /too large/,
    ],
  ];
  for (const [name, hash, why] of cases) {
    await withPage(`compare_two.html${hash}`, {}, async (page) => {
      assert.equal(await settled(page), "waiting", name);
      await page.waitForFunction(() => document.getElementById("link-status-run").textContent);
      const said = await page.textContent("#link-status-run");
      assert.match(
        said,
        /^This link is (damaged|too large) \(.+\), so the shipped program runs as usual\.$/,
        name,
      );
      assert.match(said, why, name);
      const state = await terminalState(page);
      assert.deepEqual([state.edited, state.input], [false, []], name);
      assert.equal(await page.evaluate(() => globalThis.site.editor.editor), null, name);
      assert.equal(
        await page.evaluate(() => document.activeElement?.closest("#terminal") !== null),
        true,
        `${name}: the terminal has the keyboard`,
      );
      if (name === "bad base64") await snap(page, "damaged");
    });
  }
});

test("a link's step past the run's last says so, and the last step is shown", async () => {
  const href = `compare_two.html${await encodeLink({ input: ["5 3\n"], step: 9999 })}`;
  await withPage(href, {}, async (page) => {
    await page.waitForFunction(() => globalThis.site.stepper?.step > 0);
    await page.waitForFunction(() => document.getElementById("link-status-run").textContent);
    const { step, count } = await page.evaluate(() => ({
      step: globalThis.site.stepper.step,
      count: globalThis.site.stepper.trace.steps.length,
    }));
    assert.equal(step, count - 1);
    assert.equal(
      await page.textContent("#link-status-run"),
      `The link's step 10000 is past the run's last step, ${count}: the last step is shown.`,
    );
  });
});

test("a page opened at a guide's anchor keeps it, and the terminal leaves the focus alone", () =>
  withPage("compare_two.html#the-code", {}, async (page) => {
    assert.equal(await settled(page), "waiting");
    assert.equal(await page.evaluate(() => location.hash), "#the-code");
    assert.equal(
      await page.evaluate(() => document.activeElement?.closest("#terminal") ?? null),
      null,
    );
    assert.equal(await page.textContent("#link-status-run"), "");
  }));

test("every program's link with a one-line edit and its guide's first session is at most 2,000 characters", async () => {
  const lengths = [];
  for (const program of programs) {
    const code = shipped(program).split("\n");
    // One line changed: the longest, where an edit costs the most.
    const at = code.reduce((best, line, i) => (line.length > code[best].length ? i : best), 0);
    code[at] = `${code[at]} // changed`;
    const first = sessions(program)[0];
    const lines = first ? typedLines(program, first.screen) : [];
    assert.ok(lines, `${program}: its first session is what the program shows`);
    await withPage(`${program}.html`, {}, async (page) => {
      await page.waitForFunction(() => globalThis.site?.link);
      const href = await page.evaluate((held) => globalThis.site.link.href(held), {
        code: code.join("\n"),
        input: lines.map((line) => `${line}\n`),
      });
      lengths.push([program, href.length]);
    });
  }
  const over = lengths.filter(([, length]) => length > 2000);
  assert.deepEqual(over, [], `links over 2,000 characters (all: ${JSON.stringify(lengths)})`);
});

test("Copy link, what it says and the stepper's own break no WCAG 2.2 A or AA rule, light and dark", async () => {
  for (const scheme of ["light", "dark"]) {
    await withPage("compare_two.html", { axe: true }, async (page) => {
      await page.emulateMedia({ colorScheme: scheme });
      await settled(page);
      await copyLink(page, "link-copy-run");
      await page.waitForFunction(() => document.getElementById("link-status-run").textContent);
      assert.deepEqual(await violations(page), [], `${scheme}, copied`);
      await button(page, "Step through").click();
      await page.evaluate(() => globalThis.site.stepper.shown());
      await copyLink(page, "link-copy-step");
      await page.waitForFunction(() => document.getElementById("link-status-step").textContent);
      assert.deepEqual(await violations(page), [], `${scheme}, stepping`);
      if (scheme === "dark") await snap(page, "stepping-dark");
    });
  }
});
