// A program's page for every reader, in Chromium: the keyboard reaches each
// control in order, through the terminal and out of it, and each shows
// where the focus is; the copy buttons copy exactly; the theme switch
// remembers its choice; print, forced colours, less motion, a phone and a
// browser without JavaScript each get what they need. Screenshots of the
// light and dark themes, a phone, and print (a PDF and a picture) go to
// SCREENSHOT_DIR.

import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { launchBrowser, openSitePage } from "./browser.mjs";
import { programs, root as repoDir, screenshotDir, sessions, siteDir } from "./programs.mjs";

let browser;
before(async () => {
  assert.ok(fs.existsSync(path.join(siteDir, "index.html")), `no site built in ${siteDir}`);
  fs.mkdirSync(screenshotDir, { recursive: true });
  browser = await launchBrowser();
});
after(() => browser?.close());

async function open(name, options = {}) {
  const view = await openSitePage(browser, `${name}.html`, options);
  await view.page.waitForFunction(
    () => document.getElementById("terminal-status").textContent !== "",
  );
  await view.page.evaluate(() => document.fonts.ready);
  return view;
}

// The page's controls that Tab should reach, in the page's order: each is
// tagged with its place in data-walk. The terminal takes the keyboard in
// xterm.js's text area.
function tagControls() {
  const selector = "a[href], button, input, select, textarea, summary, [tabindex]";
  const reachable = [...document.querySelectorAll(selector)].filter(
    (element) =>
      element.tabIndex >= 0 &&
      !element.disabled &&
      !element.closest("[hidden], [inert]") &&
      (element.getClientRects().length > 0 || element.matches(".xterm-helper-textarea")) &&
      getComputedStyle(element).visibility !== "hidden",
  );
  for (const [i, element] of reachable.entries()) element.dataset.walk = String(i);
  return reachable.map((element) => {
    const name = element.getAttribute("aria-label") || element.textContent.trim().slice(0, 30);
    return `${element.tagName.toLowerCase()}${element.id ? `#${element.id}` : ""} ${name}`;
  });
}

// Where the focus is, and whether it shows: a ring (an outline of 2 px or
// more) on the element, or for the terminal's text area on the terminal.
function focusNow() {
  const element = document.activeElement;
  if (!element || element === document.body) return { walk: null, ring: false };
  const ringed = element.matches(".xterm-helper-textarea") ? element.closest("#terminal") : element;
  const style = getComputedStyle(ringed);
  return {
    walk: element.dataset.walk ?? `untagged ${element.tagName} ${element.className}`,
    ring: style.outlineStyle !== "none" && parseFloat(style.outlineWidth) >= 2,
  };
}

for (const [width, name] of [
  [1280, "loop_break"],
  [390, "salary_tax"],
]) {
  test(`at ${width} px, Tab walks ${name}'s controls in order, through the terminal, each with a ring`, async () => {
    const view = await open(name, { width, height: 800 });
    try {
      const { page } = view;
      const controls = await page.evaluate(tagControls);
      assert.ok(
        controls.some((c) => c.startsWith("textarea")),
        "the terminal is among the controls",
      );
      // From the top of the page, with nothing focused.
      await page.evaluate(() => document.activeElement?.blur());
      await page.mouse.click(2, 2);
      const walked = [];
      for (let i = 0; i <= controls.length; i++) {
        await page.keyboard.press("Tab");
        const now = await page.evaluate(focusNow);
        if (now.walk === null) break; // out of the page, past its last control
        walked.push(now.walk);
        assert.ok(now.ring, `${controls[Number(now.walk)] ?? now.walk} shows no focus ring`);
      }
      assert.deepEqual(
        walked.map((k) => controls[Number(k)] ?? k),
        controls,
      );
    } finally {
      await view.close();
    }
  });
}

test("the copy buttons copy the code, byte for byte, and each session as in the guide, and say so", async () => {
  const name = "greeting_select";
  const view = await open(name);
  try {
    const { page } = view;
    await page.context().grantPermissions(["clipboard-read", "clipboard-write"]);
    const copied = async (button) => {
      await page.evaluate(() => {
        document.getElementById("copy-status").textContent = "";
        return navigator.clipboard.writeText("before");
      });
      await button.click();
      // What the page says, and the button's label as it says it, read in
      // the page: the label goes back to Copy 2.5 s on, which a slow
      // machine's round trips to the page may pass.
      const shown = await page.waitForFunction(
        (button) => {
          const said = document.getElementById("copy-status").textContent;
          return said && { said, label: button.textContent };
        },
        await button.elementHandle(),
      );
      const { said, label } = await shown.jsonValue();
      return {
        text: await page.evaluate(() => navigator.clipboard.readText()),
        said,
        label,
      };
    };
    const code = await copied(page.locator("#main-cpp button.copy"));
    assert.equal(code.text, fs.readFileSync(path.join(repoDir, name, "main.cpp"), "utf8"));
    assert.match(code.said, /code is copied/);
    assert.equal(code.label, "Copied");
    assert.equal(await page.getAttribute("#copy-status", "aria-live"), "polite");

    const expected = sessions(name).map(({ text }) => text);
    const buttons = page.locator(".session button.copy");
    assert.equal(await buttons.count(), expected.length);
    for (const [i, text] of expected.entries()) {
      const session = await copied(buttons.nth(i));
      assert.equal(session.text, text, `session ${i + 1}`);
      assert.match(session.said, /session is copied/);
    }
  } finally {
    await view.close();
  }
});

test("the theme switch applies the choice, and the next page opens in it from the start", async () => {
  const view = await open("compare_two", {
    // What the page looks like at its first paint: the theme as the body is first parsed.
    init: () =>
      document.addEventListener("readystatechange", () => {
        if (document.readyState === "interactive" && !globalThis.firstTheme) {
          globalThis.firstTheme = document.documentElement.getAttribute("data-theme");
        }
      }),
  });
  try {
    const { page } = view;
    const background = () => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    const light = await background();
    await page.click('[data-theme-choice="dark"]');
    const dark = await background();
    assert.notEqual(dark, light);
    assert.equal(await page.getAttribute('[data-theme-choice="dark"]', "aria-pressed"), "true");
    await page.screenshot({ path: path.join(screenshotDir, "compare_two-dark-switch.png") });

    await page.goto(page.url().replace("compare_two", "goto_stop"));
    assert.equal(await page.evaluate(() => globalThis.firstTheme), "dark");
    assert.equal(await background(), dark);
    assert.equal(await page.getAttribute('[data-theme-choice="dark"]', "aria-pressed"), "true");

    await page.click('[data-theme-choice="system"]');
    assert.equal(
      await page.evaluate(() => document.documentElement.hasAttribute("data-theme")),
      false,
    );
    await page.emulateMedia({ colorScheme: "dark" });
    assert.equal(await background(), dark, "as the system, dark when the system is");
    await page.emulateMedia({ colorScheme: "light" });
    assert.equal(await background(), light);
  } finally {
    await view.close();
  }
});

test("light, dark and a phone: screenshots, and the phone's chart fits until shown at full size, from its start", async () => {
  for (const [name, colorScheme] of [
    ["loop_break", "light"],
    ["loop_break", "dark"],
    ["salary_tax", "dark"],
  ]) {
    const view = await open(name);
    await view.page.emulateMedia({ colorScheme });
    await view.page.screenshot({
      path: path.join(screenshotDir, `${name}-${colorScheme}.png`),
      fullPage: true,
    });
    await view.close();
  }
  const view = await open("post_eligibility", { width: 390, height: 800 });
  try {
    const { page } = view;
    const chart = () =>
      page.evaluate(() => {
        const box = document.querySelector(".chart-box");
        const svg = box.querySelector("svg").getBoundingClientRect();
        const start = box.querySelector("g.node").getBoundingClientRect();
        const inside = box.getBoundingClientRect();
        return {
          fits: svg.width <= box.clientWidth,
          scrolls: box.scrollWidth > box.clientWidth,
          startShown:
            start.left >= inside.left &&
            start.right <= inside.right &&
            start.top >= inside.top &&
            start.bottom <= inside.bottom,
          pageWidth: document.documentElement.scrollWidth,
        };
      });
    const fitted = await chart();
    assert.ok(fitted.fits && !fitted.scrolls, "the chart is fitted to the width");
    await page.screenshot({
      path: path.join(screenshotDir, "post_eligibility-390.png"),
      fullPage: true,
    });
    await page.click("button.chart-size");
    assert.equal(await page.getAttribute("button.chart-size", "aria-pressed"), "true");
    const full = await chart();
    assert.ok(
      full.scrolls && full.startShown,
      `at full size it scrolls, and opens on its start: ${JSON.stringify(full)}`,
    );
    assert.ok(full.pageWidth <= 390, "the page itself does not scroll sideways");
    assert.equal(
      await page.getAttribute(".chart-box", "tabindex"),
      "0",
      "its box can be scrolled from the keyboard",
    );
    await page
      .locator(".chart")
      .screenshot({ path: path.join(screenshotDir, "post_eligibility-390-chart-full.png") });
    await page.click("button.chart-size");
    assert.ok((await chart()).fits);
  } finally {
    await view.close();
  }
});

// loop_break's chart is too large to print at 8 pt: it is printed in words.
for (const name of ["loop_break", "times_table"]) {
  test(`print shows ${name}'s guide, the code with line numbers, the chart or the chart in words, and the sessions, and no controls`, async () => {
    const view = await open(name);
    try {
      const { page } = view;
      await page.emulateMedia({ media: "print", colorScheme: "dark" });
      const facts = await page.evaluate(() => {
        const shown = (element) =>
          element.getClientRects().length > 0 && getComputedStyle(element).visibility !== "hidden";
        const all = (selector) => [...document.querySelectorAll(selector)];
        const line = document.querySelector("#main-cpp .line");
        return {
          controls: all(
            "button, nav, input, .terminal-bar, #terminal, #terminal-status, .edit-bar, .step-hint",
          )
            .filter(shown)
            .map((e) => e.outerHTML.slice(0, 60)),
          lines: all("#main-cpp .line").filter(shown).length,
          number: getComputedStyle(line, "::before").content,
          inWords: document.querySelector(".chart").dataset.print === "words",
          chart: document.querySelector(".chart-box svg").getBoundingClientRect().width,
          words: all(".chart-words li").filter((li) => shown(li) && li.offsetHeight > 0).length,
          items: all(".chart-words li").length,
          sessions: all(".session-text")
            .filter(shown)
            .map((e) => e.textContent),
          background: getComputedStyle(document.body).backgroundColor,
        };
      });
      assert.deepEqual(facts.controls, [], "controls shown in print");
      assert.equal(
        facts.lines,
        fs
          .readFileSync(path.join(repoDir, name, "main.cpp"), "utf8")
          .trimEnd()
          .split("\n").length,
      );
      assert.equal(facts.number, '"1"');
      assert.equal(facts.inWords, name === "loop_break");
      if (facts.inWords) assert.equal(facts.chart, 0, "the chart too large to print is printed");
      else assert.ok(facts.chart > 400, `the chart is ${facts.chart} px wide`);
      assert.ok(facts.items > 0 && facts.words === facts.items, "the chart in words, in full");
      assert.deepEqual(
        facts.sessions,
        sessions(name).map(({ text }) => text),
      );
      assert.equal(
        facts.background,
        "rgb(255, 255, 255)",
        "light on white, even in the dark theme",
      );
      await page.screenshot({
        path: path.join(screenshotDir, `${name}-print.png`),
        fullPage: true,
      });
      await page.pdf({ path: path.join(screenshotDir, `${name}-print.pdf`), format: "A4" });
    } finally {
      await view.close();
    }
  });
}

// On A4 paper, within the 12 mm margins that the print styles set (186 mm,
// 703 px, wide), no text of any program's page is smaller than 8 pt, a
// chart's labels at the size its box prints them; and the code of a program
// of fewer than 40 lines asks to be kept on one page, which it fits.
test("on paper, no text is smaller than 8 pt, and code of under 40 lines is kept on one page", async () => {
  const problems = [];
  for (const name of programs) {
    const view = await open(name, { width: 703, height: 1000 });
    try {
      const { page } = view;
      await page.emulateMedia({ media: "print" });
      const facts = await page.evaluate(() => {
        const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
        let smallest = { pt: Infinity, text: "" };
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
          const element = node.parentElement;
          if (!node.textContent.trim() || element.getClientRects().length === 0) continue;
          const style = getComputedStyle(element);
          if (style.visibility === "hidden" || element.closest(".visually-hidden, .terminal-log"))
            continue;
          const box = element.getBoundingClientRect();
          if (box.width === 0 || box.height === 0) continue;
          // SVG text at the scale its chart is drawn at.
          const scale = element instanceof SVGGraphicsElement ? element.getScreenCTM().a : 1;
          const pt = parseFloat(style.fontSize) * scale * 0.75;
          if (pt < smallest.pt) smallest = { pt, text: node.textContent.trim().slice(0, 40) };
        }
        const code = document.getElementById("main-cpp");
        return {
          smallest,
          lines: code.querySelectorAll(".line").length,
          keep: getComputedStyle(code).breakInside,
          height: code.getBoundingClientRect().height,
        };
      });
      if (facts.smallest.pt < 8)
        problems.push(`${name}: ${facts.smallest.pt.toFixed(1)} pt, "${facts.smallest.text}"`);
      // A4's 297 mm less its margins: 273 mm, 1032 px.
      if (facts.lines < 40 && (facts.keep !== "avoid" || facts.height > 1032))
        problems.push(
          `${name}: ${facts.lines} lines, ${facts.height} px tall, break-inside ${facts.keep}`,
        );
    } finally {
      await view.close();
    }
  }
  assert.deepEqual(problems, []);
});

test("forced colours keep the terminal's frame and the focus ring; less motion stops the cursor blinking", async () => {
  const view = await open("power_steps");
  try {
    const { page } = view;
    await page.emulateMedia({ forcedColors: "active", reducedMotion: "reduce" });
    await page.click("#terminal");
    const facts = await page.evaluate(() => {
      const terminal = getComputedStyle(document.getElementById("terminal"));
      const animated = [...document.querySelectorAll("#terminal *")].filter(
        (e) => getComputedStyle(e).animationName !== "none",
      );
      return {
        frame: terminal.borderTopStyle !== "none" && parseFloat(terminal.borderTopWidth) >= 1,
        ring: terminal.outlineStyle !== "none" && parseFloat(terminal.outlineWidth) >= 2,
        animated: animated.map((e) => e.className),
      };
    });
    assert.ok(facts.frame, "the terminal has a frame");
    assert.ok(facts.ring, "the focused terminal has a ring");
    assert.deepEqual(facts.animated, [], "animations in the terminal");
  } finally {
    await view.close();
  }
});

test("without JavaScript, the page says what needs it, and the guide, code, chart and sessions read in full", async () => {
  const context = await browser.newContext({
    javaScriptEnabled: false,
    viewport: { width: 1280, height: 800 },
  });
  try {
    const page = await context.newPage();
    const name = "times_table";
    await page.goto(new URL(`${name}.html`, `file://${siteDir}/`).href);
    const facts = await page.evaluate(() => {
      const shown = (element) => element.getClientRects().length > 0;
      return {
        message: [...document.querySelectorAll(".noscript")]
          .filter(shown)
          .map((e) => e.textContent),
        terminal: [...document.querySelectorAll(".run-terminal > :not(noscript, .browser-note)")]
          .filter(shown)
          .map((e) => e.outerHTML.slice(0, 60)),
        buttons: [...document.querySelectorAll("button")].filter(shown).map((e) => e.textContent),
        code: document.querySelector("#main-cpp pre code").textContent,
        chart: shown(document.querySelector(".chart-box svg")),
        sessions: [...document.querySelectorAll(".session-text")]
          .filter(shown)
          .map((e) => e.textContent),
      };
    });
    assert.equal(facts.message.length, 1);
    assert.match(facts.message[0], /terminal.*stepping.*JavaScript/);
    assert.deepEqual(facts.terminal, [], "the terminal's box, empty, is shown");
    assert.deepEqual(facts.buttons, [], "buttons that do nothing without JavaScript");
    assert.equal(
      facts.code,
      fs.readFileSync(path.join(repoDir, name, "main.cpp"), "utf8").replace(/\n$/, ""),
    );
    assert.ok(facts.chart);
    assert.deepEqual(
      facts.sessions,
      sessions(name).map(({ text }) => text),
    );
    await page.screenshot({
      path: path.join(screenshotDir, `${name}-no-javascript.png`),
      fullPage: true,
    });
  } finally {
    await context.close();
  }
});

test("every program page names its parts: headings for what to notice, the code and the chart; two distinct pagers", async () => {
  for (const name of programs) {
    const html = fs.readFileSync(path.join(siteDir, `${name}.html`), "utf8");
    const h2 = [...html.matchAll(/<h2 id="([^"]+)"[^>]*>(.*?)<\/h2>/g)].map(([, id, text]) => [
      id,
      text.replace(/<[^>]+>/g, ""),
    ]);
    assert.ok(
      h2.some(
        ([id, text]) => id === "what-to-notice-in-maincpp" && text === "What to notice in main.cpp",
      ),
      `${name}: ${JSON.stringify(h2)}`,
    );
    assert.ok(
      h2.some(([, text]) => text === `The code: ${name}/main.cpp`),
      `${name}: the code's heading`,
    );
    assert.ok(
      h2.some(([id]) => id === "flow-of-main"),
      `${name}: the chart's heading`,
    );
    const navs = [...html.matchAll(/<nav [^>]*aria-label="([^"]+)"/g)].map((m) => m[1]);
    assert.equal(navs.length, 2);
    assert.equal(new Set(navs).size, 2, `${name}: the pagers share a name`);
  }
});
