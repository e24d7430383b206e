// The stepper's trace client (page/stepper/trace-client.js), with a fake
// trace Worker and fake page scripts: the build handed to the Worker once
// and the run traced; an answer to an earlier request dropped; a Worker
// that fails, answers with an error or does not answer in time said, and
// the next run traced by a new Worker given the build again; a missing file
// said and loaded again when asked again; an edit's build, its chart's, and
// one that failed.
import assert from "node:assert/strict";
import { test } from "node:test";
import { site } from "../../page/core/handle.js";
import { STEP_CAP } from "../../page/core/limits.js";
import { fileMissing, ranTooLong } from "../../page/core/messages.js";
import { createTraceClient } from "../../page/stepper/trace-client.js";

const TABLE = { program: "prog", rows: [], locals: [], chart: { nodes: {}, edges: [] } };
const MODULE = Uint8Array.from([0, 97, 115, 109]); // what the shipped build holds, as bytes
const trace = (name) => ({ state: "exited", name, steps: [{ row: 0 }] });

// A page of fakes: loadScript "loads" assets/trace.js and prog.trace.js
// (unless missing names them), and each Worker started is kept, with what
// it was sent.
function fakePage({ missing = [], timeLimit } = {}) {
  const workers = [];
  const loads = [];
  class FakeWorker {
    constructor(source) {
      this.source = source;
      this.sent = [];
      this.ended = false;
      workers.push(this);
    }
    postMessage(data) {
      this.sent.push(data);
    }
    terminate() {
      this.ended = true;
    }
    // The Worker's answer to the last request it was sent.
    answer(data) {
      this.onmessage({ data: { id: this.sent.at(-1).id, ...data } });
    }
  }
  const loadScript = async (src) => {
    loads.push(src);
    if (missing.includes(src)) throw new Error(src);
    if (src === "assets/trace.js")
      site.lazy.trace = { workerSource: "the Worker's script", stepView: (...args) => args };
    if (src === "prog.trace.js")
      site.files.trace = { wasmGzip: Buffer.from(MODULE).toString("base64"), table: TABLE };
  };
  const client = createTraceClient({
    program: "prog",
    command: "$ ./prog",
    loadScript,
    startWorker: (source) => new FakeWorker(source),
    timeLimit,
  });
  return { client, workers, loads };
}

test("the shipped build goes to the Worker once, and each run is traced by a request and its answer", async () => {
  const { client, workers } = fakePage();
  const build = await client.load();
  assert.equal(build.key, "shipped");
  assert.equal(workers.length, 1);
  const [worker] = workers;
  assert.equal(worker.source, "the Worker's script");
  assert.deepEqual(worker.sent, [{ gzip: MODULE, table: TABLE }]);

  const chunks = [new TextEncoder().encode("7\n")];
  const first = client.traceRun(chunks);
  assert.deepEqual(worker.sent[1], { id: 1, chunks, options: { maxSteps: STEP_CAP } });
  worker.answer({ trace: trace("first") });
  assert.equal((await first).name, "first");

  // Loaded again, the build is not sent again; the next run is request 2.
  await client.load();
  const second = client.traceRun(chunks);
  assert.equal(worker.sent.length, 3);
  assert.equal(worker.sent[2].id, 2);
  worker.answer({ trace: trace("second") });
  assert.equal((await second).name, "second");

  // The run entered: no step shown yet, and a step's view is stepView's of it.
  client.enter({ trace: await second, chunks, build, edit: null });
  assert.equal(client.step, -1);
  assert.equal(client.count, 1);
  assert.deepEqual(client.view(0), [TABLE, await second, 0, chunks, "$ ./prog"]);
  client.leave();
  assert.equal(client.run, null);
});

test("an answer to an earlier request is dropped", async () => {
  const { client, workers } = fakePage();
  await client.load();
  const [worker] = workers;
  const first = client.traceRun([]);
  worker.answer({ trace: trace("first") });
  await first;
  const second = client.traceRun([]);
  worker.onmessage({ data: { id: 1, trace: trace("late") } }); // request 1's, once more
  worker.answer({ trace: trace("second") });
  assert.equal((await second).name, "second");
});

test("a Worker that fails, answers with an error or does not answer in time is said, and the next run has a new Worker with the build", async () => {
  const ends = [
    [
      "the Worker fails",
      (worker) => {
        let prevented = false;
        const preventDefault = () => {
          prevented = true;
        };
        worker.onerror({ message: "out of memory", preventDefault });
        assert.ok(prevented, "the error is not the page's");
      },
      "The run could not be stepped through: out of memory.",
      true,
    ],
    [
      "the Worker fails, saying nothing",
      (worker) => worker.onerror({ message: "", preventDefault() {} }),
      "The run could not be stepped through: the Worker failed.",
      true,
    ],
    [
      "the trace fails",
      (worker) => worker.answer({ error: "RuntimeError: unreachable" }),
      "The run could not be stepped through: RuntimeError: unreachable",
      false,
    ],
    ["no answer in time", () => {}, ranTooLong(50, "stepping through it was stopped"), true],
  ];
  for (const [name, end, words, newWorker] of ends) {
    const { client, workers } = fakePage({ timeLimit: 50 });
    await client.load();
    const failed = client.traceRun([]);
    end(workers[0]);
    await assert.rejects(failed, { message: words }, name);
    if (name === "no answer in time") assert.ok(workers[0].ended, `${name}: the Worker is ended`);

    const again = client.traceRun([]);
    assert.equal(workers.length, newWorker ? 2 : 1, name);
    const worker = workers.at(-1);
    if (newWorker) assert.deepEqual(worker.sent[0], { gzip: MODULE, table: TABLE }, name);
    worker.answer({ trace: trace("again") });
    assert.equal((await again).name, "again", name);
  }
});

test("a missing file is said, and loaded again when asked again", async () => {
  for (const file of ["assets/trace.js", "prog.trace.js"]) {
    const page = fakePage({ missing: [file] });
    await assert.rejects(page.client.load(), { message: fileMissing("Stepping", file) }, file);
    const before = page.loads.filter((src) => src === file).length;
    await assert.rejects(page.client.load(), { message: fileMissing("Stepping", file) }, file);
    assert.equal(page.loads.filter((src) => src === file).length, before + 1, file);
  }
});

test("an edit's build is made once, goes to the Worker as it came, and its chart's build after it; one that failed is made again once forgotten", async () => {
  const { client, workers } = fakePage();
  const wasm = Uint8Array.from([1, 2, 3]);
  const charted = { ...TABLE, chartSource: "flowchart TD" };
  let made = 0;
  client.useEdit({
    source: "int main() {}\n",
    makeBuild: () => {
      made++;
      return { ok: true, wasm, table: TABLE, chart: Promise.resolve(charted) };
    },
  });
  const build = await client.load();
  assert.equal(build.edited, true);
  assert.deepEqual(workers[0].sent, [{ wasm, table: TABLE }]);
  const withChart = await build.chart;
  assert.notEqual(withChart.key, build.key);
  assert.equal(withChart.table, charted);
  // From then on, the edit's build is the one with its chart.
  assert.equal(await client.load(), withChart);
  assert.equal(made, 1);
  const retraced = client.traceWith(withChart, []);
  assert.deepEqual(workers[0].sent.slice(1, 2), [{ wasm, table: charted }]);
  workers[0].answer({ trace: trace("with its chart") });
  assert.equal((await retraced).name, "with its chart");

  let tries = 0;
  client.useEdit({
    source: "int main() { oops }\n",
    makeBuild: async () => {
      tries++;
      return { ok: false, why: "The edit could not be compiled for stepping." };
    },
  });
  await assert.rejects(client.load(), { message: "The edit could not be compiled for stepping." });
  await assert.rejects(client.load());
  assert.equal(tries, 1, "kept until it is forgotten");
  client.forgetEditBuild();
  await assert.rejects(client.load());
  assert.equal(tries, 2);
});
