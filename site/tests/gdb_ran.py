# The lines of the program's own code that ran between two of gdb's stops,
# the reference for the stepper's "just run" marks (stepView's ran).
#
#   RAN_INPUT=in.txt RAN_RESULT=ran.json gdb -nx -batch -q -x site/tests/gdb_ran.py PROGRAM
#
# runs the debug build PROGRAM twice on standard input from RAN_INPUT
# (standard output to /dev/null: where it goes changes no path through the
# program). The first run stops at main and does "step" until main returns,
# as gdb_steps.py does (into the program's own functions, never into the
# library's: gdb skips the system's headers, /usr/*), and keeps where each
# stop is. The second run, which takes the same path, goes by instructions
# from each stop to the next (stepi into a call of the program's own
# functions, nexti over the library's, whose lines are not the program's),
# and keeps the line of each instruction run, as gdb's line table gives it,
# but for a function's prologue (before its first stop) and for a jmp other
# than the one the run stood at: a lone jump runs none of its line's
# statements (the join after an if-else chain has the line of the last
# branch, which may not have run), while a break or a goto where the run
# stopped is a statement of its own. It writes to RAN_RESULT
#
#   {"steps": [{"line": 6, "ran": []}, {"line": 8, "ran": [6]}, ...],
#    "end": {"ran": [21]}}
#
# ran holding the lines run since the stop before, each once, in order;
# "end" (when main returned) the lines run from the last stop until main
# returned. Both runs fill main's frame below the frame pointer with 0xAA at
# main (its path does not depend on it).
import json
import os
import shlex

import gdb

FILL = 0xAA
MAX_STEPS = 10000

paths = {key: os.environ[key] for key in ("RAN_INPUT", "RAN_RESULT")}
for key in paths:  # the program gets gdb's environment, less these
    gdb.execute("unset environment " + key)
for setting in ("pagination off", "confirm off", "debuginfod enabled off",
                "width unlimited", "height unlimited", "breakpoint pending off",
                "startup-with-shell on"):
    gdb.execute("set " + setting)


SOURCE = None  # the program's own file, as gdb names it


def user_depth():
    """How many of the program's own frames are running, up to main (0 once
    main has returned)."""
    depth = 0
    frame = gdb.newest_frame()
    while frame is not None:
        sal = frame.find_sal()
        if frame.name() is not None and sal.symtab is not None and sal.symtab.filename == SOURCE:
            depth += 1
        if frame.name() == "main":
            return depth
        frame = frame.older()
    return 0


def start():
    global SOURCE
    gdb.execute("break main", to_string=True)
    gdb.execute("run < %s > /dev/null" % shlex.quote(paths["RAN_INPUT"]), to_string=True)
    gdb.execute("delete", to_string=True)
    if gdb.selected_inferior().pid == 0 or gdb.selected_frame().name() != "main":
        raise gdb.GdbError("the program did not stop at main")
    SOURCE = gdb.selected_frame().find_sal().symtab.filename
    sp = int(gdb.parse_and_eval("$sp"))
    fp = int(gdb.parse_and_eval("$rbp"))
    gdb.selected_inferior().write_memory(sp, bytes([FILL]) * (fp - sp))


def pc():
    return gdb.selected_frame().pc()


def own(at):
    """Whether the instruction at at is of the program's own file."""
    sal = gdb.find_pc_line(at)
    return sal.symtab is not None and sal.symtab.filename == SOURCE


def run():
    # The system's headers and libraries, which gdb_steps.py's step skips.
    for depth in range(1, 17):
        gdb.execute("skip -gfi /usr" + "/*" * depth, to_string=True)

    # The stops of step, each by its pc and how deep in the program's own
    # functions it is.
    start()
    stops = []
    while user_depth() and len(stops) < MAX_STEPS:
        stops.append((pc(), user_depth()))
        gdb.execute("step", to_string=True)
        # A library whose debug information is not under /usr (glibc's
        # ./stdio-common/printf.c) is stepped out of, and on to the next
        # line, unless its return is where the next line begins.
        while user_depth() and not own(pc()):
            gdb.execute("finish", to_string=True)
            sal = gdb.find_pc_line(pc())
            if sal.pc != pc() or sal.line == gdb.find_pc_line(stops[-1][0]).line:
                gdb.execute("step", to_string=True)
    ended = not user_depth()
    gdb.execute("kill", to_string=True)

    # The same path again, by instructions, from each stop to the next: into
    # a call of one of the program's own functions (by stepi), over any
    # other (nexti; a call through a pointer that lands in the library is
    # finished). A function's prologue, before its first stop, runs no line.
    start()
    steps = []
    ran = []  # the lines run since the stop before
    for i, stop in enumerate(stops):
        if (pc(), user_depth()) != stop:
            raise gdb.GdbError("the second run is at %#x, not at stop %d (%#x)" % (pc(), i, stop[0]))
        steps.append({"line": gdb.find_pc_line(stop[0]).line, "ran": ran})
        ran = []
        last = i + 1 == len(stops)
        if last and not ended:
            break
        upto = None if last else stops[i + 1]
        first = True  # the instruction the run stands at, a jump or not
        entering = False  # in a function's prologue
        while True:
            at = pc()
            if not first and upto and at == upto[0] and user_depth() == upto[1]:
                break
            if not own(at):
                break  # main has returned
            asm = gdb.selected_frame().architecture().disassemble(at)[0]["asm"].split()
            line = gdb.find_pc_line(at).line
            if not entering and (first or asm[0] != "jmp") and line and line not in ran:
                ran.append(line)
            first = False
            if asm[0] == "call":
                target = int(asm[1], 16) if asm[1].startswith("0x") else None
                if target is not None and not own(target):
                    gdb.execute("nexti", to_string=True)
                    continue
                gdb.execute("stepi", to_string=True)
                if own(pc()):
                    entering = True
                else:
                    gdb.execute("finish", to_string=True)
                continue
            gdb.execute("stepi", to_string=True)
    result = {"steps": steps}
    if ended:
        result["end"] = {"ran": ran}
    if gdb.selected_inferior().pid != 0:
        gdb.execute("kill", to_string=True)
    with open(paths["RAN_RESULT"], "w") as out:
        json.dump(result, out)


try:
    run()
except Exception as error:  # gdb -batch would otherwise exit with status 0
    gdb.write("gdb_ran.py: %s\n" % error, gdb.STDERR)
    if gdb.selected_inferior().pid != 0:
        gdb.execute("kill", to_string=True)
    gdb.execute("quit 1")
