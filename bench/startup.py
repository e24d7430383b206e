#!/usr/bin/env python3
"""Start-up benchmark: the time of one whole run of each program.

Builds the programs (the default preset) and, beside them, a C stdio
times_table built with `cc -O2` twice, linked dynamically and statically
(the peers), a static single-write program (the floor), and times_table
linked dynamically (`c++ -O2`) to show what static linking saves, then
times whole runs of all of them with hyperfine. The commands take turns in
rounds, so that a change in the machine's load falls on all of them alike,
and every run counts towards the median.

Each program is started directly, with no shell between (hyperfine -N):
a shell's start costs more than a whole run of these programs, and
subtracting it leaves more noise than signal. Without a shell, hyperfine
gives standard input as /dev/null, so the programs that read take their
end-of-input path; what reading a number would add is well under a
microsecond.

It asserts nothing: it prints, per program, the median time of a run and
its ratios to the dynamic peer, to the static peer and to the floor.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
BUILD = ROOT / "build" / "default"
BENCH = ROOT / "build" / "bench"

PEER = "peer (C stdio, cc -O2)"
STATIC_PEER = "peer, static"
FLOOR = "floor (one write, static)"
DYNAMIC = "times_table, dynamic"


def run(*command, **kwargs):
    subprocess.run(command, check=True, **kwargs)


def ensure_hyperfine():
    if shutil.which("hyperfine"):
        return
    if os.geteuid() != 0:
        sys.exit("hyperfine is missing: install it with `sudo apt-get install hyperfine`")
    run("apt-get", "update")
    run("apt-get", "install", "-y", "--no-install-recommends", "hyperfine")


def build():
    run("cmake", "--workflow", "--preset", "default", cwd=ROOT, stdout=subprocess.DEVNULL)
    BENCH.mkdir(parents=True, exist_ok=True)
    cc = os.environ.get("CC", "cc")
    run(cc, "-O2", "-o", BENCH / "peer", ROOT / "bench" / "peer.c")
    run(cc, "-O2", "-static", "-o", BENCH / "peer-static", ROOT / "bench" / "peer.c")
    run(cc, "-O2", "-static", "-o", BENCH / "floor", ROOT / "bench" / "floor.c")
    cxx = os.environ.get("CXX", "c++")
    run(cxx, "-std=c++20", "-O2", "-o", BENCH / "times_table", ROOT / "times_table" / "main.cpp")


def commands():
    """(name, path) of every command timed."""
    yield PEER, BENCH / "peer"
    yield STATIC_PEER, BENCH / "peer-static"
    yield FLOOR, BENCH / "floor"
    yield DYNAMIC, BENCH / "times_table"
    # The programs, in the order of the build's list.
    for name in (BUILD / "programs.txt").read_text().split():
        yield name, BUILD / "bin" / name


def measure(rounds, runs):
    """Every run's time in seconds, per command name."""
    arguments, times = [], {}
    for name, path in commands():
        arguments += ["--command-name", name, str(path)]
        times[name] = []
    with tempfile.TemporaryDirectory() as tmp:
        report = Path(tmp) / "report.json"
        for round_ in range(rounds):
            run("hyperfine", "-N", "--style", "none", "--warmup", "20", "--runs", str(runs),
                "--export-json", report, *arguments, stderr=subprocess.DEVNULL)
            for result in json.loads(report.read_text())["results"]:
                times[result["command"]] += result["times"]
            print(f"round {round_ + 1} of {rounds} done", file=sys.stderr)
    return times


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=40, help="rounds of turns (default 40)")
    parser.add_argument("--runs", type=int, default=25, help="runs per command and round (default 25)")
    args = parser.parse_args()

    ensure_hyperfine()
    build()
    times = measure(args.rounds, args.runs)
    median = {name: statistics.median(values) for name, values in times.items()}
    peer, static_peer, floor = median[PEER], median[STATIC_PEER], median[FLOOR]

    print(f"{args.rounds} rounds x {args.runs} runs per command; median time of one whole run")
    print(f"{'command':<28}{'median':>10}{'/ peer':>9}{'/ static':>10}{'/ floor':>9}")
    for name, value in median.items():
        print(f"{name:<28}{value * 1e6:>8.0f}us{value / peer:>8.2f}x{value / static_peer:>9.2f}x"
              f"{value / floor:>8.2f}x")


if __name__ == "__main__":
    main()
