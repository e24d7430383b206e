// A variable's value as the stepper shows it, read from a traced run's
// memory by the shape of its type (instrument.js's Shape), in the form gdb
// prints it: integers in decimal, a bool as true or false, a char as
// 65 'A', a real in the shortest form that reads back as the same real; an
// array or a std::vector as {7, 3, 9}, a char array and a std::string as
// "Ada", a struct as {x = 2, y = 5}; a pointer as the variable it points at
// (&a[1], &p.x), nullptr, or heap; a reference as what it refers to. A
// value whose bytes are all the unset byte (a local not yet assigned) is ?.
// Long arrays and strings are shortened, and say so. DOM-free: the tracer
// reads values with it, and the tests hold its words against gdb's.

/** Past this many elements an array or a vector is shortened. */
export const MAX_ELEMENTS = 10;
/** Past this many characters a string is shortened. */
export const MAX_CHARACTERS = 40;

const ESCAPES = { 7: "\\a", 8: "\\b", 9: "\\t", 10: "\\n", 11: "\\v", 12: "\\f", 13: "\\r" };

// One byte inside quotes (quote: the quote mark that must be escaped), as gdb writes it.
function escaped(byte, quote) {
  if (byte === quote || byte === 0x5c) return `\\${String.fromCharCode(byte)}`;
  if (byte >= 0x20 && byte < 0x7f) return String.fromCharCode(byte);
  if (ESCAPES[byte]) return ESCAPES[byte];
  if (byte === 27) return "\\033";
  return `\\${byte.toString(8).padStart(3, "0")}`;
}

/** A char's value as gdb prints it: 65 'A', 10 '\n', -86 '\252'. */
export const charText = (value) => `${value} '${escaped(value & 0xff, 0x27)}'`;

/** Bytes as a quoted string, shortened past MAX_CHARACTERS (saying how many there are). */
export function quoted(bytes) {
  const shown = [...bytes.subarray(0, MAX_CHARACTERS)].map((b) => escaped(b, 0x22)).join("");
  return bytes.length > MAX_CHARACTERS ? `"${shown}…" (${bytes.length} characters)` : `"${shown}"`;
}

/**
 * A real in the shortest form that reads back as the same real (a float's
 * to a float); nan, inf and -0 as such.
 * @param {number} v
 * @param {number} size  4 for a float, 8 for a double
 */
export function realText(v, size) {
  if (Number.isNaN(v)) return "nan";
  if (!Number.isFinite(v)) return v < 0 ? "-inf" : "inf";
  if (Object.is(v, -0)) return "-0";
  if (size === 8) return String(v);
  for (let digits = 1; digits <= 9; digits++) {
    const text = String(Number(v.toPrecision(digits)));
    if (Math.fround(Number(text)) === v) return text;
  }
  return String(v);
}

/**
 * A local's value as the step shows it: the value the tracer read (a
 * scalar's number, a 64-bit integer's decimal string, null before it is
 * assigned, or the words of any other value) in the words of its shape
 * (a reference's, that of what it refers to).
 * @param {{k: string, size: number, to?: object}} shape
 * @param {number|string|null} v
 */
export function valueText(shape, v) {
  if (v === null) return "?";
  if (typeof v === "string") return v;
  const of = shape.k === "ref" ? shape.to : shape;
  if (of.k === "float") return realText(v, of.size);
  if (of.k === "bool") return v === 0 ? "false" : v === 1 ? "true" : String(v);
  if (of.k === "char") return charText(v);
  return String(v);
}

const isScalar = (shape) => ["int", "char", "bool", "float"].includes(shape.k);

/**
 * Reads values from a run's memory.
 * @param {() => ArrayBuffer} buffer  the memory's buffer now
 * @param {number} unset  the byte a local is filled with until it is assigned
 * @param {() => number} heapBase  where the heap begins
 */
export function valueReader(buffer, unset, heapBase) {
  let view = new DataView(new ArrayBuffer(0)); // taken at each refresh()
  const inside = (at, size) => at >= 0 && at + size <= view.byteLength;
  const allUnset = (at, size) => {
    if (!size) return false;
    for (let i = 0; i < size; i++) if (view.getUint8(at + i) !== unset) return false;
    return true;
  };

  /** A scalar's value at at: a number, a 64-bit integer as a string, or null when unset. */
  function scalar(shape, at) {
    if (!inside(at, shape.size)) return null;
    if (allUnset(at, shape.size)) return null;
    if (shape.k === "float")
      return shape.size === 4 ? view.getFloat32(at, true) : view.getFloat64(at, true);
    if (shape.k === "bool") return view.getUint8(at);
    const signed = shape.signed;
    switch (shape.size) {
      case 1:
        return signed ? view.getInt8(at) : view.getUint8(at);
      case 2:
        return signed ? view.getInt16(at, true) : view.getUint16(at, true);
      case 4:
        return signed ? view.getInt32(at, true) : view.getUint32(at, true);
      default:
        return String(signed ? view.getBigInt64(at, true) : view.getBigUint64(at, true));
    }
  }

  const bytesAt = (at, count) => new Uint8Array(view.buffer.slice(at, at + count));
  // A C string at at: up to its NUL, or past MAX_CHARACTERS (then all of it is counted, up to a bound).
  function cString(at) {
    let end = at;
    while (end < view.byteLength && view.getUint8(end) !== 0 && end - at < 65536) end++;
    return bytesAt(at, end - at);
  }

  // The path from a variable of shape to the address, as C++ writes it
  // (a[1], p.x), going in as far as the pointee's shape asks.
  function pathIn(name, shape, offset, to) {
    const same = (a) => to && a.k === to.k && a.size === to.size;
    if (offset === 0 && (same(shape) || !to)) return name;
    if (shape.k === "array" && shape.of.size) {
      const index = Math.floor(offset / shape.of.size);
      return pathIn(`${name}[${index}]`, shape.of, offset - index * shape.of.size, to);
    }
    if (shape.k === "struct") {
      const field = shape.fields.findLast(
        (f) => f.offset <= offset && offset < f.offset + f.shape.size,
      );
      if (field) return pathIn(`${name}.${field.name}`, field.shape, offset - field.offset, to);
    }
    return offset === 0 ? name : null;
  }

  /**
   * A value in words. targets: the variables a pointer may point at, each
   * {name, address, shape}.
   */
  function text(shape, at, targets, top = true) {
    if (isScalar(shape)) {
      const v = scalar(shape, at);
      return valueText(shape, v);
    }
    if (!inside(at, shape.size || 1)) return "?";
    if (top && allUnset(at, shape.size)) return "?";
    switch (shape.k) {
      case "array": {
        if (shape.of.k === "char") {
          const bytes = bytesAt(at, shape.count);
          const nul = bytes.indexOf(0);
          return quoted(nul < 0 ? bytes : bytes.subarray(0, nul));
        }
        return elements(shape.of, at, shape.count, targets);
      }
      case "struct":
        return `{${shape.fields
          .map((f) => `${f.name} = ${text(f.shape, at + f.offset, targets, false)}`)
          .join(", ")}}`;
      case "string": {
        // libc++'s string: the long form's flag is the top bit of its last byte.
        const flags = view.getUint8(at + shape.size - 1);
        if (flags & 0x80) {
          const data = view.getUint32(at, true);
          const size = view.getUint32(at + 4, true);
          if (!inside(data, Math.min(size, 65536))) return "?";
          return quoted(bytesAt(data, Math.min(size, 65536)));
        }
        return quoted(bytesAt(at, flags & 0x7f));
      }
      case "vector": {
        const begin = view.getUint32(at, true);
        const end = view.getUint32(at + shape.end, true);
        const count = shape.of.size ? (end - begin) / shape.of.size : 0;
        if (end < begin || !Number.isInteger(count) || !inside(begin, end - begin)) return "?";
        return elements(shape.of, begin, count, targets);
      }
      case "pointer":
        return pointer(shape, view.getUint32(at, true), targets);
      case "ref": {
        const to = view.getUint32(at, true);
        return text(shape.to, to, targets);
      }
      default:
        return "…";
    }
  }

  function elements(of, at, count, targets) {
    const shown = [];
    for (let i = 0; i < Math.min(count, MAX_ELEMENTS); i++)
      shown.push(text(of, at + i * of.size, targets, false));
    if (count > MAX_ELEMENTS) shown.push(`… ${count - MAX_ELEMENTS} more`);
    return `{${shown.join(", ")}}`;
  }

  function pointer(shape, address, targets) {
    if (address === 0) return "nullptr";
    for (const target of targets) {
      const offset = address - target.address;
      if (offset < 0 || offset >= Math.max(target.shape.size, 1)) continue;
      const path = pathIn(target.name, target.shape, offset, shape.to);
      if (path) return `&${path}`;
    }
    if (shape.to?.k === "char" && inside(address, 1)) return quoted(cString(address));
    return address >= heapBase() ? "heap" : "(elsewhere)";
  }

  return {
    /** Takes the memory's buffer again (it grows). */
    refresh() {
      view = new DataView(buffer());
    },
    /**
     * A local's value: a scalar's number (null while unset), anything
     * else in words.
     */
    value(local, address, targets) {
      const { shape } = local;
      if (isScalar(shape)) return scalar(shape, address);
      if (shape.k === "ref" && isScalar(shape.to)) {
        if (!inside(address, 4) || allUnset(address, 4)) return null;
        return scalar(shape.to, view.getUint32(address, true));
      }
      const words = text(shape, address, targets);
      return words === "?" ? null : words;
    },
  };
}

/** A scalar shape's kind, as a Local names it. */
export const kindOf = (shape) =>
  shape.k === "float"
    ? "float"
    : shape.k === "bool"
      ? "bool"
      : isScalar(shape)
        ? shape.signed
          ? "signed"
          : "unsigned"
        : shape.k;
