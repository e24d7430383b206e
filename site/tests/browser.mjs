// Headless Chromium for the site's tests: Debian's chromium, driven by
// playwright-core, never a downloaded browser.

import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';
import { siteDir } from './programs.mjs';

// The browser: CHROMIUM if set, else chromium found on PATH.
export function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  try {
    return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  } catch {
    throw new Error('no chromium on PATH: install Debian\'s chromium, or set CHROMIUM');
  }
}

// Playwright adds --no-sandbox itself unless asked for the sandbox, so this
// runs as root as well as a normal user.
export function launchBrowser() {
  return chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    args: ['--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
}

// Opens page (a file name in the site, "index.html" say) by its file:// URL
// in a new page of its own, at the given viewport. Every request is recorded;
// one for anything but a file in the site's folder is refused and listed in
// `outside`, and console errors and uncaught page errors are listed in
// `errors`. Close the returned page when done. The site is the built one,
// or a copy in dir, or the one a web server serves at the URL base; init,
// if given, runs in the page before its scripts.
export async function openSitePage(browser, page, { width = 1280, height = 800, dir = siteDir, base, init } = {}) {
  const context = await browser.newContext({ viewport: { width, height } });
  const tab = await context.newPage();
  if (init) await tab.addInitScript(init);
  const siteUrl = base ?? pathToFileURL(dir + path.sep).href;
  const requests = [];
  const outside = [];
  const errors = [];
  await tab.route('**/*', (route) => {
    const url = route.request().url();
    if (url.startsWith(siteUrl)) return route.continue();
    outside.push(url);
    return route.abort('blockedbyclient');
  });
  tab.on('request', (request) => requests.push(request.url()));
  tab.on('console', (message) => {
    if (message.type() === 'error') errors.push(`console: ${message.text()}`);
  });
  tab.on('pageerror', (error) => errors.push(`page error: ${error.message}`));
  await tab.goto(new URL(page, siteUrl).href, { waitUntil: 'load' });
  return {
    page: tab,
    requests,
    outside,
    errors,
    close: () => context.close(),
  };
}
