// The lines of a WebAssembly module's code: DWARF's line table, read from
// the module's .debug_line section, which the page's compiler keeps
// (-gline-tables-only), so that a run that crashed can name the line of
// main.cpp where it did. DOM-free; a small reader of DWARF 4 and 5 line
// programs, 32-bit DWARF only, as clang writes them for wasm32.
//
// DWARF for WebAssembly counts an address from the start of the code
// section's contents; a stack trace (wasm-function[N]:0xOFFSET) counts from
// the start of the module: lineAt takes the latter.

const CODE = 10; // the code section's id

// A reader of a byte array, in the little-endian order of wasm and DWARF.
function reader(bytes, at = 0) {
  const r = {
    at,
    u8: () => bytes[r.at++],
    u16: () => r.u8() | (r.u8() << 8),
    u32: () => (r.u16() | (r.u16() << 16)) >>> 0,
    uleb: () => r.leb(false),
    sleb: () => r.leb(true),
    // A LEB128 number: 7 bits a byte, low first; signed, by its last byte's
    // sign bit.
    leb(signed) {
      let result = 0;
      let shift = 0;
      let byte;
      do {
        byte = r.u8();
        result += (byte & 0x7f) * 2 ** shift;
        shift += 7;
      } while (byte & 0x80);
      return signed && byte & 0x40 ? result - 2 ** shift : result;
    },
    string() {
      const end = bytes.indexOf(0, r.at);
      const text = new TextDecoder().decode(bytes.subarray(r.at, end));
      r.at = end + 1;
      return text;
    },
  };
  return r;
}

/**
 * The module's sections: each {id, name (a custom section's), start, end},
 * start and end the offsets of its contents in the module.
 * @param {Uint8Array} bytes
 * @returns {{id: number, name: string, start: number, end: number, from: number}[]}
 *   from: where the section's id byte is
 */
export function sections(bytes) {
  const found = [];
  const r = reader(bytes, 8);
  while (r.at < bytes.length) {
    const from = r.at;
    const id = r.u8();
    const size = r.uleb();
    const start = r.at;
    let name = "";
    if (id === 0) {
      const length = r.uleb();
      name = new TextDecoder().decode(bytes.subarray(r.at, r.at + length));
    }
    found.push({ id, name, start, end: start + size, from });
    r.at = start + size;
  }
  return found;
}

/**
 * The module without the custom sections not named in keep (the names of
 * functions, the producers, the rest of the debugging information), as
 * `wasm-ld --strip-all` would leave it, but for those kept.
 * @param {Uint8Array} bytes
 * @param {string[]} keep  the custom sections kept (".debug_line")
 * @returns {Uint8Array}
 */
export function keepSections(bytes, keep) {
  const pieces = [bytes.subarray(0, 8)];
  for (const section of sections(bytes))
    if (section.id !== 0 || keep.includes(section.name))
      pieces.push(bytes.subarray(section.from, section.end));
  const out = new Uint8Array(pieces.reduce((sum, piece) => sum + piece.length, 0));
  let at = 0;
  for (const piece of pieces) {
    out.set(piece, at);
    at += piece.length;
  }
  return out;
}

// The forms a DWARF 5 line table's entry formats use (DW_FORM_*).
const FORM = {
  string: 0x08,
  lineStrp: 0x1f,
  strp: 0x0e,
  udata: 0x0f,
  data1: 0x0b,
  data2: 0x05,
  data4: 0x06,
  data8: 0x07,
  data16: 0x1e,
  block: 0x09,
};

function formValue(r, form, strings) {
  switch (form) {
    case FORM.string:
      return r.string();
    case FORM.lineStrp:
    case FORM.strp: {
      const offset = r.u32();
      return strings ? reader(strings, offset).string() : "";
    }
    case FORM.udata:
      return r.uleb();
    case FORM.data1:
      return r.u8();
    case FORM.data2:
      return r.u16();
    case FORM.data4:
      return r.u32();
    case FORM.data8:
      r.at += 8;
      return 0;
    case FORM.data16:
      r.at += 16;
      return 0;
    case FORM.block: {
      const length = r.uleb();
      r.at += length;
      return 0;
    }
    default:
      throw new Error(`a line table with a form this reader does not know (${form})`);
  }
}

// A DWARF 5 list of entries (directories or files): each its path and
// directory index.
function entries(r, strings) {
  const formats = [];
  for (let n = r.u8(); n > 0; n--) formats.push([r.uleb(), r.uleb()]);
  const list = [];
  for (let n = r.uleb(); n > 0; n--) {
    const entry = { name: "", dir: 0 };
    for (const [kind, form] of formats) {
      const value = formValue(r, form, strings);
      if (kind === 1) entry.name = value; // DW_LNCT_path
      if (kind === 2) entry.dir = value; // DW_LNCT_directory_index
    }
    list.push(entry);
  }
  return list;
}

/**
 * The rows of DWARF line programs: each sequence's rows, in order.
 * @param {Uint8Array} data  a .debug_line section's contents
 * @param {Uint8Array|null} [strings]  .debug_line_str's, for DWARF 5
 * @returns {{address: number, line: number, file: string}[][]} the
 *   sequences; a sequence's last row is its end (line 0)
 */
export function lineRows(data, strings = null) {
  const sequences = [];
  const r = reader(data);
  while (r.at + 4 <= data.length) {
    const length = r.u32();
    if (length >= 0xfffffff0) throw new Error("a line table in 64-bit DWARF");
    const end = r.at + length;
    const version = r.u16();
    if (version < 2 || version > 5) throw new Error(`a line table of DWARF ${version}`);
    if (version >= 5) r.at += 2; // address size, segment selector size
    const headerLength = r.u32();
    const program = r.at + headerLength;
    const minLength = r.u8();
    if (version >= 4) r.u8(); // the most operations an instruction: 1 for wasm
    const defaultIsStmt = r.u8();
    const lineBase = (r.u8() << 24) >> 24;
    const lineRange = r.u8();
    const opcodeBase = r.u8();
    const argCounts = [0];
    for (let i = 1; i < opcodeBase; i++) argCounts.push(r.u8());
    let files;
    if (version >= 5) {
      entries(r, strings);
      files = entries(r, strings).map((entry) => entry.name);
    } else {
      while (r.string()) {
        // the include directories: a file's name is enough here
      }
      files = [""]; // DWARF 4 counts files from 1
      for (let name = r.string(); name; name = r.string()) {
        files.push(name);
        r.uleb();
        r.uleb();
        r.uleb();
      }
    }
    r.at = program;

    let state;
    const fresh = () => {
      state = { address: 0, file: 1, line: 1, isStmt: defaultIsStmt };
    };
    fresh();
    let rows = [];
    const emit = () => rows.push({ address: state.address, line: state.line, file: state.file });
    while (r.at < end) {
      const op = r.u8();
      if (op >= opcodeBase) {
        const adjusted = op - opcodeBase;
        state.address += Math.floor(adjusted / lineRange) * minLength;
        state.line += lineBase + (adjusted % lineRange);
        emit();
      } else if (op === 0) {
        const size = r.uleb();
        const next = r.at + size;
        const sub = r.u8();
        if (sub === 1) {
          // DW_LNE_end_sequence
          rows.push({ address: state.address, line: 0, file: state.file });
          sequences.push(rows.map((row) => ({ ...row, file: files[row.file] ?? "" })));
          rows = [];
          fresh();
        } else if (sub === 2) {
          // DW_LNE_set_address: 4 bytes on wasm32, the only size read here
          if (size === 5) state.address = r.u32();
        }
        r.at = next;
      } else if (op === 1)
        emit(); // DW_LNS_copy
      else if (op === 2)
        state.address += r.uleb() * minLength; // advance_pc
      else if (op === 3)
        state.line += r.sleb(); // advance_line
      else if (op === 4)
        state.file = r.uleb(); // set_file
      else if (op === 5)
        r.uleb(); // set_column
      else if (op === 6)
        state.isStmt = !state.isStmt; // negate_stmt
      else if (op === 8)
        state.address += Math.floor((255 - opcodeBase) / lineRange) * minLength; // const_add_pc
      else if (op === 9)
        state.address += r.u16(); // fixed_advance_pc
      else for (let i = 0; i < argCounts[op]; i++) r.uleb(); // the rest do not matter here
    }
    r.at = end;
  }
  return sequences;
}

/**
 * The module's line table, or null where it has none.
 * @param {Uint8Array} bytes  the module
 * @returns {{code: number, sequences: {address: number, line: number, file: string}[][]}|null}
 *   code: where the code section's contents begin in the module
 */
export function lineTable(bytes) {
  const all = sections(bytes);
  const code = all.find((section) => section.id === CODE);
  const line = all.find((section) => section.id === 0 && section.name === ".debug_line");
  if (!code || !line) return null;
  const contents = (section) => {
    const r = reader(bytes, section.start);
    const name = r.uleb(); // the name's length, then the name
    r.at += name;
    return bytes.subarray(r.at, section.end);
  };
  const strings = all.find((section) => section.id === 0 && section.name === ".debug_line_str");
  return {
    code: code.start,
    sequences: lineRows(contents(line), strings ? contents(strings) : null),
  };
}

/**
 * The row of the line table at a place in the module's code: the last row
 * at or before it in the sequence that holds it.
 * @param {ReturnType<typeof lineTable>} table
 * @param {number} offset  the place, counted from the module's start
 * @returns {{line: number, file: string, before: {line: number, file: string}[]}|null}
 *   before: the rows before it in its sequence, nearest first
 */
export function lineAt(table, offset) {
  if (!table) return null;
  const address = offset - table.code;
  for (const rows of table.sequences) {
    if (!rows.length || address < rows[0].address || address >= rows.at(-1).address) continue;
    let i = rows.length - 2;
    while (i > 0 && rows[i].address > address) i--;
    return { line: rows[i].line, file: rows[i].file, before: rows.slice(0, i).reverse() };
  }
  return null;
}
