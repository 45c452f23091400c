#!/usr/bin/env python3
"""Runs the measurement of the leftover list on the real applications beside the checkout and fails
when any application's uninstall removes an item of another application of the set.

  check-real-applications.py BUILD_DIR DATA_DIR

Exits 77 (a skip) when the data is not there.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile


def main():
    build, data = sys.argv[1], sys.argv[2]
    measure = os.path.join(data, "measure.py")
    if not os.path.exists(measure):
        print("SKIP: no real applications at %s" % data)
        return 77
    with tempfile.TemporaryDirectory() as tmp:
        # As root the measurement runs the program as another user, who may not reach the checkout: it
        # gets a copy of the one program it runs, in a folder everyone may read.
        os.chmod(tmp, 0o755)
        copy = os.path.join(tmp, "build")
        os.makedirs(os.path.join(copy, "bench"))
        for folder in (copy, os.path.join(copy, "bench")):
            os.chmod(folder, 0o755)
        shutil.copy2(os.path.join(build, "bench", "bv-road"), os.path.join(copy, "bench", "bv-road"))
        os.chmod(os.path.join(copy, "bench", "bv-road"), 0o755)
        out = os.path.join(tmp, "figures.json")
        subprocess.run([sys.executable, measure, "--build", copy, "--jobs", "3", "--json", out], check=True)
        figures = json.load(open(out))
    totals = figures["totals"]
    print("totals: " + ", ".join("%s %s" % (k, v) for k, v in sorted(totals.items())))
    foreign = [(app["name"], item["item"])
               for app in figures["apps"] for item in app["foreign_items"] if item["ticked"]]
    for app, item in foreign:
        print("another application's item ticked: %s takes %s" % (app, item))
    problems = [p for app in figures["apps"] for p in app.get("problems", [])]
    for problem in problems:
        print("problem: %s" % problem)
    return 1 if foreign or problems or totals.get("foreign_ticked", 0) else 0


if __name__ == "__main__":
    sys.exit(main())
