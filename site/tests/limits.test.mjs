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
import { TIME_LIMIT_MS } from "../page/core/limits.js";
import { launchBrowser, openSitePage } from "./browser.mjs";
import { plantDir, siteDir } from "./programs.mjs";
import { answer, screenText, settled, shownAfterCommand } from "./term.mjs";

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser?.close());

const wasmScript = (bytes) =>
  `((globalThis.site ||= {}).files ||= {}).wasm = "${Buffer.from(bytes).toString("base64")}";\n`;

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
  return {
    ...opened,
    close: async () => {
      await opened.close();
      rmSync(dir, { recursive: true });
    },
  };
}

const plant = (name) => (dir) =>
  writeFileSync(
    path.join(dir, "times_table.wasm.js"),
    wasmScript(readFileSync(path.join(plantDir, `${name}.wasm`))),
  );

test("a run that writes more than 64 KiB is stopped, with what it wrote and a message", async () => {
  const opened = await openChanged(plant("runaway"));
  try {
    const { page } = opened;
    await settled(page);
    await page.click("#terminal");
    await answer(page, "7");
    assert.equal(await settled(page), "stopped");
    assert.match(
      await page.textContent("#terminal-status"),
      /wrote more than 64 KiB, so it was stopped/,
    );
    const shown = await page.evaluate(() => globalThis.site.terminal.shown);
    assert.match(
      shown,
      /^\$ build\/default\/bin\/times_table\r\nEnter a number\r\n7\r\nThe multiplication table is as follows: \r\n7\r\n7\r\n/,
    );
    // All 64 KiB of it, and the message after it, on the screen too.
    const message = "\x1b[91mThe program wrote more than 64 KiB, so it was stopped.\x1b[0m\n";
    const text = await shownAfterCommand(page);
    assert.ok(text.endsWith(message));
    assert.equal(text.slice(0, -message.length).replace("\n7\n", "\n").length, 64 * 1024); // less the line typed
    assert.match(
      await screenText(page),
      /\n7\n7\nThe program wrote more than 64 KiB, so it was stopped\.$/,
    );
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
    assert.equal(await page.evaluate(() => globalThis.site.terminal.state), "running");
    assert.equal(await settled(page), "stopped");
    const took = Date.now() - started;
    assert.ok(took >= 4900 && took < 8000, `stopped after ${took} ms`);
    assert.match(
      await page.textContent("#terminal-status"),
      /ran for 5 s without ending, so it was stopped/,
    );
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
    change: (dir) =>
      writeFileSync(path.join(dir, "times_table.wasm.js"), wasmScript(Buffer.from("not a module"))),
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
      await page.waitForFunction(
        () => document.getElementById("terminal-status").textContent !== "",
      );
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

test("what a run writes is on the screen as it writes it, and stays there when the run is stopped", async () => {
  const opened = await openChanged(plant("stall")); // the whole table, then a loop without end
  try {
    const { page } = opened;
    await settled(page);
    await answer(page, "7");
    const table =
      "Enter a number\n7\nThe multiplication table is as follows: \n" +
      [1, 2, 3, 4, 5, 6, 7, 8, 9, 10].map((i) => `${7 * i}\n`).join("");
    // Before the run is stopped: at its 5 s, the screen would end in the message.
    await page.waitForFunction(() => globalThis.site.terminal.shown.endsWith("70\r\n"), null, {
      timeout: TIME_LIMIT_MS,
    });
    assert.equal(await page.evaluate(() => globalThis.site.terminal.state), "running");
    assert.equal(await shownAfterCommand(page), table);
    assert.equal(await settled(page), "stopped");
    assert.equal(
      await screenText(page),
      "$ build/default/bin/times_table\n" +
        table.replace(" \n", "\n") +
        "The program ran for 5 s without ending, so it was stopped.",
    );
    assert.deepEqual(opened.errors, []);
  } finally {
    await opened.close();
  }
});

// With each run made to take 3 s (its message held back on its way to the
// Worker), a line typed during the first run is handed over when it is
// done, and its run is stopped 5 s after the input that began them: the
// runs that one input causes share the 5 s, and do not get 5 s each.
test("the runs that one input causes share the 5 s", async () => {
  const slow = () => {
    const Real = Worker;
    globalThis.Worker = class extends Real {
      postMessage(message) {
        if (message?.chunks?.length) setTimeout(() => super.postMessage(message), 3000);
        else super.postMessage(message);
      }
    };
  };
  const opened = await openSitePage(browser, "compare_two.html", { init: slow });
  try {
    const { page } = opened;
    await settled(page);
    const started = Date.now();
    await answer(page, "4");
    await answer(page, "9"); // at once: within the 3 s the first run is held back
    assert.equal(await settled(page), "stopped");
    const took = Date.now() - started;
    // Runs given 5 s each would stop 5 s after the second began, at 8 s at
    // the least; the bound leaves a slow machine a second or two to say so.
    assert.ok(took >= 4900 && took < 7000, `stopped after ${took} ms`);
    assert.equal(
      await shownAfterCommand(page),
      "Enter two numbers\n4\n9\n" +
        "\x1b[91mThe program ran for 5 s without ending, so it was stopped.\x1b[0m\n",
    );
    assert.deepEqual(opened.errors, []);
  } finally {
    await opened.close();
  }
});
