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

import { OUTPUT_LIMIT } from "./limits.js";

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
 * @returns {{state: string, status: number, output: Uint8Array, message: string,
 *   fault?: string, frames?: number[]}}
 *   state is "exited" (status is the exit status), "waiting" (it read past
 *   the input), "overflow" (it wrote more than limit bytes, kept in output)
 *   or "crashed" (a trap, in message; fault, the trap's words, or "ubsan:"
 *   and the name of the check of undefined behaviour that failed; frames,
 *   where the stack's frames were in the module, innermost first:
 *   core/faults.js words it)
 */
export function runProgram(module, chunks, limit = OUTPUT_LIMIT, extend, onWrite) {
  // WASI's error numbers and file type, as wasi-libc reads them.
  const SUCCESS = 0,
    BADF = 8,
    INVAL = 28,
    NOSYS = 52,
    SPIPE = 70;
  const CHARACTER_DEVICE = 2;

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
        write(bytes().slice(pointer, pointer + length));
        total += length;
      }
      view().setUint32(nwritten, total, true);
      return SUCCESS;
    },
    fd_read(fd, iovs, count, nread) {
      if (fd !== 0) return BADF;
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
      view().setUint32(count, 0, true);
      view().setUint32(size, 0, true);
      return SUCCESS;
    },
    environ_get() {
      return SUCCESS;
    },
    args_sizes_get(count, size) {
      view().setUint32(count, 0, true);
      view().setUint32(size, 0, true);
      return SUCCESS;
    },
    args_get() {
      return SUCCESS;
    },
    proc_exit(status) {
      throw new Stop("exited", status);
    },
  };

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
  // -fsanitize-minimal-runtime, which an edit imports) ends the run there.
  const imports = Object.assign({}, extension.imports);
  for (const { module: name, name: field } of WebAssembly.Module.imports(module)) {
    if (extension.imports && name in extension.imports) continue;
    imports[name] ??= {};
    const check = name === "env" && /^__ubsan_handle_(\w+?)_minimal(_abort)?$/.exec(field);
    imports[name][field] = check
      ? () => {
          throw new Fault(`ubsan:${check[1]}`, new Error().stack);
        }
      : name === "wasi_snapshot_preview1" && wasi[field]
        ? wasi[field]
        : () => (name === "wasi_snapshot_preview1" ? NOSYS : INVAL);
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
      return { ...result("crashed", 0, error.message), fault: error.message, frames: error.frames };
    const words = error instanceof Error ? error.message : String(error);
    return {
      ...result("crashed", 0, String(error)),
      fault: words,
      frames: wasmFrames(error?.stack),
    };
  } finally {
    Error.stackTraceLimit = stackLimit;
  }
}

// Thrown from a check's handler: the check, and the stack where it failed.
class Fault {
  constructor(message, stack) {
    this.message = message;
    this.frames = wasmFrames(stack);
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
