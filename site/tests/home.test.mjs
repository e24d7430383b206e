// The home page and the weight of the site. The home page, for learners,
// names every program in the build's order, each with a link to its page
// and its guide's opening sentence, and no page of the site shows build,
// test or timing material (that stays in the repository's README). The site
// ships no file that its pages neither load nor link: the pages are reached
// from the home page by their links, and on each program's page "Step
// through" is clicked, which loads the stepper's files (PROGRAM.trace.js
// and assets/trace.js) that a page loads only then. The few files that a
// page loads only on some other action are listed in `lazy` below.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath, pathToFileURL } from "node:url";
import vm from "node:vm";
import { launchBrowser, openSitePage } from "./browser.mjs";
import { programs, root, screenshotDir, siteDir } from "./programs.mjs";
import { settled } from "./term.mjs";

const siteUrl = pathToFileURL(siteDir + path.sep).href;
// A URL or link in the site as the file it names, relative to the site.
const siteFile = (url) => path.relative(siteDir, fileURLToPath(url.replace(/[?#].*$/, "")));

// Files that a page loads only on an action that this test does not take:
// each with the script, loaded by a page, that loads it, and when.
const lazy = {
  "assets/codemirror.js": ["assets/page.js", "when the code is first edited"],
  "assets/compile.js": ["assets/page.js", "when an edit is first run"],
  "assets/clang/toolchain.js": ["assets/compile.js", "when an edit is first run"],
  "assets/flowchart.js": ["assets/page.js", "when the chart of an edit is first shown"],
};

// The in-page compiler's pieces, which its index (assets/clang/toolchain.js)
// lists and compile.js loads from it.
function compilerPieces() {
  const index = path.join(siteDir, "assets/clang/toolchain.js");
  if (!fs.existsSync(index)) return [];
  const context = {};
  vm.runInNewContext(fs.readFileSync(index, "utf8"), context);
  return context.site.files.toolchain.scripts.map(({ src }) => `assets/clang/${src}`);
}

let browser;
// Each page reached from index.html by links, with what it loaded, what it
// links to and its text as shown.
const visited = new Map();

before(async () => {
  fs.mkdirSync(screenshotDir, { recursive: true });
  browser = await launchBrowser();
  const queue = ["index.html"];
  while (queue.length) {
    const name = queue.shift();
    if (visited.has(name)) continue;
    const view = await openSitePage(browser, name);
    try {
      const { page } = view;
      if (await page.$("#step-start")) {
        await settled(page);
        await page.click("#step-start");
        await page.evaluate(() => globalThis.site.stepper.shown());
        assert.equal(await page.isVisible("#stepper"), true, `${name}: the stepper is shown`);
      }
      const hrefs = await page.$$eval("a[href]", (anchors) => anchors.map((a) => a.href));
      const links = hrefs.filter((href) => href.startsWith(siteUrl)).map(siteFile);
      visited.set(name, {
        loaded: view.requests.filter((url) => url.startsWith(siteUrl)).map(siteFile),
        links,
        text: await page.evaluate(() => document.body.innerText),
        errors: view.errors,
      });
      queue.push(...links.filter((file) => file.endsWith(".html")));
    } finally {
      await view.close();
    }
  }
});
after(() => browser?.close());

test("every file in the site is loaded or linked by a page reached from the home page", () => {
  const used = new Set([...visited.values()].flatMap(({ loaded, links }) => [...loaded, ...links]));
  for (const [file, [loader, when]] of Object.entries(lazy)) {
    if (!fs.existsSync(path.join(siteDir, file))) continue;
    const text = fs.readFileSync(path.join(siteDir, loader), "utf8");
    const named = text.includes(`"${file}"`) || text.includes(`"${path.basename(file)}"`);
    const loads = used.has(loader) && named;
    assert.ok(
      loads,
      `${file} is said to be loaded by ${loader} ${when}, but no page loads ${loader} or it names no ${file}`,
    );
    used.add(file);
  }
  if (used.has("assets/clang/toolchain.js")) for (const piece of compilerPieces()) used.add(piece);
  const files = fs
    .readdirSync(siteDir, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => path.relative(siteDir, path.join(entry.parentPath ?? entry.path, entry.name)));
  assert.deepEqual(
    files.filter((file) => !used.has(file)).sort(),
    [],
    "files that no page loads or links",
  );
  // The stepper's files were loaded, by the clicks, on every program's page.
  for (const name of programs) {
    const { loaded, errors } = visited.get(`${name}.html`) ?? { loaded: [], errors: [] };
    for (const file of [`${name}.wasm.js`, `${name}.trace.js`, "assets/trace.js"]) {
      assert.ok(loaded.includes(file), `${name}.html did not load ${file}`);
    }
    assert.deepEqual(errors, [], `${name}.html: errors`);
  }
});

test("no page shows build, test or timing material", () => {
  assert.ok(visited.has("reading.html"), "the home page links the reading page");
  for (const [name, { text }] of visited) {
    if (name === "licenses.html") continue; // licence texts, quoted as they are
    const found =
      text.match(/cmake|ctest|preset|valgrind|benchmark|gtest|googletest|\bCI\b/gi) ?? [];
    assert.deepEqual(found, [], `${name} shows build material`);
  }
});

// The opening bold sentence of a program's guide, as its text reads.
const leadSentence = (name) => {
  const guide = fs.readFileSync(path.join(root, name, "README.md"), "utf8");
  const [, sentence] = /^# .*\n+\*\*([^*]+)\*\*/.exec(guide);
  return sentence.replace(/`/g, "").replace(/\s+/g, " ");
};

// What home.md says a program does, after its name in the list.
const homeSays = (name) => {
  const home = fs.readFileSync(path.join(root, "site/home.md"), "utf8");
  const [, text] = new RegExp(`^\\d+\\. ${name}: ((?:.|\\n(?!\\d+\\.|\\n))+)`, "m").exec(home);
  return text.replace(/`/g, "").replace(/\s+/g, " ");
};

test("the home page lists every program, in order, with its page, what it does and its guide's sentence", async () => {
  const view = await openSitePage(browser, "index.html");
  try {
    const { page } = view;
    const items = await page.$$eval("main ol > li", (lis) =>
      lis.map((li) => ({
        number: li.parentElement.start + [...li.parentElement.children].indexOf(li),
        href: li.querySelector("a")?.getAttribute("href"),
        name: li.querySelector("a")?.textContent,
        does: li.querySelector(".program-does")?.textContent.replace(/\s+/g, " "),
        lead: li.querySelector(".program-lead")?.textContent.replace(/\s+/g, " "),
      })),
    );
    assert.deepEqual(
      items,
      programs.map((name, index) => ({
        number: index + 1,
        href: `${name}.html`,
        name,
        does: homeSays(name),
        lead: leadSentence(name),
      })),
    );
    // What a program does begins with what it asks for, or says that it
    // reads nothing: true of its code.
    for (const name of programs) {
      const reads = fs.readFileSync(path.join(root, name, "main.cpp"), "utf8").includes("std::cin");
      assert.match(homeSays(name), reads ? /^asks for / : /^reads nothing/, name);
    }
    assert.equal(await page.locator("main table").count(), 0, "the home page has no table");
    assert.deepEqual(view.errors, []);

    for (const width of [1280, 390]) {
      await page.setViewportSize({ width, height: 800 });
      await page.evaluate(() => document.fonts.ready);
      await page.screenshot({
        path: path.join(screenshotDir, `home-${width}.png`),
        fullPage: true,
      });
      const pageWidth = await page.evaluate(() => document.documentElement.scrollWidth);
      assert.ok(
        pageWidth <= width,
        `${width} px: the page scrolls sideways (${pageWidth} px wide)`,
      );
    }
  } finally {
    await view.close();
  }
});
