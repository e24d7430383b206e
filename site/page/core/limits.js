// The limits of the pages, in one place: how long the runs that one input
// causes may take together, how much a run may write, how much memory a
// program may have, how many steps a trace keeps, and how long a compile
// of an edit may take.

/** The most milliseconds that the runs one input causes may take together (and a trace). */
export const TIME_LIMIT_MS = 5000;
/** The most bytes a run may write. */
export const OUTPUT_LIMIT = 64 * 1024;
/** The most bytes of memory a program may have (its module's maximum, at link). */
export const MEMORY_LIMIT = 256 * 1024 * 1024;
/** The bytes of an edit's stack (a native program's, on Linux: 8 MiB). */
export const STACK_SIZE = 8 * 1024 * 1024;
/** The most steps a trace keeps. */
export const STEP_CAP = 10000;
/** The most milliseconds a compile of an edit may take. */
export const COMPILE_TIME_LIMIT_MS = 60000;
