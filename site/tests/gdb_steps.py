# gdb's steps through a program, the reference for the site's tracer.
#
#   STEPS_INPUT=in.txt STEPS_OUTPUT=out.txt STEPS_RESULT=steps.json \
#     gdb -nx -batch -q -x site/tests/gdb_steps.py PROGRAM
#
# runs the debug build PROGRAM with standard input from STEPS_INPUT and
# standard output on a pseudo-terminal, so that the C library buffers it as
# at a terminal (line by line), stops at main (step 1), then does "step"
# (into the program's own functions, never into the library's: gdb skips
# the system's headers, /usr/*) until main returns (or STEPS_MAX steps,
# 10000 unless set, are recorded: "capped" is then true), and writes to
# STEPS_RESULT:
#
#   {"steps": [{"line": 6, "function": "main", "fline": 4,
#               "locals": [{"name": "num", "type": "int", "value": null}, ...],
#               "frames": [{"function": "main", "fline": 4, "line": 6, "locals": [...]}],
#               "output": "Enter a number\n", "pending": ""}, ...],
#    "capped": false, "exitStatus": 0}
#
# "frames" holds the program's own frames, innermost first (the first is
# the step's own: its line and locals are the step's), each with its
# function's name and the line it is defined on, the line it stands at
# (an outer frame's, its call's) and its arguments and locals in sight.
#
# and all that reached the terminal to STEPS_OUTPUT. Nothing is flushed at
# a stop: "output" is what has reached the terminal so far (read from the
# pseudo-terminal's other end, as much as write(2) has been given for it),
# and "pending" what waits in stdout's buffer (glibc's FILE, from
# _IO_write_base to _IO_write_ptr), not yet written.
#
# A local is null until it is assigned: at the first stop in each frame
# (each call), its locals (of every block, not its arguments) are filled
# with 0xAA, and a local whose bytes are all 0xAA counts as not assigned. A float local also has "bits", its bytes as an unsigned
# integer, for an exact comparison; a value that JSON cannot hold (nan,
# inf) is written as a string. A char or a bool local also has "text", as
# gdb prints it (65 'A', true). Any other value (an array, a struct, a
# std::string or std::vector, a pointer, a reference to one) is "value" in
# words, in the page's form: {7, 3, 9}, "Ada", {x = 2, y = 5}, &a[1],
# nullptr, heap; a type the page does not show is left out. "output" is standard output so far, one
# character per byte (latin1), and so is "pending". "exitStatus" is there when the program exited.
#
# With STEPS_WAIT=1 the input is what has been typed at a terminal so far: a
# read of standard input once all of it has been read is where the program
# would wait for more. The run stops there ("waiting" is then true), and its
# last step is main's line, locals and output as they stand in that read.
import json
import math
import os
import re
import struct
import select
import shlex
import termios
import time

import gdb

FILL = 0xAA
MAX_STEPS = int(os.environ.get("STEPS_MAX", 10000))
WAIT = os.environ.get("STEPS_WAIT") == "1"
# "step" (into the program's functions) unless STEPS_COMMAND says "next"
# (over them, in the frame stepped: from main, main's steps alone).
COMMAND = os.environ.get("STEPS_COMMAND", "step")

paths = {key: os.environ[key] for key in ("STEPS_INPUT", "STEPS_OUTPUT", "STEPS_RESULT")}
for key in [*paths, "STEPS_MAX", "STEPS_WAIT", "STEPS_COMMAND"]:  # the program gets gdb's environment, less these
    gdb.execute("unset environment " + key)
SOURCE = None  # the program's own file, as gdb names it
for setting in ("pagination off", "confirm off", "debuginfod enabled off",
                "width unlimited", "height unlimited", "breakpoint pending off",
                "startup-with-shell on"):
    gdb.execute("set " + setting)

exit_status = []
gdb.events.exited.connect(lambda event: exit_status.append(getattr(event, "exit_code", None)))


def running():
    return gdb.selected_inferior().pid != 0 and not exit_status


def user_frames():
    """The program's own frames, innermost first, up to main (none once main
    has returned)."""
    found = []
    frame = gdb.newest_frame()
    while frame is not None:
        sal = frame.find_sal()
        if frame.name() is not None and sal.symtab is not None and sal.symtab.filename == SOURCE:
            found.append(frame)
        if frame.name() == "main":
            return found
        frame = frame.older()
    return []


def main_running():
    return bool(user_frames())


# --- Values, in the page's words ---------------------------------------------
# The shape of a type, as the page reads it (site/page/core/values.js), from
# gdb's own view of the native build's types: None for a type not shown.

MAX_ELEMENTS = 10
MAX_CHARACTERS = 40
CHAR_NAMES = ("char", "signed char", "unsigned char")


def shape(typ, depth=0):
    if depth > 8:
        return None
    t = typ.strip_typedefs()
    code, size = t.code, t.sizeof
    if code == gdb.TYPE_CODE_FLT:
        return {"k": "float", "size": size} if size in (4, 8) else None
    if code == gdb.TYPE_CODE_BOOL:
        return {"k": "bool", "size": size}
    if code in (gdb.TYPE_CODE_INT, gdb.TYPE_CODE_CHAR):
        name = str(t.unqualified())
        signed = not name.startswith("unsigned")
        if name in CHAR_NAMES:
            return {"k": "char", "size": 1, "signed": name != "unsigned char"}
        if name in ("wchar_t", "char8_t", "char16_t", "char32_t"):
            return None
        return {"k": "int", "size": size, "signed": signed} if size in (1, 2, 4, 8) else None
    if code == gdb.TYPE_CODE_PTR:
        to = shape(t.target(), depth + 1)
        return {"k": "pointer", "size": size, "to": to}
    if code in (gdb.TYPE_CODE_REF, gdb.TYPE_CODE_RVALUE_REF):
        to = shape(t.target(), depth + 1)
        return {"k": "ref", "size": size, "to": to} if to else None
    if code == gdb.TYPE_CODE_ARRAY:
        of = shape(t.target(), depth + 1)
        low, high = t.range()
        return {"k": "array", "size": size, "count": high - low + 1, "of": of} if of else None
    if code == gdb.TYPE_CODE_STRUCT:
        name = t.name or ""
        if re.match(r"^std::(__cxx11::)?basic_string<char[,>]", name):
            return {"k": "string", "size": size}
        if name.startswith("std::vector<") and not name.startswith("std::vector<bool"):
            of = shape(t.template_argument(0), depth + 1)
            return {"k": "vector", "size": size, "of": of} if of else None
        if not name or name.startswith("std::") or name.startswith("__"):
            return None
        fields = []
        for field in t.fields():
            if field.is_base_class or field.bitsize:
                return None
            if not hasattr(field, "bitpos"):
                continue  # a static member
            of = shape(field.type, depth + 1)
            if of is None:
                return None
            fields.append({"name": field.name, "offset": field.bitpos // 8, "shape": of})
        return {"k": "struct", "size": size, "fields": fields}
    return None


def memory(at, size):
    return bytes(gdb.selected_inferior().read_memory(at, size))


def readable(at, size):
    try:
        memory(at, max(size, 1))
        return True
    except gdb.MemoryError:
        return False


ESCAPES = {7: "\\a", 8: "\\b", 9: "\\t", 10: "\\n", 11: "\\v", 12: "\\f", 13: "\\r", 27: "\\033"}


def escaped(byte, quote):
    if byte == quote or byte == 0x5C:
        return "\\" + chr(byte)
    if 0x20 <= byte < 0x7F:
        return chr(byte)
    return ESCAPES.get(byte, "\\%03o" % byte)


def quoted(data):
    shown = "".join(escaped(b, 0x22) for b in data[:MAX_CHARACTERS])
    if len(data) > MAX_CHARACTERS:
        return '"%s…" (%d characters)' % (shown, len(data))
    return '"%s"' % shown


def js_number(x):
    """A double as JavaScript's String(x) writes it."""
    if x == 0:
        return "0"
    match = re.match(r"^(-?)(\d+)(?:\.(\d+))?(?:e([+-]\d+))?$", repr(x))
    sign, whole, part, exponent = match.group(1), match.group(2), match.group(3) or "", int(match.group(4) or 0)
    if whole != "0":
        n = len(whole) + exponent
        digits = (whole + part).rstrip("0")
    else:
        n = exponent - (len(part) - len(part.lstrip("0")))
        digits = part.lstrip("0").rstrip("0")
    k = len(digits)
    if k <= n <= 21:
        body = digits + "0" * (n - k)
    elif 0 < n <= 21:
        body = digits[:n] + "." + digits[n:]
    elif -6 < n <= 0:
        body = "0." + "0" * (-n) + digits
    else:
        e = n - 1
        mantissa = digits if k == 1 else digits[0] + "." + digits[1:]
        body = "%se%s%d" % (mantissa, "+" if e >= 0 else "-", abs(e))
    return sign + body


def real_text(v, size):
    if math.isnan(v):
        return "nan"
    if math.isinf(v):
        return "-inf" if v < 0 else "inf"
    if v == 0 and math.copysign(1, v) < 0:
        return "-0"
    if size == 8:
        return js_number(v)
    for digits in range(1, 10):
        text = js_number(float("%.*g" % (digits, v)))
        if struct.unpack("<f", struct.pack("<f", float(text)))[0] == v:
            return text
    return js_number(v)


def scalar(s, at):
    raw = memory(at, s["size"])
    if raw == bytes([FILL]) * s["size"]:
        return None
    if s["k"] == "float":
        return struct.unpack("<f" if s["size"] == 4 else "<d", raw)[0]
    if s["k"] == "bool":
        return raw[0]
    return int.from_bytes(raw, "little", signed=s["signed"])


def scalar_text(s, v):
    if v is None:
        return "?"
    if s["k"] == "float":
        return real_text(v, s["size"])
    if s["k"] == "bool":
        return {0: "false", 1: "true"}.get(v, str(v))
    if s["k"] == "char":
        return "%d '%s'" % (v, escaped(v & 0xFF, 0x27))
    return str(v)


def path_in(name, s, offset, to):
    same = to is not None and s["k"] == to["k"] and s["size"] == to["size"]
    if offset == 0 and (same or to is None):
        return name
    if s["k"] == "array" and s["of"]["size"]:
        index = offset // s["of"]["size"]
        return path_in("%s[%d]" % (name, index), s["of"], offset - index * s["of"]["size"], to)
    if s["k"] == "struct":
        for field in reversed(s["fields"]):
            if field["offset"] <= offset < field["offset"] + field["shape"]["size"]:
                return path_in("%s.%s" % (name, field["name"]), field["shape"], offset - field["offset"], to)
    return name if offset == 0 else None


def heap_ranges():
    pid = gdb.selected_inferior().pid
    found = []
    with open("/proc/%d/maps" % pid) as maps:
        for line in maps:
            parts = line.split()
            low, high = (int(x, 16) for x in parts[0].split("-"))
            what = parts[5] if len(parts) > 5 else ""
            if what == "[heap]" or (what == "" and "rw" in parts[1]):
                found.append((low, high))
    return found


def pointer_text(s, address, targets):
    if address == 0:
        return "nullptr"
    for target in targets:
        offset = address - target["address"]
        if 0 <= offset < max(target["shape"]["size"], 1):
            path = path_in(target["name"], target["shape"], offset, s["to"])
            if path is not None:
                return "&" + path
    if s["to"] is not None and s["to"]["k"] == "char" and readable(address, 1):
        data = bytearray()
        while len(data) < 65536:
            byte = memory(address + len(data), 1)[0]
            if byte == 0:
                break
            data.append(byte)
        return quoted(bytes(data))
    if any(low <= address < high for low, high in heap_ranges()):
        return "heap"
    return "(elsewhere)"


def elements(of, at, count, targets):
    shown = [text(of, at + i * of["size"], targets, False) for i in range(min(count, MAX_ELEMENTS))]
    if count > MAX_ELEMENTS:
        shown.append("… %d more" % (count - MAX_ELEMENTS))
    return "{%s}" % ", ".join(shown)


def text(s, at, targets, top=True):
    if s["k"] in ("int", "char", "bool", "float"):
        return scalar_text(s, scalar(s, at))
    if not readable(at, s["size"]):
        return "?"
    if top and s["size"] and memory(at, s["size"]) == bytes([FILL]) * s["size"]:
        return "?"
    word = lambda offset: int.from_bytes(memory(at + offset, 8), "little")
    if s["k"] == "array":
        if s["of"]["k"] == "char":
            data = memory(at, s["count"])
            return quoted(data.split(b"\0")[0])
        return elements(s["of"], at, s["count"], targets)
    if s["k"] == "struct":
        return "{%s}" % ", ".join("%s = %s" % (f["name"], text(f["shape"], at + f["offset"], targets, False))
                                  for f in s["fields"])
    if s["k"] == "string":  # libstdc++'s: the data's pointer, then the length
        data, size = word(0), word(8)
        if not readable(data, min(size, 65536)):
            return "?"
        return quoted(memory(data, min(size, 65536)))
    if s["k"] == "vector":  # libstdc++'s: start, finish, end of storage
        begin, end = word(0), word(8)
        size = s["of"]["size"]
        if end < begin or (end - begin) % size or not readable(begin, end - begin):
            return "?"
        return elements(s["of"], begin, (end - begin) // size, targets)
    if s["k"] == "pointer":
        return pointer_text(s, word(0), targets)
    if s["k"] == "ref":
        return text(s["to"], word(0), targets)
    return "…"


def frame_symbols(frame):
    """The arguments and locals in sight in a frame: outermost block first,
    then by line; arguments first."""
    blocks = []
    block = frame.block()
    while block is not None:
        blocks.append(block)
        if block.function is not None:
            break
        block = block.superblock
    found = []
    for block in reversed(blocks):
        # (Not this, nor the compiler's own variables, a range-for's
        # __range1 and __begin1: the page leaves out what DWARF marks
        # artificial, which gdb does not say.)
        symbols = [s for s in block if (s.is_variable or s.is_argument) and s.name != "this"
                   and not s.name.startswith("__") and s.addr_class != gdb.SYMBOL_LOC_STATIC]
        arguments = [s for s in symbols if s.is_argument]
        others = sorted((s for s in symbols if not s.is_argument), key=lambda s: s.line)
        found.extend(arguments + others)
    return found


def address_of(symbol, frame):
    value = symbol.value(frame)
    if symbol.type.strip_typedefs().code in (gdb.TYPE_CODE_REF, gdb.TYPE_CODE_RVALUE_REF):
        return None
    return int(value.address)


def entry(symbol, frame, targets):
    s = shape(symbol.type)
    if s is None:
        return None
    entry = {"name": symbol.name, "type": str(symbol.type), "value": None}
    scalar_shape = s if s["k"] in ("int", "char", "bool", "float") else (
        s["to"] if s["k"] == "ref" and s["to"]["k"] in ("int", "char", "bool", "float") else None)
    if scalar_shape is not None:
        if s["k"] == "ref":
            place = int.from_bytes(memory(ref_slot(symbol, frame), 8), "little")
            if memory(ref_slot(symbol, frame), 8) == bytes([FILL]) * 8:
                return entry
        else:
            place = address_of(symbol, frame)
        raw = memory(place, scalar_shape["size"])
        if raw == bytes([FILL]) * scalar_shape["size"]:
            return entry
        value = symbol.value(frame)
        if s["k"] == "ref":
            value = value.referenced_value()
        if scalar_shape["k"] == "float":
            real = float(value)
            entry["value"] = real if math.isfinite(real) else str(real)
            entry["bits"] = int.from_bytes(raw, "little")
        else:
            entry["value"] = int(value)
            if scalar_shape["k"] in ("char", "bool"):
                entry["text"] = str(value)
        return entry
    if s["k"] == "ref":
        slot = ref_slot(symbol, frame)
        entry["value"] = None if memory(slot, 8) == bytes([FILL]) * 8 else text(s, slot, targets)
        if entry["value"] == "?":
            entry["value"] = None
        return entry
    entry["value"] = text(s, address_of(symbol, frame), targets)
    if entry["value"] == "?":
        entry["value"] = None
    return entry


def ref_slot(symbol, frame):
    """Where a reference's own pointer is kept: its location, as gdb tells it
    (-O0 keeps it in the frame, at an offset from the frame's base)."""
    frame.select()
    try:
        said = gdb.execute("info address %s" % symbol.name, to_string=True)
    finally:
        gdb.newest_frame().select()
    match = re.search(r"offset (-?\d+)\+(-?\d+)", said)
    if not match:
        raise gdb.GdbError("where the reference %s is kept: %s" % (symbol.name, said))
    base = int(frame.read_register("rbp"))
    return base + int(match.group(1)) + int(match.group(2))


def frame_locals(frame, targets):
    found = []
    for symbol in frame_symbols(frame):
        item = entry(symbol, frame, targets)
        if item is not None:
            found.append(item)
    return found


def local_numbers(frame):
    """The locals in sight in a frame, as frame_locals gives them with the
    variables of every frame of the program as the pointers' targets."""
    return frame_locals(frame, targets_now())


def targets_now():
    targets = []
    for frame in user_frames():
        for symbol in frame_symbols(frame):
            s = shape(symbol.type)
            address = address_of(symbol, frame)
            if s is not None and address is not None and s["k"] != "ref":
                targets.append({"name": symbol.name, "address": address, "shape": s})
    return targets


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


entered = set()  # the frame bases of the functions entered, not yet stopped in


class Entry(gdb.Breakpoint):
    """At the first instruction of each of the program's functions: a frame
    is about to begin (its base will be 8 bytes under the return address).
    Never stops the program."""

    def stop(self):
        entered.add(int(gdb.parse_and_eval("$sp")) - 8)
        return False


def watch_entries():
    blocks = gdb.selected_frame().find_sal().symtab
    seen = set()
    for block in (blocks.global_block(), blocks.static_block()):
        for symbol in block:
            if symbol.is_function and symbol.symtab is not None and symbol.symtab.filename == SOURCE:
                address = int(symbol.value().address)
                if address not in seen:
                    seen.add(address)
                    Entry("*%d" % address, internal=True)


def fill(frame):
    """Fills the locals of a frame new to the run (not its arguments) with
    0xAA: they are unset until assigned (see the head of this file). The
    locals of every block of the function, found by the blocks of the
    addresses of its line table."""
    base = int(frame.read_register("rbp"))
    if base not in entered:
        return
    entered.discard(base)
    outer = frame.block()
    while outer.function is None:
        outer = outer.superblock
    blocks = {}
    for item in frame.find_sal().symtab.linetable():
        if outer.start <= item.pc < outer.end:
            block = gdb.block_for_pc(item.pc)
            while block is not None and block.start >= outer.start and block.end <= outer.end:
                blocks[(block.start, block.end)] = block
                if block.function is not None:
                    break
                block = block.superblock
    for block in blocks.values():
        for symbol in block:
            if not symbol.is_variable or symbol.is_argument or symbol.addr_class == gdb.SYMBOL_LOC_STATIC \
                    or symbol.name.startswith("__"):
                continue
            at = address_of(symbol, frame)
            size = symbol.type.sizeof
            if at is None:
                at, size = ref_slot(symbol, frame), 8
            gdb.selected_inferior().write_memory(at, bytes([FILL]) * size)


def frame_entry(frame, targets):
    function = frame.function()
    return {"function": frame.name(), "fline": function.line if function else 0,
            "line": frame.find_sal().line, "locals": frame_locals(frame, targets)}


def step_now(frames):
    """The step where the run stands: its frames, innermost first."""
    targets = targets_now()
    shown = [frame_entry(frame, targets) for frame in frames]
    return {"line": shown[0]["line"], "function": shown[0]["function"], "fline": shown[0]["fline"],
            "locals": shown[0]["locals"], "frames": shown, **output_now()}


def step():
    frames = user_frames()
    where = frames[0].find_sal()
    if where.symtab is None or where.line == 0:
        raise gdb.GdbError("a stop with no source line, at pc %#x" % frames[0].pc())
    if frames[0] != gdb.newest_frame():
        raise gdb.GdbError("a stop outside the program's own code, at pc %#x" % gdb.newest_frame().pc())
    fill(frames[0])
    return step_now(frames)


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
    """The step where the run waits: the program's innermost frame, in the read."""
    frames = user_frames()
    if not frames:
        raise gdb.GdbError("the run waits for input outside main")
    return step_now(frames)


def trace():
    # The system's headers and libraries: gdb's glob does not take a "*"
    # over a "/", so each depth of folders under /usr is a pattern; and the
    # C library's own sources, which its line table names from its build's
    # folder (./stdio-common/printf.c, ../sysdeps/...).
    for depth in range(1, 17):
        for top in ("/usr", ".", ".."):
            gdb.execute("skip -gfi " + top + "/*" * depth, to_string=True)
    gdb.execute("break main", to_string=True)
    gdb.execute("run < %s > %s" % (shlex.quote(paths["STEPS_INPUT"]),
                                    shlex.quote(terminal.name)), to_string=True)
    gdb.execute("delete", to_string=True)
    if not running() or gdb.selected_frame().name() != "main":
        raise gdb.GdbError("the program did not stop at main")
    global SOURCE
    SOURCE = gdb.selected_frame().find_sal().symtab.filename
    entered.add(int(gdb.selected_frame().read_register("rbp")))  # main's own frame
    watch_entries()

    gdb.execute("catch syscall write", to_string=True)
    gdb.execute("condition $bpnum $_writes_output()", to_string=True)
    if WAIT:
        gdb.execute("catch syscall read", to_string=True)
        gdb.execute("condition $bpnum $_reads_past_input()", to_string=True)

    steps = []
    while running() and main_running() and len(steps) < MAX_STEPS:
        steps.append(step())
        gdb.execute(COMMAND, to_string=True)
        if reads_past_input.hit:
            break
    waiting = reads_past_input.hit
    if waiting:
        steps[-1] = waiting_step()
    capped = not waiting and running() and main_running()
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
