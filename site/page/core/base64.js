// Bytes from their base64: at once where the browser can
// (Uint8Array.fromBase64), else by a plain loop over atob's string (a
// function called per byte, as Uint8Array.from takes, is many times slower).

/**
 * @param {string} text  base64
 * @returns {Uint8Array}
 */
export function fromBase64(text) {
  if (typeof Uint8Array.fromBase64 === "function") return Uint8Array.fromBase64(text);
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}
