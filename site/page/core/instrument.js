// The instrumenter of the traced builds: main of a module's LLVM IR (as
// clang -O0 -g -S -emit-llvm writes it), with a call to a hook at the start
// of each line-table row of main and a call that registers each local of
// main put in, and the table of those rows and locals that the page needs.
// It works on text alone (no files, no compiler, no DOM): the site's build
// (site/build/trace.mjs) and the page's compiler Worker, for an edit
// (page/editor/edit-trace.js), run it and compile what it writes.
//
// A row is a run of machine code with one source location. The rows are
// read from the IR as LLVM's code generator at -O0 makes them: code that
// makes no machine instruction (allocas, debug intrinsics, a branch to the
// block right after it, values that nothing uses) starts no row, and a row
// is a statement (where a debugger may stop) when its line differs from the
// row before it. gdb, which reads the native (x86-64) line table, ignores
// rows of line 0, and so do these rows. The flags are read from the IR, not
// from the WebAssembly object's own line table, because that table differs
// from the native one: it has rows for the structured-control-flow markers
// of WebAssembly, and none for the exception landing pads that the native
// code lays out between blocks. The test site.trace holds the steps that
// these rows give against gdb's, on the native debug build.

/**
 * A line-table row of a traced function: where its hook is called.
 * @typedef {object} Row
 * @property {number} fn  its function, by its index in functions
 * @property {number} line
 * @property {number} column
 * @property {boolean} stmt  a statement: its line is not the line of the row before it
 * @property {boolean} mid  a block that begins inside a row (a jump lands there)
 * @property {true} [lineless]  set on a mid row whose block begins with code
 *   of no location (line 0): counted in the row before it, as gdb counts it,
 *   it stands for none of that row's source
 * @property {string} scope  its lexical scope, as a metadata reference (!N)
 */

/**
 * A local of main that holds a number.
 * A local variable or an argument of a traced function.
 * @typedef {object} Local
 * @property {number} fn  its function, by its index in functions
 * @property {string} name
 * @property {number} line  where it is declared
 * @property {string} type  the type's name, as DWARF gives it
 * @property {number} size  in bytes
 * @property {"signed" | "unsigned" | "float" | "bool" | "array" | "struct" | "pointer" | "ref" | "string" | "vector"} kind
 *   a number's kind (a char is signed or unsigned), or the shape's
 * @property {Shape} shape  how its bytes are read and its value written
 * @property {string} scope  its lexical scope, as a metadata reference (!N)
 * @property {number} [arg]  an argument's place, from 1
 */

/**
 * @typedef {object} Instrumented
 * @property {string} ir  the IR with the hooks put in
 * @property {Func[]} functions  the functions stepped into, main first
 * @property {Row[]} rows  one per hook, by the hook's id
 * @property {Local[]} locals  in declaration order, by the registration's id
 * @property {Record<string, string>} scopes  each lexical scope's parent scope
 */

// The metadata nodes of a module, by number: !12 = !DILocation(line: 3, ...)
// gives { kind: 'DILocation', line: 3, ... }, with references kept as '!N'.
function metadata(ir) {
  const nodes = new Map();
  for (const match of ir.matchAll(/^!(\d+) = (?:distinct )?!(DI\w+)\((.*)\)$/gm)) {
    const fields = { kind: match[2] };
    for (const field of match[3].matchAll(/(\w+): ("(?:[^"\\]|\\.)*"|[^,]+)/g)) {
      const value = field[2];
      fields[field[1]] = value.startsWith('"')
        ? value.slice(1, -1)
        : /^-?\d+$/.test(value)
          ? Number(value)
          : value;
    }
    nodes.set(`!${match[1]}`, fields);
  }
  // The tuples, !22 = !{!23, !25}: a composite type's members, an array's ranges.
  nodes.tuples = new Map();
  for (const match of ir.matchAll(/^!(\d+) = (?:distinct )?!\{(.*)\}$/gm))
    nodes.tuples.set(`!${match[1]}`, match[2].split(/,\s*/).filter(Boolean));
  return nodes;
}

// The instructions of the function whose define is at lines[start], each
// { index, text, block, dbg, defines, branch }, and its blocks' names.
function functionInstructions(lines, start) {
  const end = lines.indexOf("}", start);
  const instructions = [];
  let block = 0;
  const blockNames = ["0"];
  for (let i = start + 1; i < end; i++) {
    const line = lines[i];
    const label = /^([\w.]+):/.exec(line);
    if (label) {
      blockNames.push(label[1]);
      block = blockNames.length - 1;
      continue;
    }
    if (!line.startsWith("  ")) continue;
    // An instruction may go on over lines that are indented further.
    const index = i;
    let text = line.trim();
    // (A debug record, "#dbg_declare(...)" of LLVM 19 and later, is indented
    // so too, but stands on its own: it belongs to the instruction after it.)
    while (/^(\s{3,}[^\s#]|\s+\])/.test(lines[i + 1] ?? "")) text += ` ${lines[++i].trim()}`;
    instructions.push({
      index,
      text,
      block,
      dbg: /, !dbg (!\d+)/.exec(text)?.[1] ?? null,
      defines: /^(%[\w.]+) = /.exec(text)?.[1] ?? null,
      branch: /^br label %([\w.]+)/.exec(text)?.[1] ?? null,
    });
  }
  return { start, end, instructions, blockNames };
}

const isDebug = (text) => /^(call void @llvm\.dbg\.|#dbg_)/.test(text);

// Whether an instruction makes no machine code at -O0. A branch to the
// block right after it makes none, unless it is all of its block: LLVM's
// fast instruction selector then emits it, for its line, and gdb stops
// there (an `if` without `else` whose block ends in a goto, in Clang 22).
// sizes holds each block's instructions, debug ones left out, or is null
// for IR of clang-14 and before, read as it was when the shipped traced
// builds were made by clang-14 (there, such a row was on no path that the
// programs run; its unit test keeps a module of that form).
function makesNoCode(instruction, used, blockNames, sizes) {
  const { text, defines, branch, block } = instruction;
  if (/^%[\w.]+ = alloca /.test(text) || isDebug(text)) return true;
  if (branch !== null) return blockNames[block + 1] === branch && (!sizes || sizes[block] > 1); // falls through
  if (/^%[\w.]+ = bitcast /.test(text)) return true;
  // A value that nothing uses, made by an instruction with no side effect.
  const pure =
    /^%[\w.]+ = (load|zext|sext|trunc|icmp|fcmp|select|getelementptr|add|sub|mul|[su]div|[su]rem|and|or|xor|sh[lr]|ashr|f(add|sub|mul|div|ext|trunc)|[su]itofp|fpto[su]i|ptrtoint|inttoptr) /;
  return defines !== null && !used.has(defines) && pure.test(text);
}

// The shape of a variable's type, as the tracer reads its bytes and the
// page writes its value, from its DWARF type (ref): a number, a bool or a
// char; an array, a struct, a pointer or a reference; a std::string or a
// std::vector (libc++'s, by their members); or "other" for what is not
// shown (a union, a lambda, a function pointer, any other class of the
// library). size is in bytes.
/**
 * @typedef {{k: "int", size: number, signed: boolean}
 *   | {k: "char", size: number, signed: boolean}
 *   | {k: "bool", size: number}
 *   | {k: "float", size: number}
 *   | {k: "array", size: number, count: number, of: Shape}
 *   | {k: "struct", size: number, fields: {name: string, offset: number, shape: Shape}[]}
 *   | {k: "pointer", size: number, to: ?Shape}
 *   | {k: "ref", size: number, to: Shape}
 *   | {k: "string", size: number}
 *   | {k: "vector", size: number, of: Shape, end: number}
 *   | {k: "other", size: number, name: string}} Shape
 */
const typeName = (nodes, ref) => {
  const names = [];
  for (let node = nodes.get(ref); node; node = nodes.get(node.baseType)) {
    if (node.name) return node.name;
    if (node.kind === "DIDerivedType" && /pointer/.test(node.tag)) names.push("*");
    if (node.kind === "DIDerivedType" && /reference/.test(node.tag)) names.push("&");
    if (!node.baseType) break;
  }
  return names.join("");
};

function typeShape(nodes, ref, depth = 0) {
  const node = nodes.get(ref);
  if (!node || depth > 8) return { k: "other", size: 0, name: "" };
  const size = Math.floor((node.size ?? 0) / 8);
  if (node.kind === "DIBasicType") {
    const encoding = node.encoding ?? "";
    if (/DW_ATE_float/.test(encoding) && (size === 4 || size === 8)) return { k: "float", size };
    if (/DW_ATE_boolean/.test(encoding)) return { k: "bool", size };
    if (/DW_ATE_(signed|unsigned)_char/.test(encoding) && size === 1)
      return { k: "char", size, signed: !/unsigned/.test(encoding) };
    if (/DW_ATE_(signed|unsigned)/.test(encoding) && [1, 2, 4, 8].includes(size))
      return { k: "int", size, signed: !/unsigned/.test(encoding) };
    return { k: "other", size, name: node.name ?? "" };
  }
  if (node.kind === "DIDerivedType") {
    if (/DW_TAG_(typedef|const_type|volatile_type)/.test(node.tag)) {
      const shape = typeShape(nodes, node.baseType, depth + 1);
      return shape;
    }
    if (/DW_TAG_pointer_type/.test(node.tag)) {
      const to = node.baseType ? typeShape(nodes, node.baseType, depth + 1) : null;
      return { k: "pointer", size, to: to && to.k !== "other" ? to : null };
    }
    if (/DW_TAG_(rvalue_)?reference_type/.test(node.tag)) {
      const to = typeShape(nodes, node.baseType, depth + 1);
      return to.k === "other" ? { k: "other", size, name: "" } : { k: "ref", size, to };
    }
    return { k: "other", size, name: "" };
  }
  if (node.kind === "DICompositeType") {
    const tag = node.tag ?? "";
    const members = (nodes.tuples.get(node.elements) ?? []).map((m) => nodes.get(m));
    if (/DW_TAG_array_type/.test(tag)) {
      const ranges = members.filter((m) => m?.kind === "DISubrange");
      let shape = typeShape(nodes, node.baseType, depth + 1);
      if (shape.k === "other" || !ranges.length) return { k: "other", size, name: "" };
      for (const range of ranges.reverse()) {
        const count = typeof range.count === "number" ? range.count : 0;
        shape = { k: "array", size: count * shape.size, count, of: shape };
      }
      return shape;
    }
    const name = node.name ?? "";
    const field = (n) => members.find((m) => m?.tag === "DW_TAG_member" && m.name === n);
    if (/^basic_string<char[,>]/.test(name) && size) return { k: "string", size };
    if (/^vector<(?!bool\b)/.test(name) && field("__begin_") && field("__end_")) {
      const pointer = typeShape(nodes, field("__begin_").baseType, depth + 1);
      if (pointer.k !== "pointer" || !pointer.to) return { k: "other", size, name };
      return { k: "vector", size, of: pointer.to, end: (field("__end_").offset ?? 0) / 8 };
    }
    if (
      /DW_TAG_(structure|class)_type/.test(tag) &&
      name &&
      !/DIFlagFwdDecl/.test(node.flags ?? "")
    ) {
      if (node.scope && nodes.get(node.scope)?.kind === "DINamespace") {
        // A class of the library (std::) other than those above is not shown.
        if (
          /^std$/.test(nodes.get(node.scope).name ?? "") ||
          /^__/.test(nodes.get(node.scope).name ?? "")
        )
          return { k: "other", size, name };
      }
      const fields = [];
      for (const m of members) {
        if (!m || m.tag !== "DW_TAG_member" || /DIFlagStaticMember/.test(m.flags ?? "")) continue;
        if (/DIFlagBitField/.test(m.flags ?? "")) return { k: "other", size, name };
        const shape = typeShape(nodes, m.baseType, depth + 1);
        if (shape.k === "other") return { k: "other", size, name };
        fields.push({ name: m.name, offset: (m.offset ?? 0) / 8, shape });
      }
      if (members.some((m) => m?.tag === "DW_TAG_inheritance")) return { k: "other", size, name };
      return { k: "struct", size, fields };
    }
    return { k: "other", size, name };
  }
  return { k: "other", size, name: "" };
}

/**
 * A function of the program's own file, which the tracer steps into.
 * @typedef {object} Func
 * @property {string} name  as the page names it: square, Point::norm, or a
 *   lambda by the variable that holds it (real)
 * @property {number} line  where it is defined
 * @property {string} symbol  its symbol in the IR
 */

/**
 * Instruments the functions of a module's own source file in its IR
 * (clang -O0 -g -S -emit-llvm): main and every function defined in the
 * file (never the library's). Returns the IR with the hooks put in, and
 * the table the page needs:
 *   functions  { name, line, symbol }, main first
 *   rows    one per hook: { fn, line, column, stmt, mid, scope }; a mid hook
 *           marks a block that begins inside a row (a jump lands there)
 *   locals  each function's arguments and locals, in declaration order:
 *           { fn, name, line, type, size, kind, shape, scope, arg? }
 *   scopes  each lexical scope's parent, by its metadata reference
 * Besides the rows' and the locals' hooks, each function calls
 * trace.enter(fn) as it begins and trace.leave(fn) before it returns, and
 * a call of one of them (or through a pointer) is told first by
 * trace.call(): a function entered without it was called by the library,
 * where a debugger's step does not stop.
 * Throws when the IR has no main, or declares stdout or __fpending itself.
 * @param {string} ir
 * @returns {Instrumented}
 */
export function instrument(ir) {
  const lines = ir.split("\n");
  const nodes = metadata(ir);

  // The source file: the compile unit's. The functions traced are those
  // whose definition is in it.
  const fileOf = (ref) => {
    const file = nodes.get(ref);
    if (!file) return null;
    const name = file.filename ?? "";
    return name.startsWith("/") ? name : `${file.directory ?? ""}/${name}`;
  };
  const unit = [...nodes.values()].find((node) => node.kind === "DICompileUnit");
  const source = unit && fileOf(unit.file);
  const defines = [];
  lines.forEach((line, index) => {
    const define = /^define [^@]*@("[^"]+"|[\w.$]+)\(.*!dbg (!\d+) \{$/.exec(line);
    if (!define) return;
    const program = nodes.get(define[2]);
    if (program?.kind !== "DISubprogram" || fileOf(program.file) !== source) return;
    defines.push({ index, symbol: define[1], ref: define[2], program });
  });
  const mainDefine = defines.find((d) => d.symbol === "main");
  if (!lines.some((line) => /^define .*@main\(/.test(line)) || !mainDefine)
    throw new Error("the IR has no function main");
  defines.splice(defines.indexOf(mainDefine), 1);
  defines.unshift(mainDefine);
  const traced = new Map(defines.map((d, fn) => [d.symbol, fn]));

  // Each block's number of instructions, debug ones left out (see makesNoCode).
  const producer = /producer: "[^"]*clang version (\d+)/.exec(ir);
  const old = producer && Number(producer[1]) <= 14;

  const rows = [];
  const locals = [];
  const hooks = new Map(); // IR line index -> the calls to put in before it
  const after = new Map(); // IR line index -> the calls to put in after it
  const entries = new Map(); // IR line index -> a function's entry calls, before all else
  const add = (map, index, ...calls) => map.set(index, [...(map.get(index) ?? []), ...calls]);
  const stepHook = (id) => `  call void @__trace_step(i32 ${id})`;

  defines.forEach(({ index: start }, fn) => {
    const { instructions, blockNames } = functionInstructions(lines, start);
    const sizes = old ? null : blockNames.map(() => 0);
    for (const { text, block } of instructions) if (sizes && !isDebug(text)) sizes[block]++;
    const used = new Set();
    for (const { text } of instructions) {
      for (const match of text.replace(/^%[\w.]+ = /, "").matchAll(/%[\w.]+/g)) used.add(match[0]);
    }

    // The rows, as the code generator's line table has them and as gdb reads
    // it: a row of line 0 (code with no location) is no row to gdb, which
    // counts its code as part of the row before it.
    const addRow = (instruction, row) => {
      rows.push({ fn, ...row });
      add(hooks, instruction.index, stepHook(rows.length - 1));
    };
    let previous = null; // the row of the last code, before any
    let previousBlock = -1;
    for (const instruction of instructions) {
      if (makesNoCode(instruction, used, blockNames, sizes)) continue;
      const location = instruction.dbg && nodes.get(instruction.dbg);
      const newBlock = instruction.block !== previousBlock;
      previousBlock = instruction.block;
      if (location?.line && instruction.dbg !== previous?.ref) {
        // A new row: a statement when its line is not the line before it.
        addRow(instruction, {
          line: location.line,
          column: location.column ?? 0,
          stmt: previous === null || location.line !== previous.line,
          mid: false,
          scope: location.scope,
        });
        previous = {
          ref: instruction.dbg,
          line: location.line,
          column: location.column ?? 0,
          scope: location.scope,
        };
      } else if (newBlock && previous) {
        // A block that begins inside a row: a jump lands in its middle. When
        // the block begins with code of no location, the row before it is
        // only the one before it in the code's order, not where the jump
        // comes from (in Clang 22's IR, a block that is only a branch to the
        // next block, after an if-else): it is the row's to gdb, but stands
        // for none of its source (the chart's links leave it out).
        addRow(instruction, {
          line: previous.line,
          column: previous.column,
          stmt: false,
          mid: true,
          scope: previous.scope,
          ...(location?.line ? {} : { lineless: true }),
        });
      }
    }

    // The function's entry, its returns, and its calls of the traced
    // functions (or through a pointer, which may be one of them).
    if (instructions.length) {
      const first = instructions[0].index; // (after the entry block's label, if it has one)
      add(entries, first, `  call void @__trace_enter(i32 ${fn})`);
      if (fn === 0)
        add(entries, first, "  call void @__trace_heap(i32 ptrtoint (i8* @__heap_base to i32))");
    }
    for (const instruction of instructions) {
      if (/^ret /.test(instruction.text))
        add(hooks, instruction.index, `  call void @__trace_leave(i32 ${fn})`);
      const call =
        /^(?:%[\w.]+ = )?(?:tail |musttail |notail )?call [^@%]*?(@("[^"]+"|[\w.$]+)|%[\w.]+)\(/.exec(
          instruction.text,
        );
      if (call && (call[1].startsWith("%") || traced.has(call[2])))
        add(hooks, instruction.index, "  call void @__trace_call()");
    }

    // The locals: each declaration names one and its address, as a call of
    // llvm.dbg.declare (LLVM 18 and before) or as a debug record,
    // #dbg_declare(ptr %2, !11, ...) (LLVM 19 and later, whose pointers are
    // all "ptr"). An argument is one too (arg, its place), registered where
    // its value has been stored.
    for (const instruction of instructions) {
      const declare =
        /^call void @llvm\.dbg\.declare\(metadata ([^,]+\*) (%[\w.]+), metadata (!\d+)/.exec(
          instruction.text,
        ) ?? /^#dbg_declare\((ptr) (%[\w.]+), (!\d+),/.exec(instruction.text);
      if (!declare) continue;
      const variable = nodes.get(declare[3]);
      // (this, of a lambda or a member function, is not shown.)
      if (
        !variable ||
        variable.kind !== "DILocalVariable" ||
        /DIFlagArtificial/.test(variable.flags ?? "")
      )
        continue;
      const shape = typeShape(nodes, variable.type);
      if (shape.k === "other") continue;
      const id = locals.length;
      const number = ["int", "char", "bool", "float"].includes(shape.k);
      const kind =
        shape.k === "float"
          ? "float"
          : shape.k === "bool"
            ? "bool"
            : number
              ? shape.signed
                ? "signed"
                : "unsigned"
              : shape.k;
      locals.push({
        fn,
        name: variable.name,
        line: variable.line,
        type: typeName(nodes, variable.type),
        size: shape.size,
        kind,
        shape,
        scope: variable.scope,
        ...(variable.arg ? { arg: variable.arg } : {}),
      });
      // A variable that lives where a pointer points (DW_OP_deref: a value
      // returned in its caller's memory) is registered at that address.
      const deref = declare[1] === "ptr" && /DIExpression\(DW_OP_deref\)/.test(instruction.text);
      add(
        after,
        instruction.index,
        ...(deref
          ? [
              `  %__trace.deref.${id} = load ptr, ptr ${declare[2]}`,
              `  %__trace.local.${id} = ptrtoint ptr %__trace.deref.${id} to i32`,
            ]
          : [`  %__trace.local.${id} = ptrtoint ${declare[1]} ${declare[2]} to i32`]),
        `  call void @__trace_local(i32 ${id}, i32 %__trace.local.${id}, i32 ${variable.arg ? 0 : shape.size})`,
      );
    }
  });

  // A lambda is named by the variable that holds it; a member function by its class.
  const functions = defines.map(({ symbol, program }) => {
    const scope = nodes.get(program.scope);
    let name = program.name;
    if (scope?.kind === "DICompositeType" && !scope.name) {
      const holder = [...nodes.values()].find(
        (node) => node.kind === "DILocalVariable" && node.type === program.scope,
      );
      name = holder?.name ?? `the lambda of line ${program.line}`;
    } else if (scope?.kind === "DICompositeType") name = `${scope.name}::${program.name}`;
    return { name, line: program.line, symbol };
  });

  // Every lexical scope's parent, so that the page can tell which locals a
  // row sees: those of its scope and of the scopes around it.
  const scopes = {};
  for (const [ref, node] of nodes) {
    if (node.kind === "DILexicalBlock" || node.kind === "DILexicalBlockFile")
      scopes[ref] = node.scope;
  }

  // The hooks go in before their instructions; the registrations after.
  const out = [];
  // A landing pad must begin its block, and phi nodes must come first in
  // theirs: their hooks go after them (after the last phi of the block;
  // landing pads never run here, as the module has no exceptions).
  const isPhi = (line) => /^\s+%[\w.]+ = phi /.test(line);
  const pads = new Set();
  for (const { index: start } of defines) {
    for (const i of functionInstructions(lines, start).instructions)
      if (/ = landingpad /.test(i.text) || /^%[\w.]+ = phi /.test(i.text)) pads.add(i.index);
  }
  let pending = [];
  lines.forEach((line, index) => {
    out.push(...(entries.get(index) ?? []));
    if (pads.has(index)) pending.push(...(hooks.get(index) ?? []));
    else out.push(...(hooks.get(index) ?? []));
    out.push(line);
    const next = lines[index + 1] ?? "";
    if (pending.length && !/^\s{3,}[^\s#]/.test(next) && !isPhi(next)) {
      out.push(...pending);
      pending = [];
    }
    out.push(...(after.get(index) ?? []));
  });
  let text = out.join("\n");

  // Nothing is flushed at a step: the output written so far is what a
  // terminal shows, and what waits in stdout's buffer is told apart (the
  // hook hands stdout and __fpending(stdout) to trace.pending).
  if (/^@stdout = /m.test(text) || /^declare [^\n]*@__fpending\(/m.test(text)) {
    throw new Error(
      "the program declares stdout or __fpending itself: the tracer cannot add its own",
    );
  }

  // The traced functions keep optnone, so that they stay as -O0 made them
  // (their locals in memory at every hook); every other function loses it,
  // and is built at -Os.
  const groups = [...text.matchAll(/^attributes #(\d+) = \{(.*)\}$/gm)];
  let next = Math.max(...groups.map((group) => Number(group[1]))) + 1;
  const kept = new Map(); // a traced function's group -> its copy, which keeps optnone
  const symbols = new Set(defines.map((d) => d.symbol));
  text = text.replace(
    /^(define [^@]*@("[^"]+"|[\w.$]+)\([^\n]*?\) )([^\n]*?)#(\d+)/gm,
    (all, head, symbol, between, group) => {
      if (!symbols.has(symbol)) return all;
      if (!kept.has(group)) kept.set(group, next++);
      return `${head}${between}#${kept.get(group)}`;
    },
  );
  const bodies = new Map(groups.map((group) => [group[1], group[2]]));
  text = text.replace(
    /^(attributes #\d+ = \{)(.*)\}$/gm,
    (_, head, body) => `${head}${body.replace(/ (optnone|noinline)(?= )/g, "")}}`,
  );
  for (const [group, copy] of kept) text += `\nattributes #${copy} = {${bodies.get(group)}}`;
  const imports = ["row", "local", "pending", "enter", "leave", "call", "heap"];
  const attribute = Object.fromEntries(imports.map((name, i) => [name, next + i]));
  text += `
${imports.map((name) => `attributes #${attribute[name]} = { "wasm-import-module"="trace" "wasm-import-name"="${name}" }`).join("\n")}
declare i32 @__trace_row(i32) #${attribute.row}
declare void @__trace_local(i32, i32, i32) #${attribute.local}
declare void @__trace_pending(i32, i32) #${attribute.pending}
declare void @__trace_enter(i32) #${attribute.enter}
declare void @__trace_leave(i32) #${attribute.leave}
declare void @__trace_call() #${attribute.call}
declare void @__trace_heap(i32) #${attribute.heap}
declare i32 @__fpending(i8*)
@stdout = external constant i8*
@__heap_base = external global i8
define internal void @__trace_step(i32 %id) {
  %stop = call i32 @__trace_row(i32 %id)
  %is = icmp ne i32 %stop, 0
  br i1 %is, label %step, label %done
step:
  %out = load i8*, i8** @stdout
  %count = call i32 @__fpending(i8* %out)
  %file = ptrtoint i8* %out to i32
  call void @__trace_pending(i32 %file, i32 %count)
  br label %done
done:
  ret void
}
`;
  return { ir: text, functions, rows, locals, scopes };
}
