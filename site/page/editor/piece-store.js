// The compiler's pieces kept in the browser (IndexedDB), decoded, so that
// a page opened again sets its compiler up without loading and decoding
// them once more. A piece is kept under the hash of its bytes (the
// toolchain's index gives each piece's), so that a piece changed by a new
// build of the site is simply not found; what the index no longer names is
// dropped once the pieces it does name are kept. Used by the compiler's
// Worker. Each is kept as a Blob, which the browser reads back some times
// faster than the bytes themselves. Where the browser keeps nothing (no IndexedDB, or storage
// refused), every call answers as for an empty store, and the pieces load
// as they always do.

const NAME = "compiler-pieces";
const STORE = "pieces";

let opened = null;
function open() {
  opened ??= new Promise((resolve) => {
    try {
      const request = indexedDB.open(NAME, 1);
      request.onupgradeneeded = () => request.result.createObjectStore(STORE);
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => resolve(null);
      request.onblocked = () => resolve(null);
    } catch {
      resolve(null);
    }
  });
  return opened;
}

// A request's result, or null where it failed.
function ask(mode, use) {
  return open().then(
    (db) =>
      db &&
      new Promise((resolve) => {
        try {
          const transaction = db.transaction(STORE, mode);
          const request = use(transaction.objectStore(STORE));
          transaction.oncomplete = () => resolve(request?.result ?? true);
          transaction.onerror = () => resolve(null);
          transaction.onabort = () => resolve(null);
        } catch {
          resolve(null);
        }
      }),
  );
}

/**
 * The hashes of the pieces kept.
 * @returns {Promise<Set<string>>}
 */
export async function keptPieces() {
  return new Set((await ask("readonly", (store) => store.getAllKeys())) || []);
}

/**
 * A kept piece's bytes.
 * @param {string} hash
 * @param {number} bytes  its size, as the index gives it
 * @returns {Promise<Uint8Array|null>} null where it is not kept whole
 */
export async function readPiece(hash, bytes) {
  const value = await ask("readonly", (store) => store.get(hash));
  if (!(value instanceof Blob) || value.size !== bytes) return null;
  try {
    return new Uint8Array(await value.arrayBuffer());
  } catch {
    return null; // its file gone from under the store
  }
}

/**
 * Keeps a piece.
 * @param {string} hash
 * @param {Uint8Array} bytes
 * @returns {Promise<boolean>} whether it was kept
 */
export async function keepPiece(hash, bytes) {
  return Boolean(await ask("readwrite", (store) => store.put(new Blob([bytes]), hash)));
}

/**
 * Drops every kept piece whose hash is not in hashes.
 * @param {Set<string>} hashes
 */
export async function dropPiecesBut(hashes) {
  const stale = [...(await keptPieces())].filter((hash) => !hashes.has(hash));
  if (stale.length)
    await ask("readwrite", (store) => {
      for (const hash of stale) store.delete(hash);
    });
}
