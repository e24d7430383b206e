// The module cache of the page's compiler, packed by build/compiler.mjs
// into one file: its files one after another, each a line "PATH SIZE\n"
// and then its bytes. DOM-free: the compiler's Worker reads it, and so do
// the tests, in Node.

/**
 * The packed cache as a tree of files, as the compiler takes them
 * ({modules: {HASH: {"std-….pcm": bytes, …}}}).
 * @param {Uint8Array} bytes
 * @returns {Record<string, object>}
 */
export function readModuleCache(bytes) {
  const tree = {};
  const decoder = new TextDecoder();
  for (let at = 0; at < bytes.length; ) {
    const end = bytes.indexOf(10, at);
    if (end < 0) throw new Error("the module cache is damaged");
    const [where, size] = decoder.decode(bytes.subarray(at, end)).split(" ");
    const data = bytes.subarray(end + 1, end + 1 + Number(size));
    if (data.length !== Number(size)) throw new Error("the module cache is damaged");
    const names = where.split("/");
    let folder = tree;
    for (const name of names.slice(0, -1)) folder = folder[name] ??= {};
    folder[names.at(-1)] = data;
    at = end + 1 + data.length;
  }
  return tree;
}
