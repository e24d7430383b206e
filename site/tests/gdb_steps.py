# gdb's steps through a program's main, the reference for the site's tracer.
#
#   STEPS_INPUT=in.txt STEPS_OUTPUT=out.txt STEPS_RESULT=steps.json \
#     gdb -nx -batch -q -x site/tests/gdb_steps.py PROGRAM
#
# runs the debug build PROGRAM with standard input from STEPS_INPUT and
# standard output on a pseudo-terminal, so that the C library buffers it as
# at a terminal (line by line), stops at main (step 1), then does "next"
# until main returns (or STEPS_MAX steps, 10000 unless set, are recorded:
# "capped" is then true), and writes to STEPS_RESULT:
#
#   {"steps": [{"line": 6,
#               "locals": [{"name": "num", "type": "int", "value": null}, ...],
#               "output": "Enter a number\n", "pending": ""}, ...],
#    "capped": false, "exitStatus": 0}
#
# and all that reached the terminal to STEPS_OUTPUT. Nothing is flushed at
# a stop: "output" is what has reached the terminal so far (read from the
# pseudo-terminal's other end, as much as write(2) has been given for it),
# and "pending" what waits in stdout's buffer (glibc's FILE, from
# _IO_write_base to _IO_write_ptr), not yet written.
#
# A local is null until it is assigned: at step 1 main's frame below the frame
# pointer, [$sp, $rbp), is filled with 0xAA, and a local whose bytes are all
# 0xAA counts as not assigned. A float local also has "bits", its bytes as an
# unsigned integer, for an exact comparison; a value that JSON cannot hold
# (nan, inf) is written as a string. "output" is standard output so far, one
# character per byte (latin1), and so is "pending". "exitStatus" is there when the program exited.
#
# With STEPS_WAIT=1 the input is what has been typed at a terminal so far: a
# read of standard input once all of it has been read is where the program
# would wait for more. The run stops there ("waiting" is then true), and its
# last step is main's line, locals and output as they stand in that read.
import json
import math
import os
import select
import shlex
import termios
import time

import gdb

FILL = 0xAA
MAX_STEPS = int(os.environ.get("STEPS_MAX", 10000))
WAIT = os.environ.get("STEPS_WAIT") == "1"

paths = {key: os.environ[key] for key in ("STEPS_INPUT", "STEPS_OUTPUT", "STEPS_RESULT")}
for key in [*paths, "STEPS_MAX", "STEPS_WAIT"]:  # the program gets gdb's environment, less these
    gdb.execute("unset environment " + key)
for setting in ("pagination off", "confirm off", "debuginfod enabled off",
                "width unlimited", "height unlimited", "breakpoint pending off",
                "startup-with-shell on"):
    gdb.execute("set " + setting)

exit_status = []
gdb.events.exited.connect(lambda event: exit_status.append(getattr(event, "exit_code", None)))


def running():
    return gdb.selected_inferior().pid != 0 and not exit_status


def in_main():
    return gdb.selected_frame().name() == "main"


def number(symbol, frame):
    """A scalar local's entry, or None for any other type."""
    kind = symbol.type.strip_typedefs()
    if kind.code not in (gdb.TYPE_CODE_INT, gdb.TYPE_CODE_FLT, gdb.TYPE_CODE_BOOL,
                         gdb.TYPE_CODE_CHAR):
        return None
    value = symbol.value(frame)
    size = kind.sizeof
    raw = bytes(gdb.selected_inferior().read_memory(value.address, size))
    entry = {"name": symbol.name, "type": str(symbol.type), "value": None}
    if raw == bytes([FILL]) * size:
        return entry
    if kind.code == gdb.TYPE_CODE_FLT:
        real = float(value)
        entry["value"] = real if math.isfinite(real) else str(real)
        entry["bits"] = int.from_bytes(raw, "little")
    else:
        entry["value"] = int(value)
    return entry


def local_numbers(frame):
    """The numeric locals visible here: outermost block first, then by line."""
    blocks = []
    block = frame.block()
    while block is not None:
        blocks.append(block)
        if block.function is not None:
            break
        block = block.superblock
    found = []
    for block in reversed(blocks):
        symbols = [s for s in block if s.is_variable and not s.is_argument]
        for symbol in sorted(symbols, key=lambda s: s.line):  # sorted() is stable
            entry = number(symbol, frame)
            if entry is not None:
                found.append(entry)
    return found


class Terminal:
    """The program's standard output: a pseudo-terminal, raw (no "\\r" put
    in before "\\n"), whose other end is read here."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        attributes = termios.tcgetattr(self.slave)
        attributes[1] &= ~termios.OPOST
        termios.tcsetattr(self.slave, termios.TCSANOW, attributes)
        self.name = os.ttyname(self.slave)
        self.given = 0  # bytes that write(2) has been given for it
        self.seen = bytearray()

    def drain(self, until=0):
        """Reads what has reached the terminal, waiting (5 s at most) until
        `until` bytes have: a write's bytes reach the other end a moment
        after write(2) returns."""
        deadline = time.monotonic() + 5
        while True:
            wait = max(0, deadline - time.monotonic()) if len(self.seen) < until else 0
            if not select.select([self.master], [], [], wait)[0]:
                break
            self.seen += os.read(self.master, 65536)
        if len(self.seen) < until:
            raise gdb.GdbError("the terminal got %d bytes of %d" % (len(self.seen), until))
        return self.seen.decode("latin1")


terminal = Terminal()


class WritesOutput(gdb.Function):
    """$_writes_output(): at the entry of a write(2) of standard output,
    counts its bytes (x86-64: $rdi, $rdx), and reads the terminal so that
    the write cannot block. Never stops the program."""

    def __init__(self):
        super().__init__("_writes_output")

    def invoke(self):
        if int(gdb.parse_and_eval("$rax")) == -38 and int(gdb.parse_and_eval("$rdi")) == 1:
            terminal.given += int(gdb.parse_and_eval("$rdx"))
            terminal.drain()
        return 0


writes_output = WritesOutput()


def pending():
    """What waits in stdout's buffer, not yet written (glibc's FILE)."""
    base = int(gdb.parse_and_eval("(long) (*(FILE **) &'stdout')->_IO_write_base"))
    end = int(gdb.parse_and_eval("(long) (*(FILE **) &'stdout')->_IO_write_ptr"))
    if end <= base:
        return ""
    return bytes(gdb.selected_inferior().read_memory(base, end - base)).decode("latin1")


def output_now():
    return {"output": terminal.drain(terminal.given), "pending": pending()}


def step():
    frame = gdb.selected_frame()
    where = frame.find_sal()
    if where.symtab is None or where.line == 0:
        raise gdb.GdbError("a stop in main with no source line, at pc %#x" % frame.pc())
    return {"line": where.line, "locals": local_numbers(frame), **output_now()}


class ReadsPastInput(gdb.Function):
    """$_reads_past_input(): whether the program is stopped on entering a
    read(2) of standard input with all of the input read (x86-64: at a
    syscall's entry $rax is -ENOSYS, and $rdi is its first argument)."""

    def __init__(self):
        super().__init__("_reads_past_input")
        self.hit = False

    def invoke(self):
        if int(gdb.parse_and_eval("$rax")) != -38 or int(gdb.parse_and_eval("$rdi")) != 0:
            return 0
        with open("/proc/%d/fdinfo/0" % gdb.selected_inferior().pid) as info:
            at = next(int(line.split()[1]) for line in info if line.startswith("pos:"))
        self.hit = at >= os.path.getsize(paths["STEPS_INPUT"])
        return int(self.hit)


reads_past_input = ReadsPastInput()


def waiting_step():
    """The step where the run waits: main's frame, in the read."""
    frame = gdb.newest_frame()
    while frame is not None and frame.name() != "main":
        frame = frame.older()
    if frame is None:
        raise gdb.GdbError("the run waits for input outside main")
    return {"line": frame.find_sal().line, "locals": local_numbers(frame), **output_now()}


def trace():
    gdb.execute("break main", to_string=True)
    gdb.execute("run < %s > %s" % (shlex.quote(paths["STEPS_INPUT"]),
                                    shlex.quote(terminal.name)), to_string=True)
    gdb.execute("delete", to_string=True)
    if not running() or not in_main():
        raise gdb.GdbError("the program did not stop at main")

    sp = int(gdb.parse_and_eval("$sp"))
    fp = int(gdb.parse_and_eval("$rbp"))
    gdb.selected_inferior().write_memory(sp, bytes([FILL]) * (fp - sp))

    gdb.execute("catch syscall write", to_string=True)
    gdb.execute("condition $bpnum $_writes_output()", to_string=True)
    if WAIT:
        gdb.execute("catch syscall read", to_string=True)
        gdb.execute("condition $bpnum $_reads_past_input()", to_string=True)

    steps = []
    while running() and in_main() and len(steps) < MAX_STEPS:
        steps.append(step())
        gdb.execute("next", to_string=True)
        if reads_past_input.hit:
            break
    waiting = reads_past_input.hit
    if waiting:
        steps[-1] = waiting_step()
    capped = not waiting and running() and in_main()
    if capped or waiting:
        gdb.execute("kill", to_string=True)
    elif running():
        gdb.execute("continue", to_string=True)  # out of main: let it exit

    with open(paths["STEPS_OUTPUT"], "wb") as out:
        out.write(terminal.drain(terminal.given).encode("latin1"))
    result = {"steps": steps, "capped": capped, "waiting": waiting}
    if exit_status and exit_status[0] is not None:
        result["exitStatus"] = exit_status[0]
    with open(paths["STEPS_RESULT"], "w") as out:
        json.dump(result, out, allow_nan=False)


try:
    trace()
except Exception as error:  # gdb -batch would otherwise exit with status 0
    gdb.write("gdb_steps.py: %s\n" % error, gdb.STDERR)
    if gdb.selected_inferior().pid != 0:
        gdb.execute("kill", to_string=True)
    gdb.execute("quit 1")
