// Headless Chromium, for drawing the charts and for the tests: Debian's
// chromium (or the browser that CHROMIUM names), driven by playwright-core;
// never a downloaded browser. Playwright adds --no-sandbox itself unless
// asked for the sandbox, so that this runs as root as well as a normal user.
import { execFileSync } from "node:child_process";
import { chromium } from "playwright-core";

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  try {
    return execFileSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" }).trim();
  } catch {
    throw new Error(
      "no chromium on PATH: install Debian's chromium, or set CHROMIUM to the browser to use",
    );
  }
}

/**
 * Starts headless Chromium: the browser that chromiumPath finds.
 * @returns {Promise<import("playwright-core").Browser>}
 */
export function launchChromium() {
  return chromium.launch(options());
}

/**
 * Starts headless Chromium as launchChromium does, with a profile kept in
 * profileDir, as a reader's browser keeps what a page stores from one
 * start to the next.
 * @param {string} profileDir
 * @returns {Promise<import("playwright-core").BrowserContext>}
 */
export function launchChromiumWithProfile(profileDir) {
  return chromium.launchPersistentContext(profileDir, options());
}

const options = () => ({
  executablePath: chromiumPath(),
  headless: true,
  // No update checks, sync or other calls home: this machine may have no network.
  args: [
    "--disable-gpu",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
  ],
});
