// Bad cases get a clear message in the page, never a frozen tab or a blank
// box: a program that writes without end or runs without end is stopped,
// and a page whose program cannot be loaded, or a browser without
// WebAssembly, says so. Each runs on a copy of the site with one file
// changed: times_table's program replaced by a planted fault, or its module
// damaged or missing.
import assert from "node:assert/strict";
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { launchBrowser, openSitePage } from "./browser.mjs";
import { plantDir, siteDir } from "./programs.mjs";
import { answer, settled } from "./term.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

const wasmScript = (bytes) => `globalThis.programWasm = "${Buffer.from(bytes).toString("base64")}";\n`;

// Opens times_table's page in a copy of the site in which change(dir) has
// been made, with WebAssembly taken away first if asked.
async function openChanged(change, { withoutWebAssembly = false } = {}) {
  const dir = mkdtempSync(path.join(tmpdir(), "site-"));
  cpSync(siteDir, dir, { recursive: true });
  change(dir);
  const opened = await openSitePage(browser, "times_table.html", {
    dir,
    init: withoutWebAssembly ? () => delete globalThis.WebAssembly : undefined,
  });
  return { ...opened, close: async () => (await opened.close(), rmSync(dir, { recursive: true })) };
}

const plant = (name) => (dir) =>
  writeFileSync(path.join(dir, "times_table.wasm.js"), wasmScript(readFileSync(path.join(plantDir, name + ".wasm"))));

test("a run that writes more than 64 KiB is stopped, with what it wrote and a message", async () => {
  const opened = await openChanged(plant("runaway"));
  try {
    const { page } = opened;
    await settled(page);
    await page.click("#terminal");
    await answer(page, "7");
    assert.equal(await settled(page), "stopped");
    assert.match(await page.textContent("#terminal-status"), /wrote more than 64 KiB, so it was stopped/);
    const shown = await page.evaluate(() => globalThis.siteTerminal.shown);
    assert.match(shown, /^\$ build\/default\/bin\/times_table\r\nEnter a number\r\n7\r\nThe multiplication table is as follows: \r\n7\r\n7\r\n/);
    assert.ok(await page.isVisible("button.run-again"));
    assert.deepEqual(opened.errors, []);
  } finally {
    await opened.close();
  }
});

test("a run that goes on for 5 s is stopped with a message, and the page stays responsive", async () => {
  const opened = await openChanged(plant("silent"));
  try {
    const { page } = opened;
    await settled(page);
    await page.click("#terminal");
    await page.keyboard.type("7");
    const started = Date.now();
    await page.keyboard.press("Enter");
    // The page answers while the program runs.
    assert.equal(await page.evaluate(() => globalThis.siteTerminal.state), "running");
    assert.equal(await settled(page), "stopped");
    const took = Date.now() - started;
    assert.ok(took >= 4900 && took < 8000, `stopped after ${took} ms`);
    assert.match(await page.textContent("#terminal-status"), /ran for 5 s without ending, so it was stopped/);
    // It can run again, and is stopped again.
    await page.click("button.run-again");
    assert.equal(await settled(page), "waiting");
    assert.deepEqual(opened.errors, []);
  } finally {
    await opened.close();
  }
});

const failures = [
  {
    name: "a page whose module file is missing",
    change: (dir) => rmSync(path.join(dir, "times_table.wasm.js")),
    message: /could not be loaded: a file of this page is missing \(times_table\.wasm\.js\)/,
  },
  {
    name: "a page whose module is damaged",
    change: (dir) => writeFileSync(path.join(dir, "times_table.wasm.js"), wasmScript(Buffer.from("not a module"))),
    message: /could not be loaded: its WebAssembly module is damaged/,
  },
  {
    name: "a browser without WebAssembly",
    change: () => {},
    withoutWebAssembly: true,
    message: /This browser cannot run WebAssembly/,
  },
];

for (const { name, change, withoutWebAssembly, message } of failures) {
  test(`${name} says so in the page`, async () => {
    const opened = await openChanged(change, { withoutWebAssembly });
    try {
      const { page } = opened;
      await page.waitForFunction(() => document.getElementById("terminal-status").textContent !== "");
      assert.match(await page.textContent("#terminal-status"), message);
      assert.ok(await page.isVisible("#terminal-status.error"));
      // The terminal's box says it too: it never stays blank.
      assert.match(await page.locator("#terminal").innerText(), message);
      // The rest of the page is there.
      assert.ok(await page.isVisible("pre.session-text"));
    } finally {
      await opened.close();
    }
  });
}
