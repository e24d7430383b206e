// Runs a program's WebAssembly build once, from its start, on the input
// typed so far. DOM-free: the terminal's Worker runs it, and so do the
// tests and the site's build, in Node.
//
// A WebAssembly program cannot wait: a read must return at once. So a run
// that reads more than has been typed is stopped there ("waiting"), and
// when the next line comes the program is run again from the start on all
// the input so far. These programs are deterministic, so the new run writes
// the same output up to that point and then goes on: the caller shows only
// the output it has not shown yet.
//
// What a program takes from the world besides its input (the clocks, chance
// and its sleeps) is kept in a record that the caller passes to each run of
// the same session: a run again from the start is given the same answers,
// in the same order, as the runs before it were (and does not sleep where
// they slept), and only its calls past those are answered afresh. So a
// program seeded by time(0) picks the same number in every run of a
// session, and the clocks go on across its waits for input as at a
// terminal.

import { OUTPUT_LIMIT, TIME_LIMIT_MS } from "./limits.js";

/**
 * The environment a program is given, as a terminal's shell would give it
 * (the README's platform notes name them).
 */
export const ENVIRONMENT = [
  "HOME=/home/learner",
  "PATH=/usr/local/bin:/usr/bin:/bin",
  "USER=learner",
  "LANG=C.UTF-8",
  "TERM=xterm-256color",
];

// Where wasi-libc's FILE keeps how it is buffered (musl's lbf: '\n' for a
// line at a time, -1 for a full buffer).
const FILE_LBF = 64;

/**
 * @param {WebAssembly.Module} module  the program, compiled for wasm32-wasi
 * @param {Uint8Array[]} chunks  the input as a terminal hands it over: each
 *   read gets the rest of one chunk at most (a line, with its line end, or
 *   what stood before a Ctrl-D); an empty chunk is the end of the input
 * @param {number} [limit]  the most output bytes a run may write (64 KiB)
 * @param {function} [extend]  for a module with imports of its own (the
 *   traced build, trace.js): called with the run's view of itself, {memory,
 *   exports, written, typed, stop(state)}, it returns {imports, read(chunk)},
 *   the module's further imports and what to call when a read begins a chunk
 * @param {function} [onWrite]  called with the bytes of each write as it is
 *   made (cut at limit), so that a caller can show them before the run ends
 * @param {{name?: string, record?: {answers: object[], ran: number}}} [options]
 *   name: the program's argv[0] ("main"); record: what the runs of this
 *   session took from the clocks and chance so far, which this run replays
 *   and extends (newRecord(); without one, a run answers all afresh)
 * @returns {{state: string, status: number, output: Uint8Array, message: string,
 *   fault?: string, frames?: number[]}}
 *   state is "exited" (status is the exit status), "waiting" (it read past
 *   the input), "overflow" (it wrote more than limit bytes, kept in output)
 *   or "crashed" (a trap, in message; fault, the trap's words, or "ubsan:"
 *   and the name of the check of undefined behaviour that failed; frames,
 *   where the stack's frames were in the module, innermost first:
 *   core/faults.js words it)
 */
export function runProgram(
  module,
  chunks,
  limit = OUTPUT_LIMIT,
  extend,
  onWrite,
  { name = "main", record = newRecord() } = {},
) {
  // WASI's error numbers, file type, clocks and events, as wasi-libc reads them.
  const SUCCESS = 0,
    BADF = 8,
    INVAL = 28,
    NOSYS = 52,
    SPIPE = 70;
  const CHARACTER_DEVICE = 2;
  const REALTIME = 0,
    MONOTONIC = 1,
    THREAD_CPUTIME = 3; // the last: 2 is the process's time, 3 the thread's
  const CLOCK = 0,
    FD_READ = 1,
    FD_WRITE = 2,
    ABSTIME = 1;

  // Thrown from inside an import to end the run at once.
  class Stop {
    constructor(state, status) {
      this.state = state;
      this.status = status;
    }
  }

  let memory = null;
  let output = new Uint8Array(1024);
  let written = 0;
  let chunk = 0; // the chunk the next read takes from
  let offset = 0; // how much of it earlier reads took

  const began = performance.now();

  // The i-th answer of this run: the record's, if the runs before it had
  // one of this kind there, else made now and kept. A call that differs
  // from the record's (the program went another way) drops what follows.
  let answered = 0;
  function answer(kind, make) {
    const kept = record.answers[answered];
    if (kept && kept.kind === kind) {
      answered++;
      return kept.value;
    }
    if (answered >= RECORD_CAP) return make(); // a clock read in a loop: kept no further
    record.answers.length = answered;
    const value = make();
    record.answers.push({ kind, value });
    answered++;
    return value;
  }
  const nanoseconds = (ms) => BigInt(Math.round(ms * 1e6));
  function clockNow(id) {
    if (id === REALTIME) return nanoseconds(performance.timeOrigin + performance.now());
    if (id === MONOTONIC) return nanoseconds(performance.now());
    // The time the session's runs have spent running, not waiting for input.
    return nanoseconds(record.ran + performance.now() - began);
  }

  const view = () => new DataView(memory.buffer);
  const bytes = () => new Uint8Array(memory.buffer);

  // The buffers of an iovec list: [pointer, length] pairs.
  function buffers(iovs, count) {
    const found = [];
    for (let i = 0; i < count; i++)
      found.push([view().getUint32(iovs + 8 * i, true), view().getUint32(iovs + 8 * i + 4, true)]);
    return found;
  }

  function write(data) {
    if (written + data.length > limit) {
      data = data.subarray(0, limit - written);
      append(data);
      throw new Stop("overflow", 0);
    }
    append(data);
  }

  function append(data) {
    if (written + data.length > output.length) {
      const larger = new Uint8Array(Math.max(2 * output.length, written + data.length));
      larger.set(output.subarray(0, written));
      output = larger;
    }
    output.set(data, written);
    written += data.length;
    if (onWrite) onWrite(data);
  }

  const wasi = {
    fd_write(fd, iovs, count, nwritten) {
      if (fd !== 1 && fd !== 2) return BADF;
      let total = 0;
      for (const [pointer, length] of buffers(iovs, count)) {
        const data = bytes().slice(pointer, pointer + length);
        write(data);
        total += length;
      }
      view().setUint32(nwritten, total, true);
      return SUCCESS;
    },
    fd_read(fd, iovs, count, nread) {
      if (fd !== 0) return BADF;
      flushStdout();
      if (chunk === chunks.length) throw new Stop("waiting", 0);
      if (offset === 0 && extension.read) extension.read(chunk);
      const source = chunks[chunk];
      let total = 0;
      for (const [pointer, length] of buffers(iovs, count)) {
        const taken = source.subarray(offset, offset + length);
        bytes().set(taken, pointer);
        offset += taken.length;
        total += taken.length;
      }
      // A read takes from one chunk only, as a terminal hands over one line
      // a read; an empty chunk makes this read return 0, the end of input.
      if (offset === source.length) {
        chunk++;
        offset = 0;
      }
      view().setUint32(nread, total, true);
      return SUCCESS;
    },
    fd_fdstat_get(fd, stat) {
      if (fd > 2) return BADF;
      // A character device that cannot seek: a terminal, to isatty().
      for (let i = 0; i < 24; i++) view().setUint8(stat + i, 0);
      view().setUint8(stat, CHARACTER_DEVICE);
      return SUCCESS;
    },
    fd_seek() {
      return SPIPE;
    },
    fd_close(fd) {
      return fd > 2 ? BADF : SUCCESS;
    },
    environ_sizes_get(count, size) {
      view().setUint32(count, environment.length, true);
      view().setUint32(
        size,
        environment.reduce((total, entry) => total + entry.length + 1, 0),
        true,
      );
      return SUCCESS;
    },
    environ_get(pointers, buffer) {
      let at = buffer;
      environment.forEach((entry, i) => {
        view().setUint32(pointers + 4 * i, at, true);
        bytes().set(entry, at);
        view().setUint8(at + entry.length, 0);
        at += entry.length + 1;
      });
      return SUCCESS;
    },
    // No directory is open to the program (fd 3 is not one), so that
    // opening a file by its path fails with ENOENT and the program goes on,
    // as where there is no such file.
    fd_prestat_get() {
      return BADF;
    },
    fd_prestat_dir_name() {
      return BADF;
    },
    args_sizes_get(count, size) {
      view().setUint32(count, 1, true);
      view().setUint32(size, argument.length + 1, true);
      return SUCCESS;
    },
    args_get(argv, buffer) {
      view().setUint32(argv, buffer, true);
      bytes().set(argument, buffer);
      view().setUint8(buffer + argument.length, 0);
      return SUCCESS;
    },
    clock_res_get(id, resolution) {
      if (id > THREAD_CPUTIME) return INVAL;
      view().setBigUint64(resolution, 1000n, true);
      return SUCCESS;
    },
    clock_time_get(id, _precision, time) {
      if (id > THREAD_CPUTIME) return INVAL;
      view().setBigUint64(
        time,
        answer(`clock ${id}`, () => clockNow(id)),
        true,
      );
      return SUCCESS;
    },
    random_get(pointer, length) {
      const made = answer(`random ${length}`, () => {
        const fresh = new Uint8Array(length);
        for (let at = 0; at < length; at += 65536)
          crypto.getRandomValues(fresh.subarray(at, Math.min(length, at + 65536)));
        return fresh;
      });
      bytes().set(made, pointer);
      return SUCCESS;
    },
    sched_yield() {
      return SUCCESS;
    },
    // Sleeping (a clock's subscription) sleeps, once: a run that replays
    // the record does not sleep again where an earlier run slept. Stdout
    // and stderr are always ready, and stdin once input is there to read.
    poll_oneoff(subscriptions, events, count, eventCount) {
      let soonest = Number.POSITIVE_INFINITY;
      const clocks = [];
      const ready = [];
      for (let i = 0; i < count; i++) {
        const at = subscriptions + 48 * i;
        const tag = view().getUint8(at + 8);
        const fd = view().getUint32(at + 16, true);
        if (tag === CLOCK) {
          const id = view().getUint32(at + 16, true);
          if (id > THREAD_CPUTIME) return INVAL;
          const timeout = view().getBigUint64(at + 24, true);
          const flags = view().getUint16(at + 40, true);
          const now = flags & ABSTIME ? clockNow(id) : 0n;
          const wait = Number(timeout - now) / 1e6;
          clocks.push([at, wait]);
          soonest = Math.min(soonest, wait);
        } else if (tag === FD_WRITE ? fd === 1 || fd === 2 : tag === FD_READ && fd === 0) {
          if (tag === FD_READ && chunk === chunks.length) throw new Stop("waiting", 0);
          ready.push([at, tag]);
        } else ready.push([at, tag, BADF]);
      }
      if (!ready.length && clocks.length) {
        answer("sleep", () => pause(soonest));
        for (const [at, wait] of clocks) if (wait <= soonest) ready.push([at, CLOCK]);
      }
      ready.forEach(([at, tag, error = SUCCESS], i) => {
        const event = events + 32 * i;
        for (let b = 0; b < 32; b++) view().setUint8(event + b, 0);
        view().setBigUint64(event, view().getBigUint64(at, true), true);
        view().setUint16(event + 8, error, true);
        view().setUint8(event + 10, tag);
      });
      view().setUint32(eventCount, ready.length, true);
      return SUCCESS;
    },
    proc_exit(status) {
      throw new Stop("exited", status);
    },
  };

  const argument = new TextEncoder().encode(name);
  const environment = ENVIRONMENT.map((entry) => new TextEncoder().encode(entry));

  // Before a read of stdin, stdout is written out if it is buffered a line
  // at a time, as glibc does when it reads a terminal (a prompt without a
  // line end shows before the program waits): where the module exports
  // fflush and stdout (an edit, compiler.mjs). Nothing else flushes it, so
  // that what waits in its buffer waits as it does natively.
  function flushStdout() {
    const { fflush, stdout } = instance.exports;
    if (typeof fflush !== "function" || !(stdout instanceof WebAssembly.Global)) return;
    const file = view().getUint32(stdout.value, true);
    if (file && view().getInt32(file + FILE_LBF, true) === 10) fflush(file);
  }

  // libc++'s abort (its __libcpp_verbose_abort, and libc++abi's
  // __abort_message, which says "libc++abi: " first; wrapped at the link): it
  // writes what it says to stderr, as libc++ does, and ends the run with
  // it, so that what the run reports comes from the library, never from
  // what the program wrote. The format's arguments are the few libc++ uses.
  const verboseAbort =
    (prefix = "", suffix = "") =>
    (format, list) => {
      const text = prefix + formatted(format, list) + suffix;
      write(new TextEncoder().encode(text));
      throw new Fault(`abort:${text.trim()}`, new Error().stack);
    };
  function formatted(format, list) {
    return cString(format).replace(/%(l|ll|z)?([sdiux%])/g, (_, size, kind) => {
      if (kind === "%") return "%";
      if (size === "ll") {
        list = (list + 7) & ~7;
        const value = view().getBigInt64(list, true);
        list += 8;
        return String(kind === "u" ? BigInt.asUintN(64, value) : value);
      }
      const value = view().getInt32(list, true);
      list += 4;
      if (kind === "s") return cString(value);
      if (kind === "u") return String(value >>> 0);
      if (kind === "x") return (value >>> 0).toString(16);
      return String(value);
    });
  }
  function cString(at) {
    const all = bytes();
    let end = at;
    while (end < all.length && all[end] !== 0) end++;
    return new TextDecoder().decode(all.subarray(at, end));
  }
  // The type a check of an overflow was of: its data is {file, line,
  // column, type}, and the type {kind, info, "'name'"}.
  function checkedType(data) {
    if (!(data > 0)) return undefined;
    try {
      return cString(view().getUint32(data + 12, true) + 4).replace(/^'|'$/g, "");
    } catch {
      return undefined;
    }
  }

  let instance = null;
  const extension = extend
    ? extend({
        memory: () => memory,
        exports: () => instance.exports,
        written: () => written,
        typed: () => chunk + (offset > 0 ? 1 : 0), // the chunks that reads have begun
        stop(state) {
          throw new Stop(state, 0);
        },
      })
    : {};

  // Whatever else the module imports from WASI fails as not supported. A
  // check of undefined behaviour that failed (the handlers of clang's
  // -fsanitize=undefined, which an edit imports) ends the run there, and
  // so do libc++'s abort and a call that the page cannot make (system()).
  const env = {
    __wrap__ZNSt3__222__libcpp_verbose_abortEPKcz: verboseAbort(),
    __wrap___abort_message: verboseAbort("libc++abi: ", "\n"),
    system() {
      throw new Fault("unavailable:system", new Error().stack);
    },
  };
  const overflows = /^(add|sub|mul|negate|divrem)_overflow$/;
  const imports = Object.assign({}, extension.imports);
  for (const { module: name, name: field } of WebAssembly.Module.imports(module)) {
    if (extension.imports && name in extension.imports) continue;
    imports[name] ??= {};
    const check =
      name === "env" && /^__ubsan_handle_(\w+?)(?:_v1)?(?:_minimal)?(?:_abort)?$/.exec(field);
    imports[name][field] = check
      ? (data) => {
          const type = overflows.test(check[1]) ? checkedType(data) : undefined;
          throw new Fault(`ubsan:${check[1]}`, new Error().stack, type);
        }
      : name === "env" && env[field]
        ? env[field]
        : name === "wasi_snapshot_preview1" && wasi[field]
          ? wasi[field]
          : () => (name === "wasi_snapshot_preview1" ? NOSYS : INVAL);
  }

  // Whether a trap is of the stack that ran out: the module's own (its
  // __stack_pointer gone below 0, so past the memory's end), or the
  // browser's call stack (a RangeError).
  function stackRanOut(error) {
    if (error instanceof RangeError) return true;
    const pointer = instance?.exports.__stack_pointer;
    return (
      pointer instanceof WebAssembly.Global &&
      memory !== null &&
      pointer.value >>> 0 > memory.buffer.byteLength
    );
  }

  const result = (state, status, message = "") => ({
    state,
    status,
    output: output.slice(0, written),
    message,
  });
  // A crash's stack is read for where it happened: its innermost frames.
  const stackLimit = Error.stackTraceLimit;
  Error.stackTraceLimit = Math.max(stackLimit ?? 0, 64);
  try {
    instance = new WebAssembly.Instance(module, imports);
    memory = instance.exports.memory;
    instance.exports._start();
    return result("exited", 0);
  } catch (error) {
    if (error instanceof Stop) return result(error.state, error.status);
    if (error instanceof Fault)
      return {
        ...result("crashed", 0, error.message),
        fault: error.message,
        frames: error.frames,
        ...(error.type ? { type: error.type } : {}),
      };
    const words = error instanceof Error ? error.message : String(error);
    return {
      ...result("crashed", 0, String(error)),
      fault: stackRanOut(error) ? "stack" : words,
      frames: wasmFrames(error?.stack),
    };
  } finally {
    Error.stackTraceLimit = stackLimit;
    record.ran += performance.now() - began;
  }
}

// Thrown from a check's handler: the check, and the stack where it failed.
class Fault {
  constructor(message, stack, type) {
    this.message = message;
    this.frames = wasmFrames(stack);
    this.type = type;
  }
}

// Where each of a stack's WebAssembly frames is in its module, innermost
// first: V8 writes a frame "wasm-function[N]:0xOFFSET", and Firefox the same
// after its "@", the offset counted from the module's start.
function wasmFrames(stack) {
  return Array.from(String(stack ?? "").matchAll(/wasm-function\[\d+\]:0x([0-9a-f]+)/g), (match) =>
    parseInt(match[1], 16),
  );
}

/**
 * A fresh record of what a session's runs take from the world (the clocks,
 * chance, sleeps), for runProgram to replay and extend.
 * @returns {{answers: object[], ran: number}}
 */
export function newRecord() {
  return { answers: [], ran: 0 };
}

// Sleeps ms milliseconds (a run's sleep_for): in a Worker of a page that
// is not cross-origin isolated, where nothing can block, by watching the
// clock. Never longer than the time limit, past which the run is stopped.
function pause(ms) {
  const wait = Math.min(ms, TIME_LIMIT_MS + 100);
  if (!(wait > 0)) return;
  try {
    Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, wait);
    return;
  } catch {
    // no SharedArrayBuffer here, or no waiting on this thread
  }
  const end = performance.now() + wait;
  while (performance.now() < end) {
    // the clock is watched
  }
}

// The most answers a record keeps (some MB): past them, a run's answers
// are made afresh in each run.
const RECORD_CAP = 100000;
