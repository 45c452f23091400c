#!/usr/bin/env python3
"""Runs bv-window of two builds in turn on one home and prints the median of each figure per build:

  compare-window.py BEFORE_BUILD AFTER_BUILD HOME [--rounds N] [--app NAME]

Each round runs BEFORE_BUILD/bench/bv-window, then AFTER_BUILD/bench/bv-window (the order swapped every
other round, so that neither always runs on a warmer machine), each with a fresh state folder: its
first start has no scan cache, its second reads the one the first saved. Prints, tab-separated:

  FIGURE  BEFORE  AFTER  AFTER/BEFORE

for the leftover scan of the application the load selects (first-leftovers, from the load's end), of
the application selected after it (selection-leftovers, from the selection), each without the cache
(start 1) and from it (start 2), and for the peak resident memory in MiB.
"""
import argparse
import statistics
import subprocess
import sys
import tempfile

from fixtures import required

FIGURES = ("first-leftovers", "selection-leftovers")


def run(build, home, app):
    with tempfile.TemporaryDirectory() as state:
        out = subprocess.run([f"{build}/bench/bv-window", "--home", home, "--state", state, "--app", app],
                             check=True, capture_output=True, text=True).stdout
    figures = {}
    for line in out.splitlines():
        fields = line.split("\t")
        if fields[0] == "start" and fields[2] in FIGURES:
            figures[f"{fields[2]} start {fields[1]}"] = float(fields[3])
        elif fields[0] == "peak-memory":
            figures["peak-memory MiB"] = float(fields[1])
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("before", nargs="?")
    parser.add_argument("after", nargs="?")
    parser.add_argument("home", nargs="?")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--app", default="Sample Editor")
    args = required(parser, parser.parse_args(), "before", "after", "home")
    results = {"before": [], "after": []}
    for round_ in range(args.rounds):
        order = ("before", "after") if round_ % 2 == 0 else ("after", "before")
        for which in order:
            results[which].append(run(getattr(args, which), args.home, args.app))
    names = [name for name in results["before"][0] if name in results["after"][0]]
    for name in names:
        before = statistics.median(r[name] for r in results["before"])
        after = statistics.median(r[name] for r in results["after"])
        print(f"{name}\t{before:.1f}\t{after:.1f}\t{after / before if before else float('nan'):.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
