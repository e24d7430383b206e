// The built site's pages, loaded from disk in headless Chromium: they take
// nothing from outside the site and log no error, fit a phone's width, and
// each program's page holds its guide's sessions, its code, its chart, its
// terminal and its previous/next links. Screenshots of every page at 1280
// and 360 px go to SCREENSHOT_DIR (default build/site-screenshots).
//
//   SITE_DIR=build/site node --test site/tests/

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { launchBrowser, openSitePage } from "./browser.mjs";
import {
  programs,
  root as repoDir,
  screenshotDir,
  sessions,
  siteDir,
  wasmDir,
} from "./programs.mjs";

// A guide's ```console blocks, each as its lines joined by "\n".
const guideSessions = (name) => sessions(name).map(({ text }) => text);

let browser;
before(async () => {
  assert.ok(fs.existsSync(path.join(siteDir, "index.html")), `no site built in ${siteDir}`);
  assert.ok(
    path.relative(siteDir, screenshotDir).startsWith(".."),
    "SCREENSHOT_DIR must lie outside the site, which is copied to web hosts as it is",
  );
  fs.mkdirSync(screenshotDir, { recursive: true });
  browser = await launchBrowser();
});
after(() => browser?.close());

test("the README's table lists the programs that the build lists, in its order", () => {
  const readme = fs.readFileSync(path.join(repoDir, "README.md"), "utf8");
  const table = [...readme.matchAll(/^\| \[`(\w+)`\]\(\1\/README\.md\)/gm)].map(
    (match) => match[1],
  );
  assert.deepEqual(table, programs);
});

// Every link of a page that stays in the site names a file that exists, and
// an anchor that exists on that page.
async function brokenLinks(page) {
  const links = await page.$$eval("a[href]", (anchors) =>
    anchors.map((a) => a.getAttribute("href")),
  );
  const broken = [];
  for (const href of new Set(links)) {
    if (/^[a-z]+:/i.test(href)) {
      broken.push(`${href} (leaves the site)`);
      continue;
    }
    const [file, anchor] = href.split("#");
    const target = path.join(
      siteDir,
      file || (await page.evaluate(() => location.pathname.split("/").pop())),
    );
    if (!fs.existsSync(target)) broken.push(`${href} (no such file)`);
    else if (anchor && !fs.readFileSync(target, "utf8").includes(`id="${anchor}"`)) {
      broken.push(`${href} (no such anchor)`);
    }
  }
  return broken;
}

// The toolchain's names, which no page that a learner opens says: a page
// tells what a program does with an input, and docs/platform.md why. The
// licences page names the libraries whose licences it gives.
const toolchainWords = [
  ["libc++", /libc\+\+/i],
  ["libstdc++", /libstdc\+\+/i],
  ["wasi", /wasi/i],
  ["strtof", /strtof/i],
  ["SIGPIPE", /SIGPIPE/],
  ["SIGXFSZ", /SIGXFSZ/],
  ["glibc", /glibc/i],
  ["musl", /\bmusl\b/i],
  ["LLVM", /\bLLVM\b/i],
  ["clang", /\bclang\b/i],
];

for (const name of ["index", "reading", "licenses", ...programs]) {
  test(`${name}.html is self-contained, error-free and fits both widths${name === "licenses" ? "" : ", in a learner's words"}`, async () => {
    for (const width of [1280, 360]) {
      const view = await openSitePage(browser, `${name}.html`, { width, height: 800 });
      try {
        const { page } = view;
        if (programs.includes(name)) {
          // The terminal has started the program once it reports in its status.
          await page.waitForFunction(
            () => document.getElementById("terminal-status").textContent !== "",
          );
        }
        await page.evaluate(() => document.fonts.ready);
        // The licences page, with every text whole, is too tall for a
        // picture of all of it: its first screen is enough to look at.
        await page.screenshot({
          path: path.join(screenshotDir, `${name}-${width}.png`),
          fullPage: name !== "licenses",
        });
        assert.deepEqual(view.outside, [], `${width} px: requests outside the site`);
        assert.deepEqual(view.errors, [], `${width} px: errors`);
        const pageWidth = await page.evaluate(() => document.documentElement.scrollWidth);
        assert.ok(
          pageWidth <= width,
          `${width} px: the page scrolls sideways (${pageWidth} px wide)`,
        );
        if (width === 1280) assert.deepEqual(await brokenLinks(page), [], "broken links");
        if (width === 1280 && name !== "licenses") {
          // All its text, hidden parts too (the editor's notes, say).
          const text = await page.evaluate(() => document.body.textContent);
          const named = toolchainWords.filter(([, pattern]) => pattern.test(text));
          assert.deepEqual(
            named.map(([word]) => word),
            [],
            "the toolchain named on a learner's page",
          );
        }
      } finally {
        await view.close();
      }
    }
  });
}

// What a program's page shows, read from its DOM at 1280 px.
function pageFacts() {
  const text = (selector) => [...document.querySelectorAll(selector)].map((e) => e.textContent);
  const href = (selector) => document.querySelector(selector)?.getAttribute("href") ?? null;
  const terminal = document.getElementById("terminal");
  const svg = document.querySelector("figure.chart svg");
  // A chart label that sticks out of its node's shape by more than a pixel.
  const overflowing = [...(svg?.querySelectorAll("g.node") ?? [])].filter((node) => {
    const shape = node
      .querySelector("rect, path, polygon, circle, ellipse")
      ?.getBoundingClientRect();
    const label = node.querySelector("text")?.getBoundingClientRect();
    return (
      !shape ||
      !label ||
      label.left < shape.left - 1 ||
      label.right > shape.right + 1 ||
      label.top < shape.top - 1 ||
      label.bottom > shape.bottom + 1
    );
  });
  return {
    prev: href("header a[rel=prev]"),
    next: href("header a[rel=next]"),
    index: href('header a[href="index.html"]'),
    footer: [href("footer a[rel=prev]"), href("footer a[rel=next]")],
    // The page's own scripts, not those it adds on need or when idle (the
    // stepper's, loaded ahead), which are marked data-lazy while they load.
    scripts: [...document.querySelectorAll("script:not([data-lazy])")].map((s) => [
      s.getAttribute("src"),
      s.type,
      s.id,
    ]),
    terminalProgram: terminal?.dataset.program,
    terminalTop: terminal?.getBoundingClientRect().top,
    status: terminal?.nextElementSibling?.matches("#terminal-status[role=status]"),
    sessions: text("figure.session > pre.session-text"),
    buttons: text("figure.session > pre.session-text + button.type-session[type=button]").length,
    code: text("#main-cpp pre code.hljs").join(""),
    keywords: document.querySelectorAll("#main-cpp .hljs-keyword").length,
    chartNodes: svg?.querySelectorAll("g.node").length ?? 0,
    chartWidth: svg?.getBoundingClientRect().width ?? 0,
    chartAlt: svg?.closest("[role=img]")?.getAttribute("aria-label") ?? "",
    overflowing: overflowing.map((node) => node.textContent),
    mermaidSource: /\bflowchart (TD|TB|LR)\b|-->/.test(document.body.innerText),
    browserNote: href('.browser-note a[href="reading.html#in-a-web-page"]'),
  };
}

for (const [index, name] of programs.entries()) {
  test(`${name}.html holds its guide, code, chart and terminal`, async () => {
    const view = await openSitePage(browser, `${name}.html`);
    let facts;
    try {
      facts = await view.page.evaluate(pageFacts);
    } finally {
      await view.close();
    }
    const page = (program) => (program ? `${program}.html` : null);
    assert.equal(facts.prev, page(programs[index - 1]), "previous link");
    assert.equal(facts.next, page(programs[index + 1]), "next link");
    assert.deepEqual(facts.footer, [facts.prev, facts.next], "previous and next links at the foot");
    assert.equal(facts.index, "index.html", "link to the index");

    // Classic scripts in this order: the program's bytes, then the page's
    // one bundle, which finds them in site.files. The theme's comes first,
    // in the head, to apply before the page is first drawn.
    assert.deepEqual(facts.scripts, [
      ["assets/theme.js", "", ""],
      [`${name}.wasm.js`, "", "program-wasm"],
      ["assets/page.js", "", ""],
    ]);
    assert.equal(facts.terminalProgram, name);
    assert.ok(facts.status, "the status line directly under the terminal");
    assert.ok(facts.terminalTop < 400, `the terminal starts ${facts.terminalTop} px down the page`);

    assert.deepEqual(facts.sessions, guideSessions(name), "the sessions, exactly as in the guide");
    assert.equal(facts.buttons, facts.sessions.length, "a button under every session");

    const source = fs.readFileSync(path.join(repoDir, name, "main.cpp"), "utf8");
    assert.equal(facts.code, source.replace(/\n$/, ""), "the code is main.cpp, unchanged");
    assert.ok(facts.keywords > 0, "the code is highlighted");

    assert.ok(facts.chartNodes >= 3 && facts.chartWidth > 200, "the chart is drawn");
    assert.match(facts.chartAlt, /flowchart/i, "the chart has a text alternative");
    assert.deepEqual(facts.overflowing, [], "chart labels that stick out of their shapes");
    assert.ok(!facts.mermaidSource, "the page shows Mermaid source");

    assert.equal(
      facts.browserNote !== null,
      name === "salary_tax",
      "the note on how the browser's build reads, linking the reading page",
    );
  });
}

test("each PROGRAM.wasm.js carries the bytes of the program's WebAssembly build", () => {
  for (const name of programs) {
    const script = fs.readFileSync(path.join(siteDir, `${name}.wasm.js`), "utf8");
    const match =
      /^\(\(globalThis\.site \|\|= \{\}\)\.files \|\|= \{\}\)\.wasm = "([A-Za-z0-9+/=]+)";\n$/.exec(
        script,
      );
    assert.ok(match, `${name}.wasm.js is not one assignment of a base64 string`);
    const wasm = fs.readFileSync(path.join(wasmDir, `${name}.wasm`));
    assert.ok(
      Buffer.from(match[1], "base64").equals(wasm),
      `${name}.wasm.js differs from ${name}.wasm`,
    );
  }
});

test("the build stops with a clear message, and leaves the old site, when something is missing", () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "site-build-"));
  try {
    const out = path.join(work, "out");
    fs.mkdirSync(out);
    fs.writeFileSync(path.join(out, "index.html"), "the old site");
    const programsFile = (names) => {
      const file = path.join(work, `programs-${names.join("-")}.txt`);
      fs.writeFileSync(file, `${names.join("\n")}\n`);
      return file;
    };
    const cases = [
      { args: ["--out", out], message: /missing --programs-file, --wasm-dir/ },
      {
        args: [
          "--programs-file",
          programsFile(["no_such_program"]),
          "--wasm-dir",
          work,
          "--out",
          out,
        ],
        message: /cannot read the guide .*no_such_program\/README\.md/,
      },
      {
        args: ["--programs-file", programsFile(["goto_stop"]), "--wasm-dir", work, "--out", out],
        message: /cannot read the WebAssembly build .*goto_stop\.wasm/,
      },
    ];
    for (const { args, message } of cases) {
      let failure;
      try {
        execFileSync(process.execPath, [path.join(repoDir, "site/build/build.mjs"), ...args], {
          stdio: "pipe",
        });
      } catch (error) {
        failure = error;
      }
      assert.ok(failure, `the build succeeded with ${args.join(" ")}`);
      assert.notEqual(failure.status, 0);
      assert.match(failure.stderr.toString(), message);
      assert.equal(fs.readFileSync(path.join(out, "index.html"), "utf8"), "the old site");
    }
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

// assets/site.css is the parts' style files joined in styles.mjs's order,
// each whole; a style file that the order does not name stops the build,
// rather than being left out of the site unseen.
test("site.css holds every part's style file, in order, and a style file left unnamed stops the build", async () => {
  const { buildStyles, styleFiles } = await import("../build/styles.mjs");
  const pageDir = path.join(repoDir, "site/page");
  const built = fs.readFileSync(path.join(siteDir, "assets/site.css"), "utf8");
  let from = 0;
  for (const file of styleFiles) {
    const text = fs.readFileSync(path.join(pageDir, file), "utf8").trimEnd();
    const at = built.indexOf(text, from);
    assert.ok(at >= from, `${file} is not in site.css whole, after the files before it`);
    from = at + text.length;
  }
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "site-styles-"));
  try {
    fs.cpSync(pageDir, work, { recursive: true });
    fs.mkdirSync(path.join(work, "notes"));
    fs.writeFileSync(path.join(work, "notes/notes.css"), ".notes {}\n");
    assert.throws(() => buildStyles(work), /does not name notes\/notes\.css/);
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

// What a part's box shows on the first screen, before any scrolling: the
// part in sight and uncovered (by the sticky bar of Edit, say), at the
// middle of its first line or, for the code, of its box's top.
function inSight(selectors) {
  const seen = {};
  for (const [name, selector] of Object.entries(selectors)) {
    const element = document.querySelector(selector);
    const box = element?.getBoundingClientRect();
    if (!box || !element.checkVisibility() || box.width === 0) {
      seen[name] = "not shown";
      continue;
    }
    const y = Math.min(box.top + 10, box.bottom - 1);
    const hit = document.elementFromPoint(box.left + Math.min(box.width / 2, 40), y);
    seen[name] =
      box.top < 0 || box.bottom > innerHeight || box.right > innerWidth
        ? `out of sight (${Math.round(box.top)}..${Math.round(box.bottom)} of ${innerHeight})`
        : hit !== element && !element.contains(hit)
          ? `under ${hit?.tagName.toLowerCase()}.${hit?.className}`
          : "in sight";
  }
  return seen;
}

// The first screen of a program's page, as it opens: on a laptop the
// terminal, Step through, Edit, and the code beside the terminal; on a
// phone the terminal and Step through. salary_tax has the longest code,
// greeting_fallthrough the longest lead. Screenshots light and dark.
for (const [width, height, parts] of [
  [
    1280,
    800,
    {
      terminal: "#terminal",
      stepThrough: "#step-start",
      edit: "#edit-open",
      code: "#main-cpp .line",
    },
  ],
  [390, 844, { terminal: "#terminal", stepThrough: "#step-start" }],
]) {
  test(`the first screen at ${width}×${height}: ${Object.keys(parts).join(", ")}`, async () => {
    for (const name of ["salary_tax", "greeting_fallthrough"]) {
      const view = await openSitePage(browser, `${name}.html`, { width, height });
      try {
        const { page } = view;
        await page.waitForFunction(() => globalThis.site?.terminal);
        await page.evaluate(() => globalThis.site.terminal.settled());
        await page.waitForSelector("#edit-bar:not([hidden])");
        for (const colorScheme of ["light", "dark"]) {
          await page.emulateMedia({ colorScheme });
          await page.evaluate(() => document.fonts.ready);
          const seen = await page.evaluate(inSight, parts);
          assert.deepEqual(
            seen,
            Object.fromEntries(Object.keys(parts).map((part) => [part, "in sight"])),
            `${name}, ${width}×${height}, ${colorScheme}`,
          );
          await page.screenshot({
            path: path.join(
              screenshotDir,
              `first-screen-${name}-${width}x${height}-${colorScheme}.png`,
            ),
          });
        }
        if (width > 1000) {
          // The code beside the terminal, level with it.
          const [terminal, code] = await page.evaluate(() =>
            ["#terminal", "#main-cpp"].map((s) =>
              document.querySelector(s).getBoundingClientRect().toJSON(),
            ),
          );
          assert.ok(
            code.left >= terminal.right && code.top < terminal.bottom,
            `${name}: the code is beside the terminal`,
          );
        }
        assert.deepEqual(view.errors, []);
      } finally {
        await view.close();
      }
    }
  });
}
