// The shapes that stepping passes around, written down once as JSDoc types
// (checked by TypeScript: the CTest test typecheck, site/jsconfig.json):
// a traced build's table, a trace of a run, what stepView shows of a step,
// the build the stepper hands its Worker, and the messages of the trace
// Worker (stepper/trace.worker.js) and the compiler Worker's trace messages
// (editor/compile.worker.js). Other modules refer to them as
// import("../core/types.js").NAME. Imports nothing, and holds no code.
//
// Who makes what: site/build/trace.mjs (the shipped program's table, in
// PROGRAM.trace.js) and editor/edit-trace.js (an edit's) make the Table;
// core/trace.js's traceProgram makes the Trace, in the trace Worker, and
// its stepView the StepView, in the page.

// --- A traced build's table ------------------------------------------------

/**
 * A place in the code: a line, or columns of it (1-based, inclusive).
 * @typedef {object} Place
 * @property {number} line
 * @property {number | null} from  the first column, or null for the whole line
 * @property {number | null} to  the last column, or null
 */

/**
 * A function of the program's own file, which the tracer steps into
 * (core/instrument.js's Func).
 * @typedef {object} Func
 * @property {string} name  as the page names it: square, Point::norm, or a
 *   lambda by the variable that holds it
 * @property {number} line  where it is defined
 * @property {string} symbol  its symbol in the IR
 */

/**
 * How a local's bytes are read and its value written, from its DWARF type
 * (core/instrument.js's Shape; core/values.js reads and words it). size is
 * in bytes.
 * @typedef {{k: "int", size: number, signed: boolean}
 *   | {k: "char", size: number, signed: boolean}
 *   | {k: "bool", size: number}
 *   | {k: "float", size: number}
 *   | {k: "array", size: number, count: number, of: Shape}
 *   | {k: "struct", size: number, fields: {name: string, offset: number, shape: Shape}[]}
 *   | {k: "pointer", size: number, to: Shape | null}
 *   | {k: "ref", size: number, to: Shape}
 *   | {k: "string", size: number}
 *   | {k: "vector", size: number, of: Shape, end: number}
 *   | {k: "other", size: number, name: string}} Shape
 */

/**
 * A line-table row of a traced function (core/instrument.js's Row), where
 * its hook is called, with what the chart links it to.
 * @typedef {object} TableRow
 * @property {number} [fn]  its function, by its index in the table's functions (main, 0)
 * @property {number} line
 * @property {number} column
 * @property {boolean} stmt  a statement: the debugger may stop there
 * @property {boolean} mid  a block that begins inside a row (a jump lands there)
 * @property {true} [lineless]  code of no location, counted in the row before it
 * @property {string} scope  its lexical scope (!N)
 * @property {string | null} [target]  the chart's node id, or FROM->TO for an edge, or null
 * @property {Place | null} [place]  the part of its line that the chart links it to
 */

/**
 * A local variable or an argument of a traced function (core/instrument.js's Local).
 * @typedef {object} TableLocal
 * @property {number} [fn]  its function, by its index in the table's functions (main, 0)
 * @property {string} name
 * @property {number} line  where it is declared
 * @property {string} type  the type's name, as DWARF gives it
 * @property {number} size  in bytes
 * @property {"signed" | "unsigned" | "float" | "bool" | "array" | "struct" | "pointer" | "ref" | "string" | "vector"} kind
 *   a number's kind (a char is signed or unsigned), or the shape's
 * @property {Shape} [shape]  how its bytes are read (a number's, from kind and size, where absent)
 * @property {string} scope  its lexical scope (!N)
 * @property {number} [arg]  an argument's place, from 1
 */

/**
 * A box of the chart (core/chart.js's ChartNode).
 * @typedef {object} ChartNode
 * @property {string} label  its text as the page says it
 * @property {boolean} decision
 * @property {boolean} loop  a loop's test
 * @property {string[]} [body]  a loop's body: the nodes that reach its back edge
 */

/**
 * An arrow of the chart (core/chart.js's ChartEdge).
 * @typedef {object} ChartEdge
 * @property {string} from
 * @property {string} to
 * @property {string} label  its text, or ""
 * @property {string} element  the id Mermaid gives its path: L_FROM_TO_N
 */

/**
 * The table of a traced build: what the page needs to read its trace.
 * @typedef {object} Table
 * @property {string} program
 * @property {number} unset  the byte a local is filled with when it comes into being
 * @property {Func[]} [functions]  the functions stepped into, main first (main alone, where absent)
 * @property {TableRow[]} rows  by the hook's id
 * @property {TableLocal[]} locals  by the registration's id, in declaration order
 * @property {Record<string, string>} scopes  each lexical scope's parent scope
 * @property {string[]} source  main.cpp's lines, for the words of a step
 * @property {{nodes: Record<string, ChartNode>, edges: ChartEdge[]}} chart
 *   empty ({nodes: {}, edges: []}) where there is none
 * @property {string | null} [chartSource]  an edit's: the Mermaid source of the
 *   chart drawn from its code, or null where none could be drawn
 * @property {boolean} [edited]  set on an edit's table
 */

// --- A trace ---------------------------------------------------------------

/**
 * A frame of the call stack at a step: a traced function running.
 * @typedef {object} TraceFrame
 * @property {number} id  the frame's own number, from 0 (main's), in the order entered
 * @property {number} fn  its function, by its index in the table's functions
 * @property {number} row  its row: the step's, for the innermost; the call's, for the others
 * @property {(number | string | null | undefined)[]} values  as a step's values, in this frame
 */

/**
 * One step of a trace: where gdb's `step` stops (in main and the functions
 * of the program's own file).
 * @typedef {object} TraceStep
 * @property {number} row  the row about to run (-1 at the end step)
 * @property {number} line  its line (0 at the end step)
 * @property {number} fn  its function (-1 at the end step)
 * @property {number} frame  the innermost frame's id (-1 at the end step)
 * @property {number} depth  how many frames are running (0 at the end step)
 * @property {TraceFrame[]} frames  the call stack, innermost first
 * @property {true} [end]  the step after main has returned
 * @property {number} output  how many bytes were written so far (what reached the terminal)
 * @property {Uint8Array} pending  what waits in stdout's buffer, not yet written
 * @property {number} input  how many input chunks reads have begun
 * @property {(number | string | null | undefined)[]} values  each local's value in
 *   the innermost frame, by the table's locals: null before it is first
 *   assigned, undefined out of sight, a number for a scalar, a string for
 *   a 64-bit integer's decimal or the words of any other value
 * @property {string[]} via  the chart targets passed since the step before, ending with this step's
 * @property {number[]} ran  the rows run since the step before, each once, in the order first run
 */

/**
 * A traced run (traceProgram's): runProgram's outcome with its steps.
 * @typedef {object} Trace
 * @property {string} state  runProgram's ("exited", "waiting", "crashed",
 *   "overflow", …), or "capped"
 * @property {number} status  the exit status
 * @property {string} message
 * @property {string} [fault]  a crash's: the trap's words, or "ubsan:" and the check's name
 * @property {number[]} [frames]  a crash's: where the stack's frames were in the module
 * @property {Uint8Array} output  all the bytes written
 * @property {{chunk: number, at: number}[]} reads  at which output length each chunk was first read
 * @property {boolean} capped  the run went on past the steps kept
 * @property {TraceStep[]} steps
 * @property {boolean} [stopped]  set by the stepper: Ctrl-C ended the
 *   terminal's run where this one waits for input
 */

/**
 * What step k of a trace shows (core/trace.js's stepView).
 * @typedef {object} StepView
 * @property {number} line
 * @property {number | null} fn  its function (null at the end step)
 * @property {{id: number, name: string, line: number,
 *   locals: {name: string, value: string, changed: boolean}[]}[]} frames  the call
 *   stack, innermost first: each frame's function, line and locals in sight
 *   (the first's are the step's locals)
 * @property {string[]} functions  the names of the program's traced functions, main first
 * @property {number} framesLeftOut  the calls between main's frame and the
 *   innermost ones kept, in a recursion deeper than FRAMES_KEPT
 * @property {Place | null} place  the code about to run; null at the end step
 * @property {Place[]} ran  every part of a line run since the step before, in the order of the code
 * @property {string | null} target  the chart's target to light
 * @property {ChartEdge | null} edge  the edge just taken
 * @property {{name: string, value: string, changed: boolean}[]} locals  those in
 *   sight, as a debugger lists them; a shadowed name with its line ("i (line 4)")
 * @property {string | null} decision  the decision or jump just made, in words
 * @property {{node: string, line: number, condition: string, ways: string[],
 *   labels: string[], taken: number} | null} choice  the decision told in decision
 * @property {string} text  the step in words, under the step buttons
 * @property {string} said  what a screen reader hears of the step
 * @property {string} screen  what reached the terminal
 * @property {string} wrote  what of it this step wrote
 * @property {string} pending  what waits unwritten in stdout's buffer
 */

// --- The stepper's builds and its Worker ----------------------------------

/**
 * A traced build as the stepper hands it to its Worker: the shipped one
 * (PROGRAM.trace.js: the module gzip-compressed, in base64) or an edit's
 * (the module as the compiler made it). key names it: the Worker is given
 * each build once.
 * @typedef {object} TraceBuild
 * @property {string} key  "shipped", or "edit-N"
 * @property {Table} table
 * @property {string} [gzip]  the shipped module, gzip-compressed, in base64
 * @property {Uint8Array} [wasm]  an edit's module
 * @property {true} [edited]  an edit's
 * @property {Promise<TraceBuild>} [chart]  an edit's build made without its
 *   chart: the promise of the same build with the chart's table
 */

/**
 * To the trace Worker: the traced module to compile, with its table.
 * @typedef {{gzip: Uint8Array, table: Table} | {wasm: Uint8Array, table: Table}} TraceModuleMessage
 */

/**
 * To the trace Worker: trace a run on this input (once it has a module).
 * @typedef {object} TraceRequest
 * @property {number} id
 * @property {Uint8Array[]} chunks  the input, as runProgram takes it
 * @property {{maxSteps?: number, limit?: number}} options
 */

/**
 * From the trace Worker: the trace of the request id, or why there is none.
 * @typedef {{id: number, trace: Trace, error?: undefined} | {id: number, error: string, trace?: undefined}} TraceAnswer
 */

// --- The compiler Worker's trace messages ---------------------------------

/**
 * To the compiler Worker: build an edit's traced module, without its chart.
 * @typedef {{trace: number, source: string, program: string}} CompileTraceRequest
 */

/**
 * From the compiler Worker, to a CompileTraceRequest (id is its trace).
 * @typedef {{id: number, ok: true, wasm: Uint8Array, table: Table} |
 *   {id: number, ok: false, why: string}} CompileTraceAnswer
 */

/**
 * To the compiler Worker: the chart of an edit, drawn from its code, for
 * the table that its CompileTraceAnswer gave.
 * @typedef {{chart: number, source: string, program: string, table: Table}} CompileChartRequest
 */

/**
 * From the compiler Worker, to a CompileChartRequest (id is its chart): the
 * table with its rows placed in the chart (or as it came, where none could
 * be drawn).
 * @typedef {{id: number, table: Table}} CompileChartAnswer
 */

/**
 * An edit's traced build, as the page's compiler gives it to the stepper
 * (editor.traceFor, compile.js's compileTraced): chart, the promise of
 * the table with its chart.
 * @typedef {{ok: true, wasm: Uint8Array, table: Table, chart?: Promise<Table>} |
 *   {ok: false, why: string}} EditTrace
 */

export {};
