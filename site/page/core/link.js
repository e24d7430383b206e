// A page's link: what the reader sees (the edit the terminal runs, the
// input typed so far, the step shown) packed into the address's `#` part,
// so that the link is the data and nothing leaves the machine. DOM-free.
//
//   #run=BASE64URL   deflate-raw (CompressionStream) of the JSON
//                    {v: 1, code?: string, input: string[], step?: number}
//
// input is the terminal's chunks as text: a line handed over by Enter ends
// in "\n"; one handed over by Ctrl-D after some text does not; "" is Ctrl-D
// on an empty line. The form `#run=` cannot be a guide's anchor, whose ids
// have no "=".

export const LINK_PREFIX = "#run=";
export const LINK_VERSION = 1;
/** The most bytes (UTF-8) of a link's code, and of its input, that a page takes. */
export const LINK_LIMIT = 1000000;
// The most bytes a link's data may unpack to: its JSON, whose escapes may
// make a text of LINK_LIMIT bytes some times longer.
const UNPACKED_LIMIT = 8 * LINK_LIMIT;

/**
 * Why a link could not be read: kind is "base64", "compression", "json",
 * "version" (the data is not of a version this page reads, or not of its
 * form) or "size" (its code or its input is over LINK_LIMIT bytes).
 */
export class LinkError extends Error {
  /** @param {"base64"|"compression"|"json"|"version"|"size"} kind @param {string} message */
  constructor(kind, message) {
    super(message);
    this.kind = kind;
  }
}

/**
 * Whether an address's hash is a page's link.
 * @param {string} hash  location.hash
 */
export const isLink = (hash) => hash.startsWith(LINK_PREFIX);

function toBase64Url(bytes) {
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000)
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

function fromBase64Url(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1)
    throw new LinkError("base64", "its data is not base64url");
  const binary = atob(text.replace(/-/g, "+").replace(/_/g, "/"));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// The bytes through a (de)compression stream; null where they come to more
// than limit, which is read no further (a link of some KB may unpack to
// many MB).
async function through(bytes, stream, limit = Number.POSITIVE_INFINITY) {
  const reader = new Blob([bytes]).stream().pipeThrough(stream).getReader();
  const parts = [];
  let total = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    total += value.length;
    if (total > limit) {
      reader.cancel().catch(() => {});
      return null;
    }
    parts.push(value);
  }
  const out = new Uint8Array(total);
  let at = 0;
  for (const part of parts) {
    out.set(part, at);
    at += part.length;
  }
  return out;
}

const tooLarge = () =>
  new LinkError(
    "size",
    `it is too large: a link's code and its input may each be ${LINK_LIMIT / 1e6} MB at most`,
  );

/**
 * The `#` part of a link that holds the state.
 * @param {{code?: string|null, input?: string[], step?: number|null}} state
 * @returns {Promise<string>}  "#run=…"
 */
export async function encodeLink({ code = null, input = [], step = null }) {
  const data = { v: LINK_VERSION };
  if (typeof code === "string") data.code = code;
  data.input = input;
  if (Number.isInteger(step) && step >= 0) data.step = step;
  const json = new TextEncoder().encode(JSON.stringify(data));
  return LINK_PREFIX + toBase64Url(await through(json, new CompressionStream("deflate-raw")));
}

/**
 * The state a link's `#` part holds; throws a LinkError if it is damaged.
 * @param {string} hash  "#run=…" (or what follows "#run=")
 * @returns {Promise<{code: string|null, input: string[], step: number|null}>}
 */
export async function decodeLink(hash) {
  const text = hash.startsWith(LINK_PREFIX) ? hash.slice(LINK_PREFIX.length) : hash;
  const packed = fromBase64Url(text);
  let unpacked;
  let json;
  try {
    unpacked = await through(packed, new DecompressionStream("deflate-raw"), UNPACKED_LIMIT);
    if (unpacked) json = new TextDecoder("utf-8", { fatal: true }).decode(unpacked);
  } catch {
    throw new LinkError("compression", "its data does not unpack");
  }
  if (!unpacked) throw tooLarge();
  let data;
  try {
    data = JSON.parse(json);
  } catch {
    throw new LinkError("json", "its data is not JSON");
  }
  if (!data || typeof data !== "object" || data.v !== LINK_VERSION)
    throw new LinkError("version", "it is of a version this page does not read");
  const { code = null, input, step = null } = data;
  if (
    (code !== null && typeof code !== "string") ||
    !Array.isArray(input) ||
    !input.every((chunk) => typeof chunk === "string") ||
    (step !== null && !(Number.isInteger(step) && step >= 0))
  )
    throw new LinkError("version", "its data is not of the form this page reads");
  const bytes = (text) => new TextEncoder().encode(text).length;
  if ((code !== null && bytes(code) > LINK_LIMIT) || bytes(input.join("")) > LINK_LIMIT)
    throw tooLarge();
  return { code, input, step };
}
