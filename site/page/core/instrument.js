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
 * A line-table row of main: where its hook is called.
 * @typedef {object} Row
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
 * @typedef {object} Local
 * @property {string} name
 * @property {number} line  where it is declared
 * @property {string} type  the type's name, as DWARF gives it
 * @property {number} size  in bytes
 * @property {"signed" | "unsigned" | "float" | "bool"} kind
 * @property {string} scope  its lexical scope, as a metadata reference (!N)
 */

/**
 * @typedef {object} Instrumented
 * @property {string} ir  the IR with the hooks put in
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
  return nodes;
}

// A local's type as the page shows it: a number type by its DWARF encoding
// and size, or null for anything else (a class, a lambda, a pointer).
function numberType(nodes, ref) {
  for (let node = nodes.get(ref); node; node = nodes.get(node.baseType)) {
    if (node.kind === "DIBasicType") {
      const size = node.size / 8;
      if (/DW_ATE_float/.test(node.encoding) && (size === 4 || size === 8))
        return { kind: "float", size, name: node.name };
      if (/DW_ATE_(signed|unsigned)/.test(node.encoding) && [1, 2, 4, 8].includes(size)) {
        return {
          kind: /unsigned/.test(node.encoding) ? "unsigned" : "signed",
          size,
          name: node.name,
        };
      }
      if (/DW_ATE_boolean/.test(node.encoding)) return { kind: "bool", size, name: node.name };
      return null;
    }
    if (
      node.kind !== "DIDerivedType" ||
      !/DW_TAG_(typedef|const_type|volatile_type)/.test(node.tag)
    )
      return null;
  }
  return null;
}

// The instructions of main, each { text, block, dbg, defines, branch },
// and where main's body begins and ends in the IR's lines.
function mainInstructions(lines) {
  const start = lines.findIndex((line) => /^define .*@main\(/.test(line));
  if (start < 0) throw new Error("the IR has no function main");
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

/**
 * Instruments main in a module's IR (clang -O0 -g -S -emit-llvm). Returns
 * the IR with the hooks put in, and the table the page needs:
 *   rows    one per hook: { line, column, stmt, mid, scope }; a mid hook
 *           marks a block that begins inside a row (a jump lands there)
 *   locals  main's locals that hold numbers, in declaration order:
 *           { name, line, type, size, kind, scope }
 *   scopes  each lexical scope's parent, by its metadata reference
 * Throws when the IR has no main, or declares stdout or __fpending itself.
 * @param {string} ir
 * @returns {Instrumented}
 */
export function instrument(ir) {
  const lines = ir.split("\n");
  const nodes = metadata(ir);
  const { instructions, blockNames } = mainInstructions(lines);

  // Each block's number of instructions, debug ones left out (see makesNoCode).
  const producer = /producer: "[^"]*clang version (\d+)/.exec(ir);
  const sizes = producer && Number(producer[1]) <= 14 ? null : blockNames.map(() => 0);
  for (const { text, block } of instructions) if (sizes && !isDebug(text)) sizes[block]++;

  const used = new Set();
  for (const { text } of instructions) {
    for (const match of text.replace(/^%[\w.]+ = /, "").matchAll(/%[\w.]+/g)) used.add(match[0]);
  }

  // The rows, as the code generator's line table has them and as gdb reads
  // it: a row of line 0 (code with no location) is no row to gdb, which
  // counts its code as part of the row before it.
  const rows = [];
  const hooks = new Map(); // IR line index -> hook ids to call before it
  const addHook = (instruction, row) => {
    rows.push(row);
    const list = hooks.get(instruction.index) ?? [];
    list.push(rows.length - 1);
    hooks.set(instruction.index, list);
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
      addHook(instruction, {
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
      addHook(instruction, {
        line: previous.line,
        column: previous.column,
        stmt: false,
        mid: true,
        scope: previous.scope,
        ...(location?.line ? {} : { lineless: true }),
      });
    }
  }

  // The locals: each declaration of main names one and its address, as a
  // call of llvm.dbg.declare (LLVM 18 and before) or as a debug record,
  // #dbg_declare(ptr %2, !11, ...) (LLVM 19 and later, whose pointers are
  // all "ptr").
  const locals = [];
  const registrations = new Map(); // IR line index -> the call that registers its local
  for (const instruction of instructions) {
    const declare =
      /^call void @llvm\.dbg\.declare\(metadata ([^,]+\*) (%[\w.]+), metadata (!\d+)/.exec(
        instruction.text,
      ) ?? /^#dbg_declare\((ptr) (%[\w.]+), (!\d+),/.exec(instruction.text);
    if (!declare) continue;
    const variable = nodes.get(declare[3]);
    const type =
      variable &&
      variable.kind === "DILocalVariable" &&
      !variable.arg &&
      numberType(nodes, variable.type);
    if (!type) continue;
    const id = locals.length;
    locals.push({
      name: variable.name,
      line: variable.line,
      type: type.name,
      size: type.size,
      kind: type.kind,
      scope: variable.scope,
    });
    registrations.set(instruction.index, [
      `  %__trace.local.${id} = ptrtoint ${declare[1]} ${declare[2]} to i32`,
      `  call void @__trace_local(i32 ${id}, i32 %__trace.local.${id}, i32 ${type.size})`,
    ]);
  }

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
  const pads = new Set(
    instructions
      .filter((i) => / = landingpad /.test(i.text) || /^%[\w.]+ = phi /.test(i.text))
      .map((i) => i.index),
  );
  const hookCalls = (index) =>
    (hooks.get(index) ?? []).map((id) => `  call void @__trace_step(i32 ${id})`);
  let pending = [];
  lines.forEach((line, index) => {
    if (pads.has(index)) pending.push(...hookCalls(index));
    else out.push(...hookCalls(index));
    out.push(line);
    const next = lines[index + 1] ?? "";
    if (pending.length && !/^\s{3,}[^\s#]/.test(next) && !isPhi(next)) {
      out.push(...pending);
      pending = [];
    }
    out.push(...(registrations.get(index) ?? []));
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

  // main keeps optnone, so that it stays as -O0 made it; every other
  // function loses it, and is built at -Os.
  const mainAttributes = /^define [^\n]*@main\([^)]*\) #(\d+)/m.exec(text)[1];
  const groups = [...text.matchAll(/^attributes #(\d+) = \{(.*)\}$/gm)];
  const next = Math.max(...groups.map((group) => Number(group[1]))) + 1;
  const mainGroup = groups.find((group) => group[1] === mainAttributes)[2];
  text = text.replace(/^(define [^\n]*@main\([^)]*\) )#\d+/m, `$1#${next}`);
  text = text.replace(
    /^(attributes #\d+ = \{)(.*)\}$/gm,
    (_, head, body) => `${head}${body.replace(/ (optnone|noinline)(?= )/g, "")}}`,
  );
  text += `
attributes #${next} = {${mainGroup}}
attributes #${next + 1} = { "wasm-import-module"="trace" "wasm-import-name"="row" }
attributes #${next + 2} = { "wasm-import-module"="trace" "wasm-import-name"="local" }
attributes #${next + 3} = { "wasm-import-module"="trace" "wasm-import-name"="pending" }
declare i32 @__trace_row(i32) #${next + 1}
declare void @__trace_local(i32, i32, i32) #${next + 2}
declare void @__trace_pending(i32, i32) #${next + 3}
declare i32 @__fpending(i8*)
@stdout = external constant i8*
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
  return { ir: text, rows, locals, scopes };
}
