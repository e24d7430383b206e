// Every page carries the site's Content-Security-Policy, and nothing the
// pages do breaks it: a program's page, from disk (file://, where Chromium
// reads 'self' in its own way) and from a web server, with a session typed
// into its terminal and stepped through, the editor opened and an edit
// compiled and run; and the other pages opened. A violation is listened for
// in the page (securitypolicyviolation) and in its console, its Workers'
// included, where Chromium also logs it.
import assert from "node:assert/strict";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { contentSecurityPolicy } from "../build/pages.mjs";
import { browserAndServer, withSitePage } from "./browser.mjs";
import { COMPILE_MS, compiled } from "./editing.mjs";
import { siteDir } from "./programs.mjs";
import { settled } from "./term.mjs";

// The browser, and the site as a static web server serves it, on a port of
// the loopback.
const held = browserAndServer();

const compiler = existsSync(path.join(siteDir, "assets/clang/toolchain.js"));

test("every page has the policy, first in its head, with nothing that allows eval", () => {
  const pages = readdirSync(siteDir).filter((file) => file.endsWith(".html"));
  assert.ok(pages.length > 3);
  for (const file of pages) {
    const html = readFileSync(path.join(siteDir, file), "utf8");
    const policies = [
      ...html.matchAll(/<meta http-equiv="Content-Security-Policy" content="([^"]*)">/g),
    ];
    assert.deepEqual(
      policies.map(([, policy]) => policy),
      [contentSecurityPolicy],
      file,
    );
    // Before any script or style sheet, so that it governs them all.
    assert.ok(html.indexOf(policies[0][0]) < html.search(/<script|<link|<style/), file);
  }
  const directives = new Map(
    contentSecurityPolicy.split("; ").map((directive) => {
      const [name, ...sources] = directive.split(" ");
      return [name, sources];
    }),
  );
  assert.deepEqual(directives.get("default-src"), ["'none'"]);
  assert.ok(!contentSecurityPolicy.includes("'unsafe-eval'"));
  assert.ok(!/\*|https?:|data:/.test(directives.get("script-src").join(" ")));
});

// Opens a page with a listener for the policy's violations (kept in the
// test's own context, never seen by the page's scripts), runs body, and
// holds that there was none, in the page or logged by its Workers.
async function withPolicyWatched(page, base, body) {
  const init = () => {
    const seen = [];
    Object.defineProperty(document, "cspViolations", { value: seen });
    document.addEventListener("securitypolicyviolation", (event) =>
      seen.push(
        `${event.effectiveDirective} ${event.blockedURI} at ${event.sourceFile}:${event.lineNumber}`,
      ),
    );
  };
  await withSitePage(held.browser, page, { base, init }, async (tab, opened) => {
    const workerErrors = [];
    tab.on("worker", (worker) =>
      worker.on("console", (message) => {
        if (message.type() === "error") workerErrors.push(message.text());
      }),
    );
    await body(tab, opened);
    assert.deepEqual(await tab.evaluate(() => document.cspViolations), [], `${page}: violations`);
    assert.deepEqual(workerErrors, [], `${page}: errors in its Workers`);
    assert.deepEqual(opened.outside, [], `${page}: requests outside the site`);
  });
}

for (const [where, base] of [
  ["from disk", () => undefined],
  ["over http", () => held.server.base],
]) {
  test(`a program's page, ${where}: run, stepped, edited and its edit run, within the policy`, async () => {
    await withPolicyWatched("times_table.html", base(), async (page) => {
      // The terminal, typed at: the shipped program's run Worker.
      assert.equal(await settled(page), "waiting");
      await page.evaluate(() => globalThis.site.terminal.focus());
      await page.keyboard.type("3");
      await page.keyboard.press("Enter");
      assert.equal(await settled(page), "exited");
      // A session typed in and stepped through: the trace runtime, its
      // Worker and the traced build's WebAssembly.
      await page.locator("button.step-session").first().click();
      await page.evaluate(() => globalThis.site.stepper.shown());
      await page.click("#step-next");
      await page.click("#step-leave");
      // The editor, and an edit compiled by the page's Clang and run.
      await page.getByRole("button", { name: "Edit", exact: true }).click();
      await page.waitForSelector(".cm-content");
      if (compiler) {
        await page.locator(".cm-content").click();
        await page.keyboard.press("Control+End");
        await page.keyboard.type("\n// an edit\n");
        await page.getByRole("button", { name: "Run", exact: true }).click();
        await compiled(page);
        await page.waitForFunction(() => globalThis.site.terminal.edited, null, {
          timeout: COMPILE_MS,
        });
        assert.equal(await settled(page), "waiting");
        await page.evaluate(() => globalThis.site.terminal.focus());
        await page.keyboard.type("7");
        await page.keyboard.press("Enter");
        assert.equal(await settled(page), "exited");
      }
    });
  });
}

test("the home, reading and licences pages, from disk and over http, within the policy", async () => {
  for (const base of [undefined, held.server.base]) {
    for (const page of ["index.html", "reading.html", "licenses.html"]) {
      await withPolicyWatched(page, base, async (tab) => {
        await tab.waitForLoadState("load");
      });
    }
  }
});
