// Opening the site's pages in headless Chromium, for the tests.

import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import http from "node:http";
import path from "node:path";
import { after, before } from "node:test";
import { fileURLToPath, pathToFileURL } from "node:url";
import { launchChromium } from "../build/chromium.mjs";
import { siteDir } from "./programs.mjs";

export {
  launchChromium as launchBrowser,
  launchChromiumWithProfile as launchBrowserWithProfile,
} from "../build/chromium.mjs";

// axe reads the page's style sheets, which a file:// page may not fetch,
// and which the pages' policy (no connect-src) lets no page fetch: those
// refusals, logged as console errors when they come, are axe's, not the
// page's.
export const axeOwnError =
  /XMLHttpRequest at '[^']+\.css'|Failed to load resource: net::ERR_FAILED|Connecting to '[^']+\.css' violates the following Content Security Policy directive/;

// Puts axe-core into page, once: evaluated by the browser's debugging
// protocol, as the page's policy (script-src 'self', no inline script)
// would refuse a script element of its text.
const axeSource = readFileSync(
  path.join(path.dirname(fileURLToPath(import.meta.url)), "../node_modules/axe-core/axe.min.js"),
  "utf8",
);
export async function addAxe(page) {
  if (!(await page.evaluate(() => "axe" in globalThis))) await page.evaluate(axeSource);
}

// Opens page (a file name in the site, "index.html" say) by its file:// URL
// in a new page of its own, at the given viewport. Every request is recorded;
// one for anything but a file in the site's folder is refused and listed in
// `outside`, and console errors and uncaught page errors are listed in
// `errors`. Close the returned page when done. The site is the built one,
// or a copy in dir, or the one a web server serves at the URL base; init,
// if given, runs in the page before its scripts. browser may be a browser
// with a kept profile (launchBrowserWithProfile's), whose one context
// keeps what its pages store: then the page is opened in that context.
export async function openSitePage(
  browser,
  page,
  { width = 1280, height = 800, dir = siteDir, base, init } = {},
) {
  const profile = typeof browser.newContext !== "function";
  const context = profile ? browser : await browser.newContext({ viewport: { width, height } });
  const tab = await context.newPage();
  if (profile) await tab.setViewportSize({ width, height });
  if (init) await tab.addInitScript(init);
  const siteUrl = base ?? pathToFileURL(dir + path.sep).href;
  const requests = [];
  const outside = [];
  const errors = [];
  await tab.route("**/*", (route) => {
    const url = route.request().url();
    if (url.startsWith(siteUrl)) return route.continue();
    outside.push(url);
    return route.abort("blockedbyclient");
  });
  tab.on("request", (request) => requests.push(request.url()));
  tab.on("console", (message) => {
    if (message.type() === "error") errors.push(`console: ${message.text()}`);
  });
  tab.on("pageerror", (error) => errors.push(`page error: ${error.message}`));
  await tab.goto(new URL(page, siteUrl).href, { waitUntil: "load" });
  return {
    page: tab,
    requests,
    outside,
    errors,
    close: () => (profile ? tab.close() : context.close()),
  };
}

// A static web server of a folder (the built site by default), on this
// machine only, as any static host serves it. Returns its base URL and
// close(); a path outside the folder, or no such file, is a 404.
export async function serveSite(dir = siteDir) {
  const types = {
    ".html": "text/html",
    ".js": "text/javascript",
    ".css": "text/css",
    ".wasm": "application/wasm",
  };
  const server = http.createServer((request, response) => {
    const file = path.join(dir, decodeURIComponent(new URL(request.url, "http://x").pathname));
    if (!file.startsWith(dir + path.sep) || !existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {
      "content-type": types[path.extname(file)] || "application/octet-stream",
    });
    response.end(readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { base: `http://127.0.0.1:${server.address().port}/`, close: () => server.close() };
}

// Opens page as openSitePage does, runs body(page, opened), and then holds
// that the page logged no error, axe's own refused reads aside once the
// test says that axe ran (options.axe, or opened.ranAxe set by the body);
// the page is closed in any case.
export async function withSitePage(browser, page, options, body) {
  const opened = await openSitePage(browser, page, options);
  try {
    await body(opened.page, opened);
    const ranAxe = options.axe || opened.ranAxe;
    assert.deepEqual(
      opened.errors.filter((error) => !(ranAxe && axeOwnError.test(error))),
      [],
    );
  } finally {
    await opened.close();
  }
}

/**
 * The test file's browser and the site served on the loopback, made before
 * its tests and closed after them: a holder whose browser and server are
 * there once the tests run.
 * @returns {{browser: import("playwright-core").Browser, server: {base: string, close: () => void}}}
 */
export function browserAndServer() {
  const held = { browser: null, server: null };
  before(async () => {
    held.browser = await launchChromium();
    held.server = await serveSite();
  });
  after(() => {
    held.server?.close();
    return held.browser?.close();
  });
  return held;
}
