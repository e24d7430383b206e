// Adds a classic script to the page, once per address (a page opened from
// disk can load no module and fetch no file, but it can add a script).

const loaded = new Map(); // src → its promise

/**
 * Loads the script at src (relative to the page, or absolute).
 * @param {string} src
 * @returns {Promise<void>} resolves once it has run; rejects with an Error
 *   whose message is src if it could not be loaded (and a later call tries again)
 */
export function loadScript(src) {
  if (!loaded.has(src)) {
    /** @type {Promise<void>} */
    const promise = new Promise((resolve, reject) => {
      const script = document.createElement("script");
      script.src = src;
      script.dataset.lazy = ""; // not one of the page's own: gone once it has run
      script.onload = () => {
        script.remove();
        resolve();
      };
      script.onerror = () => {
        script.remove();
        loaded.delete(src);
        reject(new Error(src));
      };
      document.head.append(script);
    });
    loaded.set(src, promise);
  }
  return loaded.get(src);
}
