// A Worker from the text of a bundled script (site/build/bundle.mjs bundles
// each NAME.worker.js that a module imports as "./NAME.worker.js?worker"
// into a string): a page opened from disk may start no Worker from a file,
// but it may from a Blob.

const urls = new Map(); // source → its Blob URL, kept for the Workers to come

/**
 * In a Worker: runs a classic script given as text in the Worker's global
 * scope, as importScripts runs a file (a package's bundle, say).
 * @param {string} source
 */
export function runScript(source) {
  const url = URL.createObjectURL(new Blob([source], { type: "text/javascript" }));
  try {
    importScripts(url);
  } finally {
    URL.revokeObjectURL(url);
  }
}

/**
 * @param {string} source  the Worker's script, bundled
 * @returns {Worker}
 */
export function startWorker(source) {
  if (!urls.has(source))
    urls.set(source, URL.createObjectURL(new Blob([source], { type: "text/javascript" })));
  return new Worker(urls.get(source));
}
