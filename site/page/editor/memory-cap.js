// The compiler's memory, capped: the most a compile may take before clang
// is refused more (and says it ran out of memory), and how the cap is put
// into its module. DOM-free: the compiler's Worker uses it, and so do the
// tests, in Node.

/**
 * The most bytes of memory the compiler may have. A compile of a program
 * such as the site's takes under 128 MiB, and one that includes <regex>,
 * <format> and <ranges> under 160 MiB; a macro that expands without end
 * reaches the cap in some seconds.
 */
export const COMPILER_MEMORY_LIMIT = 512 * 1024 * 1024;

const PAGE = 65536;

/**
 * Lowers the maximum of the memory that a WebAssembly module defines to
 * bytes, in place, where the module's start (the sections before its
 * code, which hold its memory's) is in head and its maximum is written
 * with room for the new one. Gives whether it did.
 * @param {Uint8Array} head  the module's first bytes, changed in place
 * @param {number} bytes  the new maximum, a multiple of 64 KiB
 * @returns {boolean}
 */
export function capMemory(head, bytes) {
  let at = 8; // after the magic number and the version
  const leb = () => {
    let value = 0;
    let shift = 0;
    let byte;
    do {
      if (at >= head.length) throw new RangeError("the module's start is cut short");
      byte = head[at++];
      value += (byte & 0x7f) * 2 ** shift;
      shift += 7;
    } while (byte & 0x80);
    return value;
  };
  try {
    while (at < head.length) {
      const id = head[at++];
      const size = leb();
      const end = at + size;
      if (id === 10) return false; // the code: no memory section before it
      if (id === 5) {
        if (leb() !== 1) return false;
        const flags = head[at++];
        if (flags !== 1) return false; // no maximum (or a shared or 64-bit memory)
        leb(); // the minimum
        const start = at;
        const maximum = leb();
        const pages = bytes / PAGE;
        const width = at - start;
        if (pages >= maximum || pages >= 2 ** (7 * width)) return false;
        for (let i = 0; i < width; i++)
          head[start + i] = ((pages >> (7 * i)) & 0x7f) | (i < width - 1 ? 0x80 : 0);
        return true;
      }
      at = end;
    }
  } catch {
    // cut short: left as it is
  }
  return false;
}

/**
 * Why the compiler stopped, where it did not end as clang ends: past its
 * memory (LLVM says so, then aborts), or another fault of its own.
 * @param {unknown} error  what the compiler's run threw
 * @param {string} said  what clang wrote
 * @returns {string}
 */
export function compilerFailed(error, said) {
  if (/LLVM ERROR: out of memory/.test(said))
    return (
      "The compiler ran out of memory: the edit took more than its " +
      `${COMPILER_MEMORY_LIMIT / 2 ** 20} MiB to compile, so it was stopped.`
    );
  return `The compiler failed: ${error}`;
}
