// The instrumenter of the traced builds (site/page/core/instrument.js), on a
// small module of IR: which code starts a row, which row is a statement,
// where the hooks and the locals' registrations go, and when it refuses.
// The module comes in both forms: as clang-14 writes it (rows.ll, with
// llvm.dbg.declare calls) and as Clang 22 does (records.ll, with
// #dbg_declare records and ptr types), and both give the same table.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import { instrument } from "../../page/core/instrument.js";

const read = (name) =>
  fs.readFileSync(
    path.join(path.dirname(fileURLToPath(import.meta.url)), "fixtures", name),
    "utf8",
  );
const fixture = read("rows.ll");
const result = instrument(fixture);
const records = read("records.ll");
const recordsResult = instrument(records);
// An instruction of rows.ll as records.ll has it: every pointer type ptr.
const opaque = (text) => text.replace(/(?<![\w.])(i8|i32|double|%struct\.Pair)\*/g, "ptr");

// Each hook of the instrumented IR, by its id, and the instruction it comes
// before (the first line after it that the instrumenter did not add).
function hooked(ir) {
  const lines = ir.split("\n");
  const before = [];
  lines.forEach((line, i) => {
    const hook = /^ {2}call void @__trace_step\(i32 (\d+)\)$/.exec(line);
    if (!hook) return;
    const next = lines.slice(i + 1).find((l) => !/__trace/.test(l));
    before[Number(hook[1])] = next.trim();
  });
  return before;
}

test("a row starts at each new location of code that makes machine code, a statement where the line changes", () => {
  // [line, column, stmt, mid, scope, the instruction its hook comes before]
  const rows = [
    // not the alloca, the store with no location, nor the llvm.dbg.declare
    [3, 7, true, false, "!8", "store i32 3, i32* %2, align 4, !dbg !12"],
    // not the bitcast of line 4: line 4 makes no machine code and has no row
    [5, 10, true, false, "!8", "store double 5.000000e-01, double* %4, align 8, !dbg !21"],
    // a second row on line 5: no statement; the zext that nothing uses (at
    // column 21), and the code of line 0 after it, start none
    [5, 19, false, false, "!8", "%7 = load i32, i32* %2, align 4, !dbg !24"],
    // the branch to the very next block makes no code: the block's load does
    [6, 10, true, false, "!8", "%11 = load i32, i32* %2, align 4, !dbg !26"],
    // block %12 begins inside the row before it: a mid hook, a jump lands there
    [6, 10, false, true, "!8", "%13 = icmp sgt i32 %11, 0, !dbg !26"],
    [6, 3, false, false, "!8", "br i1 %13, label %14, label %17, !dbg !25"],
    [6, 18, false, false, "!40", "%15 = load i32, i32* %2, align 4, !dbg !28"],
    // the loop's branch back is code (its target is not the next block)
    [6, 3, false, false, "!8", "br label %10, !dbg !25, !llvm.loop !29"],
    [7, 3, true, false, "!8", "ret i32 0, !dbg !36"],
  ];
  const table = (instrumented) =>
    instrumented.rows.map((row, id) => [
      row.line,
      row.column,
      row.stmt,
      row.mid,
      row.scope,
      hooked(instrumented.ir)[id],
    ]);
  assert.deepEqual(table(result), rows);
  assert.deepEqual(
    table(recordsResult),
    rows.map((row) => [...row.slice(0, -1), opaque(row.at(-1))]),
    "records.ll",
  );
});

test("each local is registered right after its llvm.dbg.declare, with its type's shape", () => {
  const int = { k: "int", size: 4, signed: true };
  assert.deepEqual(result.locals, [
    { fn: 0, name: "n", line: 3, type: "int", size: 4, kind: "signed", shape: int, scope: "!8" },
    // p, a struct, by its fields
    {
      fn: 0,
      name: "p",
      line: 4,
      type: "Pair",
      size: 8,
      kind: "struct",
      shape: {
        k: "struct",
        size: 8,
        fields: [
          { name: "a", offset: 0, shape: int },
          { name: "b", offset: 4, shape: int },
        ],
      },
      scope: "!8",
    },
    {
      fn: 0,
      name: "x",
      line: 5,
      type: "double",
      size: 8,
      kind: "float",
      shape: { k: "float", size: 8 },
      scope: "!8",
    },
    // a const unsigned char: the type's name is its base type's
    {
      fn: 0,
      name: "c",
      line: 5,
      type: "unsigned char",
      size: 1,
      kind: "unsigned",
      shape: { k: "char", size: 1, signed: false },
      scope: "!8",
    },
  ]);
  assert.deepEqual(result.functions, [{ name: "main", line: 2, symbol: "main" }]);
  const lines = result.ir.split("\n");
  for (const [id, address, type, size] of [
    [0, "%2", "i32*", 4],
    [1, "%3", "%struct.Pair*", 8],
    [2, "%4", "double*", 8],
    [3, "%5", "i8*", 1],
  ]) {
    const at = lines.findIndex((l) =>
      l.includes(`call void @llvm.dbg.declare(metadata ${type} ${address},`),
    );
    assert.deepEqual(lines.slice(at + 1, at + 3), [
      `  %__trace.local.${id} = ptrtoint ${type} ${address} to i32`,
      `  call void @__trace_local(i32 ${id}, i32 %__trace.local.${id}, i32 ${size})`,
    ]);
  }
  assert.equal(result.ir.match(/@__trace_local\(i32 \d/g).length, 4);
  assert.deepEqual(result.scopes, { "!40": "!8" });

  // The same locals from the records, each registered right after its record.
  assert.deepEqual(recordsResult.locals, result.locals);
  assert.deepEqual(recordsResult.scopes, result.scopes);
  const recordLines = recordsResult.ir.split("\n");
  for (const [id, address, size] of [
    [0, "%2", 4],
    [1, "%3", 8],
    [2, "%4", 8],
    [3, "%5", 1],
  ]) {
    const at = recordLines.findIndex((l) => l.startsWith(`    #dbg_declare(ptr ${address},`));
    assert.deepEqual(recordLines.slice(at + 1, at + 3), [
      `  %__trace.local.${id} = ptrtoint ptr ${address} to i32`,
      `  call void @__trace_local(i32 ${id}, i32 %__trace.local.${id}, i32 ${size})`,
    ]);
  }
  assert.equal(recordsResult.ir.match(/@__trace_local\(i32 \d/g).length, 4);
});

test("main keeps optnone; the other functions lose it", () => {
  const main = /^define [^\n]*@main\(\) #(\d+)/m.exec(result.ir)[1];
  const groups = Object.fromEntries(
    [...result.ir.matchAll(/^attributes #(\d+) = \{(.*)\}$/gm)].map((m) => [m[1], m[2]]),
  );
  assert.match(groups[main], / optnone /);
  assert.match(groups[main], / noinline /);
  assert.deepEqual(
    Object.entries(groups).filter(([id, body]) => id !== main && / (optnone|noinline) /.test(body)),
    [],
  );
});

test("the instrumented IR is valid IR: clang compiles it, each form with its own clang", (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "instrument-"));
  try {
    for (const [clang, ir, target] of [
      ["clang", result.ir, "wasm32-wasi"],
      ["clang-22", recordsResult.ir, "wasm32-wasip1"], // Clang 22 deprecates wasm32-wasi
    ]) {
      const file = path.join(dir, `${clang}.ll`);
      fs.writeFileSync(file, ir);
      try {
        execFileSync(
          clang,
          [`--target=${target}`, "-c", file, "-o", path.join(dir, `${clang}.o`)],
          { stdio: ["ignore", "ignore", "pipe"], timeout: 30_000 },
        );
      } catch (error) {
        if (error.code === "ENOENT") {
          t.diagnostic(`no ${clang}`);
          continue;
        }
        assert.fail(`${clang}: ${error.stderr}`);
      }
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test("an IR that the tracer cannot instrument fails with its reason", () => {
  for (const [what, ir, message] of [
    ["no main", fixture.replace(/@main\(/g, "@start("), /the IR has no function main/],
    [
      "its own stdout",
      `${fixture}\n@stdout = external global i8*\n`,
      /declares stdout or __fpending itself/,
    ],
    [
      "its own __fpending",
      `${fixture}\ndeclare i32 @__fpending(i8*)\n`,
      /declares stdout or __fpending itself/,
    ],
  ]) {
    assert.throws(() => instrument(ir), { message }, what);
  }
});

test("in Clang 22's IR, a lone branch to the next block is a row, and a hook goes after the phi nodes", (t) => {
  // records.ll with another main: block %2 is one fall-through branch (which
  // LLVM's fast instruction selector emits, for its line), block %3 begins
  // with a phi, before which no call may go.
  const main = `define hidden noundef i32 @main() #0 !dbg !8 {
  %1 = alloca i32, align 4
  store i32 0, ptr %1, align 4, !dbg !12
  br i1 true, label %2, label %3, !dbg !12

2:
  br label %3, !dbg !24

3:
  %4 = phi i1 [ false, %0 ], [ true, %2 ], !dbg !26
  %5 = zext i1 %4 to i32, !dbg !26
  ret i32 %5, !dbg !36
}`;
  const ir = records.replace(/^define [^\n]*@main\(\)[\s\S]*?\n\}/m, main);
  const made = instrument(ir);
  assert.deepEqual(
    made.rows.map((row, id) => [row.line, row.stmt, hooked(made.ir)[id]]),
    [
      [3, true, "store i32 0, ptr %1, align 4, !dbg !12"],
      [5, true, "br label %3, !dbg !24"],
      [6, true, "%5 = zext i1 %4 to i32, !dbg !26"],
      [7, true, "ret i32 %5, !dbg !36"],
    ],
  );
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "instrument-"));
  try {
    fs.writeFileSync(path.join(dir, "phi.ll"), made.ir);
    execFileSync(
      "clang-22",
      ["--target=wasm32-wasip1", "-c", path.join(dir, "phi.ll"), "-o", path.join(dir, "phi.o")],
      {
        stdio: ["ignore", "ignore", "pipe"],
        timeout: 30_000,
      },
    );
  } catch (error) {
    if (error.code === "ENOENT") return t.skip("no clang-22");
    assert.fail(`clang-22: ${error.stderr}`);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test("in Clang 22's IR, a lone branch of no location after an if-else is a lineless mid row", () => {
  // records.ll with another main, as Clang 22 writes an if-else whose
  // branches end in blocks of their own: block %4 joins them and is only a
  // branch of line 0 (code, as it is all of its block). It counts in the row
  // before it in the code (line 6), but stands for none of its source.
  const main = `define hidden noundef i32 @main() #0 !dbg !8 {
  %1 = alloca i32, align 4
  store i32 0, ptr %1, align 4, !dbg !12
  br i1 true, label %2, label %3, !dbg !12

2:
  store i32 1, ptr %1, align 4, !dbg !21
  br label %4, !dbg !21

3:
  store i32 2, ptr %1, align 4, !dbg !26
  br label %4, !dbg !26

4:
  br label %5

5:
  ret i32 0, !dbg !36
}`;
  const made = instrument(records.replace(/^define [^\n]*@main\(\)[\s\S]*?\n\}/m, main));
  assert.deepEqual(
    made.rows.map((row, id) => [
      row.line,
      row.column,
      row.stmt,
      row.mid,
      row.lineless ?? false,
      hooked(made.ir)[id],
    ]),
    [
      [3, 7, true, false, false, "store i32 0, ptr %1, align 4, !dbg !12"],
      [5, 10, true, false, false, "store i32 1, ptr %1, align 4, !dbg !21"],
      // the branch to the very next block, after a store, makes no code
      [6, 10, true, false, false, "store i32 2, ptr %1, align 4, !dbg !26"],
      [6, 10, false, true, true, "br label %5"],
      [7, 3, true, false, false, "ret i32 0, !dbg !36"],
    ],
  );
  // A block that begins inside a row with that row's own location is a mid
  // row of its source (rows.ll's block %12), not lineless.
  assert.deepEqual(
    [result, recordsResult].map((r) => r.rows.filter((row) => row.mid).map((row) => row.lineless)),
    [[undefined], [undefined]],
  );
});

test("every function of the program's own file is traced, and none of another file: its entry, its returns, its callers", () => {
  // records.ll with a function of its own (twice, called by main through a
  // direct call) and one of a header (at, which is not traced).
  const ir = records
    .replace(
      "  ret i32 0, !dbg !36\n}",
      `  %20 = call i32 @_Z5twicei(i32 2), !dbg !36
  %21 = call i32 @_Z2ati(i32 %20), !dbg !36
  ret i32 0, !dbg !36
}

define hidden i32 @_Z5twicei(i32 %0) #0 !dbg !90 {
  %2 = alloca i32, align 4
  store i32 %0, ptr %2, align 4
    #dbg_declare(ptr %2, !93, !DIExpression(), !94)
  %3 = load i32, ptr %2, align 4, !dbg !94
  %4 = mul i32 %3, 2, !dbg !94
  ret i32 %4, !dbg !94
}

define linkonce_odr hidden i32 @_Z2ati(i32 %0) #0 !dbg !95 {
  ret i32 %0, !dbg !96
}`,
    )
    .replace(
      "!llvm.dbg.cu = !{!0}",
      `!llvm.dbg.cu = !{!0}
!90 = distinct !DISubprogram(name: "twice", linkageName: "_Z5twicei", scope: !1, file: !1, line: 9, type: !9, scopeLine: 9, spFlags: DISPFlagDefinition, unit: !0)
!93 = !DILocalVariable(name: "x", arg: 1, scope: !90, file: !1, line: 9, type: !3)
!94 = !DILocation(line: 10, column: 3, scope: !90)
!95 = distinct !DISubprogram(name: "at", linkageName: "_Z2ati", scope: !97, file: !97, line: 1, type: !9, scopeLine: 1, spFlags: DISPFlagDefinition, unit: !0)
!96 = !DILocation(line: 1, column: 3, scope: !95)
!97 = !DIFile(filename: "/usr/include/c++/v1/at.h", directory: "")`,
    );
  const made = instrument(ir);
  assert.deepEqual(made.functions, [
    { name: "main", line: 2, symbol: "main" },
    { name: "twice", line: 9, symbol: "_Z5twicei" },
  ]);
  assert.deepEqual(
    made.rows.filter((row) => row.fn === 1).map((row) => [row.line, row.stmt]),
    [[10, true]],
  );
  // twice's argument: registered where its value is (never filled: size 0).
  const x = made.locals.findIndex((local) => local.fn === 1);
  assert.deepEqual(
    { ...made.locals[x], shape: undefined },
    {
      fn: 1,
      name: "x",
      line: 9,
      type: "int",
      size: 4,
      kind: "signed",
      shape: undefined,
      scope: "!90",
      arg: 1,
    },
  );
  assert.match(
    made.ir,
    new RegExp(`call void @__trace_local\\(i32 ${x}, i32 %__trace.local.${x}, i32 0\\)`),
  );
  const body = (symbol) =>
    new RegExp(`^define [^\\n]*@${symbol}\\([\\s\\S]*?\\n\\}`, "m").exec(made.ir)[0];
  const calls = (text) =>
    [...text.matchAll(/call void @__trace_(enter|leave|call)\((?:i32 (\d+))?\)/g)].map((m) =>
      m.slice(1).join(" ").trim(),
    );
  // main enters, calls twice (told), calls at (not told: it is not traced), leaves
  assert.deepEqual(calls(body("main")), ["enter 0", "call", "leave 0"]);
  assert.ok(body("main").indexOf("@__trace_call()") < body("main").indexOf("@_Z5twicei("));
  assert.deepEqual(calls(body("_Z5twicei")), ["enter 1", "leave 1"]);
  assert.deepEqual(calls(body("_Z2ati")), []);
  // Both traced functions keep optnone; the header's loses it.
  const group = (symbol) =>
    new RegExp(
      `^attributes #${new RegExp(`^define [^\\n]*@${symbol}\\([^\\n]*#(\\d+)`, "m").exec(made.ir)[1]} = \\{(.*)\\}$`,
      "m",
    ).exec(made.ir)[1];
  assert.match(group("main"), / optnone /);
  assert.match(group("_Z5twicei"), / optnone /);
  assert.doesNotMatch(group("_Z2ati"), / optnone /);
});
