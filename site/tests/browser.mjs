// Opening the site's pages in headless Chromium, for the tests.

import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { siteDir } from './programs.mjs';

export { launchChromium as launchBrowser } from '../chromium.mjs';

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
