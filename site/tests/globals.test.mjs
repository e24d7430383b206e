// A page defines one global of its own, `site` (docs/design.md): after a
// run, a session typed in and stepped through, an edit compiled and run,
// and a link copied, the page's window has no other property that a fresh
// about:blank frame's window lacks.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { launchBrowser, openSitePage } from "./browser.mjs";
import { siteDir } from "./programs.mjs";
import { settled } from "./term.mjs";

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser?.close());

// The window's own names that a blank frame's window has not.
const ownGlobals = (page) =>
  page.evaluate(() => {
    const frame = document.createElement("iframe");
    frame.src = "about:blank";
    frame.hidden = true;
    document.body.append(frame);
    const blank = new Set(Object.getOwnPropertyNames(frame.contentWindow));
    frame.remove();
    return Object.getOwnPropertyNames(window).filter((name) => !blank.has(name));
  });

const compiler = existsSync(path.join(siteDir, "assets/clang/toolchain.js"));

test("a program's page defines only `site`, after running, stepping and editing", async () => {
  const opened = await openSitePage(browser, "times_table.html");
  const { page } = opened;
  try {
    await settled(page);
    assert.deepEqual(await ownGlobals(page), ["site"], "on load");
    // A session typed in and stepped through.
    await page.locator("button.step-session").first().click();
    await page.evaluate(() => globalThis.site.stepper.shown());
    await page.click("#step-next");
    assert.deepEqual(await ownGlobals(page), ["site"], "stepping");
    await page.click("#step-leave");
    // The editor, and an edit compiled in the page and run.
    await page.getByRole("button", { name: "Edit", exact: true }).click();
    await page.waitForSelector(".cm-content");
    if (compiler) {
      await page.getByRole("button", { name: "Run", exact: true }).click();
      await page.waitForFunction(() => globalThis.site.editor.edited, null, { timeout: 240000 });
      assert.equal(await settled(page), "waiting");
    }
    // A link copied.
    await page.click("#link-copy-run");
    await page.waitForFunction(() => document.getElementById("link-status-run").textContent);
    assert.deepEqual(
      Object.keys(await page.evaluate(() => globalThis.site)).sort(),
      ["editor", "files", "lazy", "link", "prediction", "stepper", "terminal", "worksheet"],
      "site's members",
    );
    assert.deepEqual(await ownGlobals(page), ["site"], compiler ? "after an edit ran" : "editing");
    assert.deepEqual(opened.errors, []);
  } finally {
    await opened.close();
  }
});

test("the home, reading and licences pages define none but `site`, if any", async () => {
  for (const name of ["index.html", "reading.html", "licenses.html"]) {
    const opened = await openSitePage(browser, name);
    try {
      const extra = (await ownGlobals(opened.page)).filter((global) => global !== "site");
      assert.deepEqual(extra, [], name);
      assert.deepEqual(opened.errors, [], name);
    } finally {
      await opened.close();
    }
  }
});
