// A program's page in a course page's frame (?embed), and the home page's
// Use this in a course, which gives the line to put it there. The host page
// is made of the home page's own iframe line, the frame sized 320 by 480 and
// 800 by 600, the host and the site both served over http (as two origins)
// and both opened from disk. In the frame: only the terminal and the code,
// no header, footer or pager; no page scroll beside the parts' own (the
// document no wider or taller than the frame); axe finds nothing; the
// terminal takes typing; no policy violation or error. ?embed=step with a
// #run= link opens the stepper at the link's step, in the frame, and a link
// with an edit runs the edit there.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, test } from "node:test";
import { pathToFileURL } from "node:url";
import { encodeLink } from "../page/core/link.js";
import { addAxe, axeOwnError, browserAndServer, serveSite } from "./browser.mjs";
import { COMPILE_MS } from "./editing.mjs";
import { root, screenshotDir, siteDir } from "./programs.mjs";

mkdirSync(screenshotDir, { recursive: true });
const held = browserAndServer();
const tags = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "wcag22aa"];

// The host pages' folder, served as an origin of its own.
const hostDir = mkdtempSync(path.join(os.tmpdir(), "embed-host-"));
let hostServer = null;
after(() => {
  hostServer?.close();
  rmSync(hostDir, { recursive: true, force: true });
});

const fromHtml = (html) =>
  html
    .replace(/&lt;/g, "<")
    .replace(/&gt;/g, ">")
    .replace(/&quot;/g, '"')
    .replace(/&amp;/g, "&");

// The home page's iframe line, as built.
function iframeLine() {
  const home = readFileSync(path.join(siteDir, "index.html"), "utf8");
  const [, code] = /<code id="embed-line">([^<]*)<\/code>/.exec(home) ?? [];
  assert.ok(code, "the home page has its iframe line");
  return fromHtml(code);
}

// A host page of the iframe line, its frame pointed at src and sized.
function hostPage(name, src, width, height) {
  const line = iframeLine()
    .replace(/src="[^"]*"/, `src="${src}"`)
    .replace(/width="\d+"/, `width="${width}"`)
    .replace(/height="\d+"/, `height="${height}"`);
  writeFileSync(
    path.join(hostDir, name),
    `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>A course page</title><link rel="icon" href="data:,"></head><body><h1>Lesson 3</h1>${line}</body></html>\n`,
  );
}

// Opens a host page; returns it, its frame (once the program's terminal has
// settled in it), and the errors and policy violations heard so far.
// Every request that is not for a file of the site or the host page is
// refused and listed in outside: the pages use no network beyond them.
async function openHost(url, siteBase) {
  const context = await held.browser.newContext({ viewport: { width: 1000, height: 760 } });
  await context.addInitScript(() => {
    document.addEventListener("securitypolicyviolation", (event) => {
      document.documentElement.dataset.violations = `${document.documentElement.dataset.violations ?? ""}${event.violatedDirective} ${event.blockedURI}\n`;
    });
  });
  const page = await context.newPage();
  const errors = [];
  const outside = [];
  await page.route("**/*", (route) => {
    const address = route.request().url();
    if (address.startsWith(siteBase) || address === url) return route.continue();
    outside.push(address);
    return route.abort("blockedbyclient");
  });
  page.on("console", (message) => {
    if (message.type() === "error") errors.push(`console: ${message.text()}`);
  });
  page.on("pageerror", (error) => errors.push(`page error: ${error.message}`));
  await page.goto(url, { waitUntil: "load" });
  const frame = await (await page.waitForSelector("iframe")).contentFrame();
  await frame.waitForFunction(() => globalThis.site?.terminal);
  await frame.evaluate(() => globalThis.site.terminal.settled());
  await frame.evaluate(() => document.fonts.ready);
  return { page, frame, errors, outside, close: () => context.close() };
}

// The frame's document against its viewport, and what shows in it.
const layout = (frame) =>
  frame.evaluate(() => {
    const shows = (selector) => {
      const element = document.querySelector(selector);
      if (!element) return false;
      const box = element.getBoundingClientRect();
      return (
        element.checkVisibility() &&
        box.width > 0 &&
        box.height > 0 &&
        box.top < innerHeight &&
        box.left < innerWidth
      );
    };
    const root = document.documentElement;
    return {
      size: [innerWidth, innerHeight],
      scroll: [
        Math.max(root.scrollWidth, document.body.scrollWidth),
        Math.max(root.scrollHeight, document.body.scrollHeight),
      ],
      shown: Object.fromEntries(
        [
          ["header", "header.top"],
          ["footer", "footer"],
          ["pager", ".pager"],
          ["sessions", ".run-sessions"],
          ["terminal", "#terminal"],
          ["code", "#main-cpp pre"],
          ["stepThrough", "#step-start"],
          ["stepper", "#stepper"],
        ].map(([name, selector]) => [name, shows(selector)]),
      ),
      violations: root.dataset.violations ?? "",
    };
  });

// The policy's violations but axe's own: its reads of the style sheets,
// which the policy refuses (connect-src), once axe has run.
const pageOwn = (violations) =>
  violations
    .split("\n")
    .filter((line) => line && !line.startsWith("connect-src "))
    .join("\n");

async function axeViolations(frame) {
  await addAxe(frame);
  return frame.evaluate(async (values) => {
    const result = await globalThis.axe.run(document, { runOnly: { type: "tag", values } });
    return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(", ")}`);
  }, tags);
}

// The site's and the host's addresses: over http (two origins), or from disk.
async function hosts() {
  hostServer ??= await serveSite(hostDir);
  return [
    ["http", held.server.base, hostServer.base],
    ["file", pathToFileURL(siteDir + path.sep).href, pathToFileURL(hostDir + path.sep).href],
  ];
}

// No errors in the page (axe's own aside), and no request for a file not the site's.
function assertClean(view, what) {
  assert.deepEqual(
    view.errors.filter((error) => !axeOwnError.test(error)),
    [],
    `${what}: errors`,
  );
  assert.deepEqual(view.outside, [], `${what}: requests for files not the site's`);
}

test("?embed in a frame of 320×480 and 800×600: the terminal and the code alone, no page scroll, no axe finding, over http and from disk", async () => {
  for (const [kind, siteBase, hostBase] of await hosts()) {
    for (const [width, height] of [
      [320, 480],
      [800, 600],
    ]) {
      const what = `${kind}, ${width}×${height}`;
      const name = `host-${width}.html`;
      hostPage(name, `${siteBase}compare_two.html?embed`, width, height);
      const view = await openHost(`${hostBase}${name}`, siteBase);
      try {
        const { frame, page } = view;
        const seen = await layout(frame);
        assert.deepEqual(seen.size, [width, height], `${what}: the frame's size`);
        assert.ok(
          seen.scroll[0] <= width && seen.scroll[1] <= height,
          `${what}: the page scrolls (${seen.scroll.join("×")})`,
        );
        assert.deepEqual(
          seen.shown,
          {
            header: false,
            footer: false,
            pager: false,
            sessions: false,
            terminal: true,
            code: true,
            stepThrough: false,
            stepper: false,
          },
          what,
        );
        assert.equal(seen.violations, "", `${what}: policy violations`);
        assert.deepEqual(await axeViolations(frame), [], `${what}: axe`);
        // The terminal takes typing in the frame.
        await frame.click("#terminal");
        await page.keyboard.type("5 7");
        await page.keyboard.press("Enter");
        await frame.waitForFunction(() => globalThis.site.terminal.state === "exited");
        assert.match(
          await frame.evaluate(() => globalThis.site.terminal.shown),
          /b is greater than a/,
          what,
        );
        assert.equal(pageOwn((await layout(frame)).violations), "", `${what}: policy violations`);
        await page.screenshot({
          path: path.join(screenshotDir, `embed-${kind}-${width}x${height}.png`),
        });
        assertClean(view, what);
      } finally {
        await view.close();
      }
    }
  }
});

test("?embed=step with a #run= link opens the stepper at the link's step, in the frame, with no page scroll", async () => {
  const hash = await encodeLink({ input: ["20 10\n"], step: 3 });
  for (const [kind, siteBase, hostBase] of await hosts()) {
    for (const [width, height] of [
      [320, 480],
      [800, 600],
    ]) {
      const what = `${kind}, ${width}×${height}`;
      const name = `step-${width}.html`;
      hostPage(name, `${siteBase}compare_two.html?embed=step${hash}`, width, height);
      const view = await openHost(`${hostBase}${name}`, siteBase);
      try {
        const { frame, page } = view;
        await frame.waitForFunction(() => globalThis.site.stepper.step === 3, null, {
          timeout: 60000,
        });
        await frame.evaluate(() => globalThis.site.stepper.shown());
        const seen = await layout(frame);
        assert.ok(
          seen.scroll[0] <= width && seen.scroll[1] <= height,
          `${what}: the page scrolls (${seen.scroll.join("×")})`,
        );
        assert.equal(seen.shown.stepper, true, `${what}: the stepper shows`);
        assert.equal(seen.shown.terminal, false, `${what}: the stepper has the terminal's place`);
        assert.deepEqual(
          await frame.evaluate(() =>
            globalThis.site.stepper.chunks.map((c) => new TextDecoder().decode(c)),
          ),
          ["20 10\n"],
          `${what}: the link's input`,
        );
        assert.equal(seen.violations, "", `${what}: policy violations`);
        assert.deepEqual(await axeViolations(frame), [], `${what}: axe`);
        // Back to the terminal: Step through is offered under it.
        await frame.click("#step-leave");
        const back = await layout(frame);
        assert.equal(back.shown.stepThrough, true, `${what}: Step through is offered`);
        assert.ok(back.scroll[1] <= height, `${what}: the page scrolls after stepping`);
        assert.equal(pageOwn(back.violations), "", `${what}: policy violations`);
        if (kind === "file" || width === 320) {
          await frame.click("#step-start");
          await frame.evaluate(() => globalThis.site.stepper.shown());
          await page.screenshot({
            path: path.join(screenshotDir, `embed-step-${kind}-${width}x${height}.png`),
          });
        }
        assertClean(view, what);
      } finally {
        await view.close();
      }
    }
  }
});

// What of the frame's page is in sight and uncovered, each part by its
// selector ("" where it is, else why not), and every box that scrolls
// without a cue that it does: a shadow in its background, a sticky shadow
// after it, or Edit's bar held at its foot.
const frameSight = (frame, parts) =>
  frame.evaluate((parts) => {
    const why = (element) => {
      if (!element?.checkVisibility()) return "not shown";
      const box = element.getBoundingClientRect();
      let [top, bottom] = [Math.max(box.top, 0), Math.min(box.bottom, innerHeight)];
      for (let up = element.parentElement; up; up = up.parentElement) {
        if (getComputedStyle(up).overflowY === "visible") continue;
        const clip = up.getBoundingClientRect();
        top = Math.max(top, clip.top);
        bottom = Math.min(bottom, clip.bottom);
      }
      if (bottom - top < Math.min(box.height, 12) - 1)
        return `out of sight (${Math.round(box.top)}..${Math.round(box.bottom)})`;
      const hit = document.elementFromPoint(
        box.left + Math.min(box.width / 2, 12),
        (top + bottom) / 2,
      );
      return hit === element || element.contains(hit)
        ? ""
        : `under ${hit?.tagName.toLowerCase()}.${hit?.className}`;
    };
    const uncued = [...document.querySelectorAll("body *")]
      .filter((element) => {
        const style = getComputedStyle(element);
        const scrolls = (overflow, size, client) =>
          /auto|scroll/.test(overflow) && size > client + 1;
        return (
          element.checkVisibility() &&
          (scrolls(style.overflowY, element.scrollHeight, element.clientHeight) ||
            scrolls(style.overflowX, element.scrollWidth, element.clientWidth)) &&
          !/gradient/.test(style.backgroundImage) &&
          getComputedStyle(element, "::after").position !== "sticky" &&
          !element.querySelector(":scope > .source > .edit-bar")
        );
      })
      .map((element) => `${element.tagName.toLowerCase()}.${element.className}#${element.id}`);
    return {
      ...Object.fromEntries(
        Object.entries(parts).map(([name, s]) => [name, why(document.querySelector(s))]),
      ),
      uncued,
    };
  }, parts);

// A course frame of each size from the smallest up: Step through in sight
// on arrival where the terminal and the code are side by side; after it, the line
// about to run, the variables (the first of them) and Next in sight
// together, and Step over and Step out (salary_tax's lambda), mid-run; no
// page scroll; every box that scrolls shows that it does. Screenshots light
// and dark at 320×480 and 800×600.
test("?embed=step in frames from 320×480 up: Step through on arrival, then the line, the variables and Next together", async () => {
  const hash = await encodeLink({ input: ["45000\n"], step: 12 });
  const inSight = {
    line: "#step-code .line.current",
    variable: "#step-locals tr",
    next: "#step-next",
    over: "#step-over",
  };
  for (const [kind, siteBase, hostBase] of await hosts()) {
    for (const [width, height] of [
      [320, 480],
      [480, 640],
      [800, 600],
      [1280, 720],
    ]) {
      const what = `${kind}, ${width}×${height}`;
      const name = `sizes-${width}.html`;
      hostPage(name, `${siteBase}salary_tax.html?embed=step`, width, height);
      const view = await openHost(`${hostBase}${name}`, siteBase);
      try {
        const { frame, page } = view;
        const arrival = await frameSight(frame, { stepThrough: "#step-start" });
        assert.deepEqual(arrival.uncued, [], `${what}: boxes that scroll with no cue`);
        if (width >= 800) assert.equal(arrival.stepThrough, "", `${what}: Step through`);
        // The link's run and step, as Step through would show it mid-run.
        await frame.evaluate((hash) => {
          location.hash = hash;
        }, hash);
        await frame.waitForFunction(() => globalThis.site.stepper?.step === 12, null, {
          timeout: 60000,
        });
        await frame.evaluate(() => globalThis.site.stepper.shown());
        const seen = await frameSight(frame, inSight);
        assert.deepEqual(seen, { line: "", variable: "", next: "", over: "", uncued: [] }, what);
        const [scrollWidth, scrollHeight] = await frame.evaluate(() => [
          document.documentElement.scrollWidth,
          document.documentElement.scrollHeight,
        ]);
        assert.ok(scrollWidth <= width && scrollHeight <= height, `${what}: the page scrolls`);
        if (kind === "file" && width <= 800) {
          for (const colorScheme of ["light", "dark"]) {
            await page.emulateMedia({ colorScheme });
            await page.screenshot({
              path: path.join(
                screenshotDir,
                `embed-step-mid-${width}x${height}-${colorScheme}.png`,
              ),
            });
          }
          if (width === 320) assert.deepEqual(await axeViolations(frame), [], `${what}: axe`);
        }
        assertClean(view, what);
      } finally {
        await view.close();
      }
    }
  }
});

test("the home page's Use this in a course: the iframe line, its copy button, and For teachers' link to it", async () => {
  const context = await held.browser.newContext({ viewport: { width: 1280, height: 900 } });
  try {
    const page = await context.newPage();
    await page.goto(`${held.server.base}index.html`);
    const teachers = page.locator("h2#for-teachers + p a");
    assert.equal(await teachers.getAttribute("href"), "#use-this-in-a-course");
    assert.equal(await page.locator("h2#use-this-in-a-course").count(), 1);
    // Served, the line's address is whole: it works pasted into a course page.
    const line = await page.textContent("#embed-line");
    assert.match(
      line,
      new RegExp(
        `^<iframe src="${held.server.base.replace(/[.]/g, "\\.")}compare_two\\.html\\?embed" title="[^"]+" width="\\d+" height="\\d+"></iframe>$`,
      ),
    );
    await context.grantPermissions(["clipboard-read", "clipboard-write"]);
    await page.click("button.embed-copy");
    await page.waitForFunction(
      () => document.getElementById("embed-copy-status").textContent !== "",
    );
    assert.equal(await page.textContent("#embed-copy-status"), "The iframe line is copied.");
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), line);
    // Not a word of the README that the site does not hold.
    assert.doesNotMatch(await page.textContent("main"), /README/);
    await page.locator("h2#use-this-in-a-course").scrollIntoViewIfNeeded();
    await page.evaluate(() =>
      document.getElementById("use-this-in-a-course").scrollIntoView({ block: "start" }),
    );
    await page.screenshot({ path: path.join(screenshotDir, "home-course-1280.png") });
    await page.setViewportSize({ width: 390, height: 800 });
    await page.evaluate(() =>
      document.getElementById("use-this-in-a-course").scrollIntoView({ block: "start" }),
    );
    await page.screenshot({ path: path.join(screenshotDir, "home-course-390.png") });
    // From disk, the line stays relative to the site's folder.
    await page.goto(pathToFileURL(path.join(siteDir, "index.html")).href);
    assert.match(await page.textContent("#embed-line"), /src="compare_two\.html\?embed"/);
  } finally {
    await context.close();
  }
});

test("?embed with a #run= link that holds an edit runs the edit, with the link's input, in a frame of 320×480", async () => {
  const source = readFileSync(path.join(root, "compare_two/main.cpp"), "utf8");
  const code = source.replace('"a is greater than b"', '"a is the greater"');
  assert.notEqual(code, source, "compare_two/main.cpp has changed: the edit needs a new recipe");
  const hash = await encodeLink({ code, input: ["20 10\n"] });
  const siteBase = pathToFileURL(siteDir + path.sep).href;
  hostPage("edit-320.html", `${siteBase}compare_two.html?embed${hash}`, 320, 480);
  const view = await openHost(pathToFileURL(path.join(hostDir, "edit-320.html")).href, siteBase);
  try {
    const { frame } = view;
    await frame.waitForFunction(
      () => globalThis.site.terminal.edited && globalThis.site.terminal.state === "exited",
      null,
      { timeout: COMPILE_MS },
    );
    assert.match(await frame.evaluate(() => globalThis.site.terminal.shown), /a is the greater/);
    const seen = await layout(frame);
    assert.ok(
      seen.scroll[0] <= 320 && seen.scroll[1] <= 480,
      `the page scrolls with the editor open (${seen.scroll.join("×")})`,
    );
    assert.equal(seen.shown.terminal, true);
    // Run, in the code's box, is in sight with the editor open.
    assert.deepEqual(await frameSight(frame, { run: "#edit-run" }), { run: "", uncued: [] });
    assert.equal(seen.violations, "", "policy violations");
    assert.deepEqual(await axeViolations(frame), [], "axe");
    await view.page.screenshot({ path: path.join(screenshotDir, "embed-edit-file-320x480.png") });
    assert.deepEqual(
      view.errors.filter((error) => !axeOwnError.test(error)),
      [],
      "errors",
    );
    assert.deepEqual(view.outside, [], "requests for files not the site's");
  } finally {
    await view.close();
  }
});
