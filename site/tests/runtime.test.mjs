// What an edit can do in the page besides reading and writing its terminal:
// open files, read the clocks, draw chance, sleep, read argv, start a
// thread, take memory. Each edit is compiled with the page's compiler (in
// Node, with the page's flags) and run with the page's core/run.js as the
// terminal runs it; where the native build does the same, clang++-22's
// build is run beside it. What a person sees of it (output while a program
// sleeps, the time limit, the terminal's escapes) is tested in the page's
// terminal.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { compileFlags, linkFiles, linkFlags, nodeClang, warningFlags } from "../build/compiler.mjs";
import { crashReport } from "../page/core/faults.js";
import { TIME_LIMIT_MS } from "../page/core/limits.js";
import { ranTooLong } from "../page/core/messages.js";
import { ENVIRONMENT, newRecord, runProgram } from "../page/core/run.js";
import { COMPILER_MEMORY_LIMIT, compilerFailed } from "../page/editor/memory-cap.js";
import { plainOutput } from "../page/terminal/escapes.js";
import { launchBrowser, withSitePage } from "./browser.mjs";
import { compileEdit } from "./edits.mjs";
import { root } from "./programs.mjs";
import { ended, settled, shownAfterCommand } from "./term.mjs";

// ---- Helpers: an edit's build, its run as the page runs it, its native run ----

const NAME = "build/default/bin/main"; // argv[0], as the terminal runs a program
const encoder = new TextEncoder();
const decoder = new TextDecoder();
const work = mkdtempSync(path.join(tmpdir(), "runtime-"));
const readme = readFileSync(path.join(root, "README.md"), "utf8");
after(() => rmSync(work, { recursive: true, force: true }));

/** The edit's module, as the page's compiler makes it (warnings fail the test). */
async function build(source) {
  const built = await compileEdit(source, { werror: true });
  assert.ok(built.ok, built.diagnostics);
  return new WebAssembly.Module(built.wasm);
}

/** A run of the module on the input lines (then their end, if ended), as the terminal runs it. */
function run(module, lines = [], { ended = true, record = newRecord() } = {}) {
  const chunks = lines.map((line) => encoder.encode(line));
  if (ended) chunks.push(new Uint8Array());
  const started = performance.now();
  const result = runProgram(module, chunks, undefined, undefined, undefined, {
    name: NAME,
    record,
  });
  return { ...result, text: decoder.decode(result.output), ms: performance.now() - started };
}

/** The native build's run (clang++-22), as NAME, in an empty folder, on input (in env, if given). */
function runNative(source, input = "", env = undefined) {
  const file = path.join(work, "main.cpp");
  writeFileSync(file, source);
  const binary = path.join(work, "main");
  const made = spawnSync("clang++-22", [
    "-std=c++20",
    "-O2",
    "-Wall",
    "-Werror",
    file,
    "-o",
    binary,
  ]);
  assert.equal(made.status, 0, String(made.stderr));
  const ran = spawnSync(binary, { input, cwd: work, argv0: NAME, timeout: 10000, env });
  return { status: ran.status, text: String(ran.stdout) + String(ran.stderr) };
}

// ---- Files ------------------------------------------------------------------

const opening = `#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
int main() {
  std::FILE *f = std::fopen("scores.txt", "r");
  if (!f) std::cout << "scores.txt: " << std::strerror(errno) << "\\n";
  std::ifstream in("names.txt");
  std::cout << "ifstream failed: " << !in << "\\n";
  int n = 0;
  std::cin >> n;
  std::cout << "read " << n << "\\n";
  return f ? 1 : 0;
}
`;

test("opening a file fails as where there is no such file, and the program goes on", async () => {
  const expected = "scores.txt: No such file or directory\nifstream failed: 1\nread 7\n";
  const page = run(await build(opening), ["7\n"]);
  assert.deepEqual([page.state, page.status, page.text], ["exited", 0, expected]);
  assert.deepEqual(runNative(opening, "7\n"), { status: 0, text: expected });
  // Writing a file fails too (the page has no folder to write in).
  const writing = run(
    await build(`#include <fstream>
#include <iostream>
int main() {
  std::ofstream out("out.txt");
  out << "lost";
  std::cout << "ofstream failed: " << !out << "\\n";
}
`),
  );
  assert.deepEqual(
    [writing.state, writing.status, writing.text],
    ["exited", 0, "ofstream failed: 1\n"],
  );
});

// ---- Clocks, chance, sleeping, argv -----------------------------------------

const clocks = `#include <chrono>
#include <ctime>
#include <iostream>
#include <random>
#include <thread>
int main(int argc, char **argv) {
  using namespace std::chrono;
  std::cout << argc << ' ' << argv[0] << '\\n';
  std::cout << std::time(nullptr) << ' '
            << duration_cast<seconds>(system_clock::now().time_since_epoch()).count() << '\\n';
  auto start = steady_clock::now();
  std::clock_t ticks = std::clock();
  std::this_thread::sleep_for(milliseconds(300));
  std::cout << duration_cast<milliseconds>(steady_clock::now() - start).count() << ' '
            << (std::clock() - ticks) * 1000 / CLOCKS_PER_SEC << '\\n';
  std::random_device device;
  std::cout << device() << '\\n';
}
`;

test("the clocks are the browser's, sleep_for sleeps, chance differs from run to run, argv[0] is the program", async () => {
  const module = await build(clocks);
  const runs = [run(module), run(module)];
  for (const { state, status, text } of runs) {
    assert.deepEqual([state, status], ["exited", 0], text);
    const [args, times, slept, chance] = text.trim().split("\n");
    assert.equal(args, `1 ${NAME}`);
    for (const seconds of times.split(" ").map(Number))
      assert.ok(Math.abs(seconds - Date.now() / 1000) < 5, `${seconds} is not now`);
    const [steady, clock] = slept.split(" ").map(Number);
    assert.ok(steady >= 300 && steady < 2000, `slept ${steady} ms`);
    assert.ok(clock >= 300 && clock < 2000, `clock() counted ${clock} ms`);
    assert.match(chance, /^\d+$/);
  }
  assert.notEqual(runs[0].text.split("\n")[3], runs[1].text.split("\n")[3], "random_device");
  // Natively: argv[0] is the same, and the sleep as long.
  const native = runNative(clocks).text.split("\n");
  assert.equal(native[0], `1 ${NAME}`);
  assert.ok(Number(native[2].split(" ")[0]) >= 300);
});

test("a run again from the start, on more input, is given the answers the run before it had", async () => {
  const module = await build(`#include <chrono>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <thread>
int main() {
  auto start = std::chrono::steady_clock::now();
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  int secret = std::rand() % 1000;
  std::cout << "secret " << secret << "\\n" << std::flush;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::string guess;
  std::cin >> guess;
  auto waited = std::chrono::steady_clock::now() - start;
  std::cout << "secret " << secret << " after "
            << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count() << " ms\\n";
}
`);
  const record = newRecord();
  const first = run(module, [], { ended: false, record });
  assert.equal(first.state, "waiting");
  assert.ok(first.ms >= 300, "the first run slept");
  await new Promise((resolve) => setTimeout(resolve, 400)); // the reader types
  const second = run(module, ["7\n"], { record });
  assert.equal(second.state, "exited");
  assert.ok(second.ms < 300, `the second run slept again (${second.ms} ms)`);
  const [said, again] = second.text.trim().split("\n");
  assert.equal(`${said}\n`, first.text);
  const [, secret, ms] = /^secret (\d+) after (\d+) ms$/.exec(again);
  assert.equal(`secret ${secret}`, said);
  assert.ok(Number(ms) >= 700, `the clock went on while the program waited (${ms} ms)`);
  // A fresh session draws afresh: another secret, mostly (time(0) may repeat
  // within a second, so only the sleep and the clock are held to it).
  const fresh = run(module, ["7\n"]);
  assert.ok(fresh.ms >= 300, "a fresh session sleeps");
});

// ---- As at a terminal: the environment, a prompt before a read ---------------

test("the environment is a terminal's, as the README's platform notes give it", async () => {
  const source = `#include <cstdio>
#include <cstdlib>
int main() {
  const char *names[] = {"HOME", "PATH", "USER", "LANG", "TERM", "SHELL"};
  for (const char *name : names) {
    const char *value = std::getenv(name);
    std::printf("%s=%s\\n", name, value ? value : "(unset)");
  }
}
`;
  const ran = run(await build(source));
  assert.equal(ran.state, "exited");
  assert.equal(ran.text, `${ENVIRONMENT.join("\n")}\nSHELL=(unset)\n`);
  for (const name of ["HOME", "PATH", "USER", "LANG", "TERM"])
    assert.ok(readme.includes(ENVIRONMENT.find((entry) => entry.startsWith(`${name}=`))), name);
  // The native build, given that environment, writes the same.
  const env = Object.fromEntries(ENVIRONMENT.map((entry) => entry.split(/=(.*)/s).slice(0, 2)));
  assert.equal(runNative(source, "", env).text, ran.text);
});

// The native build on a pseudo-terminal (util-linux's script): what it shows
// before anything is typed, then all it shows once input is typed and it ends.
function onTerminal(binary, input) {
  return new Promise((resolve, reject) => {
    const child = spawn("script", ["-qfec", binary, "/dev/null"], { cwd: work });
    let shown = "";
    let before = null;
    const timer = setTimeout(() => child.kill(), 10000);
    const typeIn = () => {
      if (before !== null) return;
      before = shown;
      child.stdin.end(input);
    };
    // What it shows once it has been quiet for 300 ms is what it shows as it waits.
    let quiet = setTimeout(typeIn, 1000);
    child.stdout.on("data", (data) => {
      shown += data;
      clearTimeout(quiet);
      if (before === null) quiet = setTimeout(typeIn, 300);
    });
    child.on("error", reject);
    child.on("close", (status) => {
      clearTimeout(timer);
      clearTimeout(quiet);
      resolve({ before, shown, status });
    });
  });
}

test("printf's prompt shows before scanf waits, as on a native terminal, and stdout is flushed only at a read", async () => {
  const source = `#include <cstdio>
int main() {
  int n = 0;
  std::printf("Enter a number: ");
  if (std::scanf("%d", &n) != 1) return 1;
  std::printf("twice: %d\\n", 2 * n);
  std::printf("no line end");
  return 0;
}
`;
  const module = await build(source);
  const waiting = run(module, [], { ended: false });
  assert.deepEqual([waiting.state, waiting.text], ["waiting", "Enter a number: "]);
  const ran = run(module, ["21\n"]);
  assert.deepEqual(
    [ran.state, ran.status, ran.text],
    ["exited", 0, "Enter a number: twice: 42\nno line end"],
  );
  // Natively, on a pseudo-terminal: the prompt is out before the read, and
  // the rest (the typed line's echo aside) is the same.
  runNative(source);
  const native = await onTerminal(path.join(work, "main"), "21\n");
  assert.equal(native.before, "Enter a number: ");
  assert.equal(native.shown.replace(/\r\n/g, "\n").replace("21\n", ""), ran.text);
  assert.equal(native.status, 0);
});

// ---- Threads and memory -----------------------------------------------------

test("a thread, and memory past 256 MiB, end the run with a sentence a learner reads", async (t) => {
  const cases = [
    {
      name: "std::thread",
      source: `#include <iostream>
#include <thread>
int main() {
  std::cout << "before\\n";
  std::thread worker([] { std::cout << "in the thread\\n"; });
  worker.join();
}
`,
      page: {
        state: "crashed",
        output: /^before\n/,
        message: /threads are not available in the page/,
      },
      native: "before\nin the thread\n",
    },
    {
      name: "new, a block at a time, past the cap",
      source: `#include <iostream>
#include <vector>
int main() {
  std::vector<std::vector<char>> blocks;
  for (int i = 1; i <= 64; i++) {
    blocks.emplace_back(16 << 20, 'x');
    std::cout << i * 16 << " MiB\\n";
  }
}
`,
      page: {
        state: "crashed",
        output: /^16 MiB\n(.*\n)*2[0-9]{2} MiB\n/,
        message: /^out of memory: the program asked for more than its 256 MiB/,
      },
      native: /^16 MiB\n(.*\n)*1024 MiB\n$/,
    },
    {
      name: "malloc past the cap returns null",
      source: `#include <cstdio>
#include <cstdlib>
#include <initializer_list>
int main() {
  for (std::size_t mib : {100, 300}) {
    void *volatile block = std::malloc(mib << 20);
    std::printf("%zu MiB: %s\\n", mib, block ? "given" : "null");
    std::free(block);
  }
}
`,
      page: { state: "exited", output: /^100 MiB: given\n300 MiB: null\n$/, message: /^$/ },
      native: "100 MiB: given\n300 MiB: given\n",
    },
  ];
  for (const { name, source, page, native } of cases) {
    await t.test(name, async () => {
      const ran = run(await build(source));
      assert.equal(ran.state, page.state, ran.text);
      assert.match(ran.text, page.output);
      // What the terminal says of it: the run's own report (core/faults.js).
      assert.match(
        ran.state === "crashed" ? crashReport(ran, null).what : ran.message,
        page.message,
      );
      const natively = runNative(source);
      if (typeof native === "string") assert.equal(natively.text, native);
      else assert.match(natively.text, native);
    });
  }
});

test("the compiler's memory is capped as in the page: a program compiles well within it, and past it clang says it ran out", async () => {
  const capped = await nodeClang({ memoryLimit: COMPILER_MEMORY_LIMIT });
  const args = [...compileFlags, ...warningFlags, "main.cpp", "-o", "main.wasm", ...linkFlags];
  const source = readFileSync(path.join(root, "times_table/main.cpp"), "utf8");
  assert.ok((await capped(args, { "main.cpp": source, ...linkFiles }))["main.wasm"]);
  // A macro that grows eightfold at each level, to 8^8 tokens.
  const levels = Array.from(
    { length: 8 },
    (_, i) => `#define A${i + 1} ${`A${i} `.repeat(8).trim()}\n`,
  ).join("");
  const bomb = `#define A0 1+\n${levels}int main() { return A8 0; }\n`;
  await assert.rejects(capped(args, { "main.cpp": bomb, ...linkFiles }), (error) => {
    assert.match(error.message, /LLVM ERROR: out of memory/);
    assert.equal(
      compilerFailed(error, error.message),
      "The compiler ran out of memory: the edit took more than its 512 MiB to compile, so it was stopped.",
    );
    return true;
  });
});

test("the screen reader's log has a program's output without its escapes, even where a write cuts one", () => {
  const cases = [
    // [the writes, what the log has]
    [["\x1b[1;31mred\x1b[0m plain\n"], "red plain\n"],
    [["a\x1b", "[2Kb\x1b[", "6nc"], "abc"],
    [["title\x1b]0;wind", "ow\x07 set\x1b]2;x\x1b\\!"], "title set!"],
    [["\x1bP1$q", "m\x1b\\ok\x1b(B\ttab\r\x07\n"], "ok\ttab\n"],
  ];
  for (const [writes, plain] of cases) {
    const log = plainOutput();
    assert.equal(writes.map(log).join(""), plain, JSON.stringify(writes));
  }
});

// ---- In the page's terminal ---------------------------------------------------

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser?.close());

// Opens a program's page and has its terminal run the module's bytes, as
// it runs an edit that compiled; then body(page).
async function inTerminal(source, body) {
  const built = await compileEdit(source, { werror: true });
  assert.ok(built.ok, built.diagnostics);
  const bytes = built.wasm;
  await withSitePage(browser, "times_table.html", {}, async (page) => {
    await settled(page);
    await page.evaluate((base64) => {
      const wasm = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      globalThis.site.terminal.useModule(wasm, { edited: true });
    }, Buffer.from(bytes).toString("base64"));
    await body(page);
  });
}

test("in the terminal, what a program writes before it sleeps shows while it sleeps, and a sleep past the time limit is stopped", () =>
  inTerminal(
    `#include <chrono>
#include <iostream>
#include <thread>
int main() {
  for (int count = 3; count > 0; count--) {
    std::cout << count << "\\n";
    std::this_thread::sleep_for(std::chrono::seconds(2));
  }
  std::cout << "lift-off\\n";
}
`,
    async (page) => {
      const started = Date.now();
      // What the terminal shows, and the run's state, as the 2 comes, read in
      // the page: the 1 comes 2 s later, which a slow machine's round trips may pass.
      const seen = await page.waitForFunction(() => {
        const { shown, state } = globalThis.site.terminal;
        return shown.includes("2\r\n") && { shown, state };
      });
      const { shown, state } = await seen.jsonValue();
      assert.equal(shown.slice(shown.indexOf("\r\n") + 2).replace(/\r\n/g, "\n"), "3\n2\n");
      assert.equal(state, "running");
      assert.equal(await ended(page), "stopped");
      const took = Date.now() - started;
      assert.ok(
        took >= TIME_LIMIT_MS - 500 && took < TIME_LIMIT_MS + 2000,
        `stopped after ${took} ms`,
      );
      const limit = ranTooLong(TIME_LIMIT_MS);
      assert.equal(await shownAfterCommand(page), `3\n2\n1\n\x1b[91m${limit}\x1b[0m\n`);
      assert.match(await page.textContent("#terminal-status"), new RegExp(`^${limit}`));
    },
  ));

test("in the terminal, a number drawn from time(0) stays the same across the runs a session's input causes", () =>
  inTerminal(
    `#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>
int main() {
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  int secret = std::rand() % 1000000;
  std::string guess;
  for (int turn = 1; turn <= 3; turn++) {
    std::cout << "Guess: " << std::flush;
    if (!(std::cin >> guess)) return 1;
    std::cout << "No, it was " << secret << "\\n";
  }
}
`,
    async (page) => {
      for (const guess of ["1", "2", "3"]) {
        assert.equal(await settled(page), "waiting");
        await page.click("#terminal");
        await page.keyboard.type(guess);
        await page.keyboard.press("Enter");
      }
      assert.equal(await ended(page), "exited");
      const said = [...(await shownAfterCommand(page)).matchAll(/No, it was (\d+)/g)];
      assert.equal(said.length, 3);
      assert.equal(new Set(said.map((found) => found[1])).size, 1, "the secret changed");
    },
  ));

test("in the terminal, its replies to a program's queries and its mouse reports are not typed in, and the log has no escapes", () =>
  inTerminal(
    `#include <iostream>
#include <string>
int main() {
  std::cout << "\\x1b[6n\\x1b[c\\x1b[>c\\x1b[5n\\x1b[?1000;1006;25h\\x1b]11;?\\x07"
            << "\\x1b[1;32mName:\\x1b[0m " << std::flush;
  std::string line;
  std::getline(std::cin, line);
  std::cout << "[" << line << "]\\n";
}
`,
    async (page) => {
      assert.equal(await settled(page), "waiting");
      await page.mouse.click(300, 300);
      await page.click("#terminal");
      await page.mouse.wheel(0, 100);
      await page.keyboard.type("Ada");
      await page.keyboard.press("Enter");
      assert.equal(await ended(page), "exited");
      const shown = await shownAfterCommand(page);
      assert.match(shown, /Ada\n\[Ada\]\n\$ $/);
      // The log takes text in batches: the wait is for its last, the prompt after [Ada].
      await page.waitForFunction(() =>
        document.querySelector(".terminal-log").textContent.endsWith("[Ada]$ "),
      );
      const log = await page.$$eval(".terminal-log > div", (rows) =>
        rows.map((row) => row.textContent),
      );
      assert.deepEqual(log.slice(-3), ["Name: Ada", "[Ada]", "$ "]);
      for (const row of log) assert.ok(!/[\p{Cc}]/u.test(row), JSON.stringify(row));
    },
  ));

test("in the terminal, a hyperlink that a program writes opens nothing when clicked, and no escape reaches the clipboard or the page's title", () =>
  inTerminal(
    `#include <iostream>
int main() {
  std::cout << "\\x1b]8;;https://example.invalid/\\x1b\\\\Open me\\x1b]8;;\\x1b\\\\\\n"
            << "\\x1b]52;c;aGVsbG8=\\x07\\x1b]0;A title\\x07\\x1b]2;Another\\x07" << "done\\n";
}
`,
    async (page) => {
      const opened = [];
      const dialogs = [];
      page.context().on("page", (other) => opened.push(other.url()));
      page.on("dialog", (dialog) => {
        dialogs.push(dialog.message());
        dialog.dismiss().catch(() => {});
      });
      const title = await page.title();
      const url = page.url();
      assert.equal(await ended(page), "exited");
      await page.waitForFunction(() =>
        document.querySelector(".terminal-log").textContent.endsWith("done$ "),
      );
      const log = await page.$$eval(".terminal-log > div", (rows) =>
        rows.map((row) => row.textContent),
      );
      assert.deepEqual(log.slice(-3), ["Open me", "done", "$ "]);
      // The link's text is on the terminal's second row: clicked, and
      // clicked with Ctrl, as a reader might.
      const box = await page.locator("#terminal .xterm-screen").boundingBox();
      const row = box.height / 24;
      for (const modifiers of [[], ["Control"]]) {
        await page.mouse.move(box.x + 25, box.y + row * 1.5);
        await page.click("#terminal .xterm-screen", {
          position: { x: 25, y: row * 1.5 },
          modifiers,
        });
      }
      await page.waitForTimeout(500); // a window or a dialog would have come by now
      assert.deepEqual(opened, [], "a window opened");
      assert.deepEqual(dialogs, [], "a dialog asked");
      assert.equal(page.url(), url);
      assert.equal(await page.title(), title);
    },
  ));
