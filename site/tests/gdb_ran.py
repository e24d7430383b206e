# The lines of main that ran between two of gdb's stops, the reference for
# the stepper's "just run" marks (stepView's ran).
#
#   RAN_INPUT=in.txt RAN_RESULT=ran.json gdb -nx -batch -q -x site/tests/gdb_ran.py PROGRAM
#
# runs the debug build PROGRAM twice on standard input from RAN_INPUT
# (standard output to /dev/null: where it goes changes no path through
# main). The first run stops at main and does "next" until main returns,
# and keeps where each stop is (its pc). The second run, which takes the same
# path, goes by instructions (nexti, which steps over calls: a callee's lines
# are not main's) from each stop to the next, and keeps the line of each
# instruction run, as gdb's line table gives it, but for a jmp other than
# the one the run stood at: a lone jump runs none of its line's statements
# (the join after an if-else chain has the line of the last branch, which
# may not have run), while a break or a goto where next stopped is a
# statement of its own. It writes to RAN_RESULT
#
#   {"steps": [{"line": 6, "ran": []}, {"line": 8, "ran": [6]}, ...],
#    "end": {"ran": [21]}}
#
# ran holding the lines run since the stop before, each once, in order;
# "end" (when main returned) the lines run from the last stop until main
# returned. Both runs fill main's frame below the frame pointer with 0xAA at
# main, as gdb_steps.py does.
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


def in_main():
    return gdb.selected_inferior().pid != 0 and gdb.selected_frame().name() == "main"


def start():
    gdb.execute("break main", to_string=True)
    gdb.execute("run < %s > /dev/null" % shlex.quote(paths["RAN_INPUT"]), to_string=True)
    gdb.execute("delete", to_string=True)
    if not in_main():
        raise gdb.GdbError("the program did not stop at main")
    sp = int(gdb.parse_and_eval("$sp"))
    fp = int(gdb.parse_and_eval("$rbp"))
    gdb.selected_inferior().write_memory(sp, bytes([FILL]) * (fp - sp))


def pc():
    return gdb.selected_frame().pc()


def line(at):
    return gdb.find_pc_line(at).line


def is_jump(at):
    return gdb.selected_frame().architecture().disassemble(at)[0]["asm"].split()[0] == "jmp"


def run():
    # The stops of next, by pc.
    start()
    stops = []
    while in_main() and len(stops) < MAX_STEPS:
        stops.append(pc())
        gdb.execute("next", to_string=True)
    ended = not in_main()
    gdb.execute("kill", to_string=True)

    # The same path again, by instructions, from each stop to the next.
    start()
    steps = []
    ran = []  # the lines run since the stop before
    for i, stop in enumerate(stops):
        if pc() != stop:
            raise gdb.GdbError("the second run is at %#x, not at stop %d (%#x)" % (pc(), i, stop))
        steps.append({"line": line(stop), "ran": ran})
        ran = []
        last = i + 1 == len(stops)
        if last and not ended:
            break
        upto = None if last else stops[i + 1]
        first = True  # the instruction the run stands at, a jump or not
        while in_main() and (first or pc() != upto):
            at = pc()
            if (first or not is_jump(at)) and line(at) and line(at) not in ran:
                ran.append(line(at))
            first = False
            gdb.execute("nexti", to_string=True)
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
