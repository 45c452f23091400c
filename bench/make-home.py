#!/usr/bin/env python3
"""Builds a fixture home folder that bv-render and bv-sidebar show.

  make-home.py DIR [--bundles N] [--max-size BYTES]

DIR/Applications gets N application bundles (default 120) with varied names, versions, icons and sizes
(an executable of up to --max-size bytes, default 3000000; 0 writes none), a few of them Apple's own;
DIR/Library gets the usual folders with leftovers of some of the applications.
"""
import argparse
import importlib.util
import os
import random

_location = importlib.util.spec_from_file_location(
    "make_fixtures", os.path.join(os.path.dirname(os.path.abspath(__file__)), "make-fixtures.py"))
fixtures = importlib.util.module_from_spec(_location)
_location.loader.exec_module(fixtures)

WORDS = ["Photo", "Note", "Mail", "Code", "Music", "Slate", "Pixel", "Cloud", "Rocket", "Sketch", "Terminal",
         "Paper", "Vector", "Folio", "Atlas", "Beacon", "Comet", "Delta", "Ember", "Fable", "Glyph", "Harbor",
         "Iris", "Juniper", "Kite", "Lumen", "Meadow", "Nimbus", "Orbit", "Prism", "Quill", "Ripple"]
SUFFIXES = ["", " Pro", " Studio", " Lite", " Editor", " Viewer", " Manager", " Desk", " X", " Mini"]


def home(root, bundles, max_size):
    rng = random.Random(7)
    apps = os.path.join(root, "Applications")
    library = os.path.join(root, "Library")
    for folder in ("Application Support", "Preferences", "Caches", "Logs", "Containers", "Group Containers",
                   "Saved Application State", "HTTPStorages"):
        os.makedirs(os.path.join(library, folder), exist_ok=True)
    used = set()
    for i in range(bundles):
        name = rng.choice(WORDS) + rng.choice(WORDS).lower() + rng.choice(SUFFIXES)
        while name in used:
            name += f" {i}"
        used.add(name)
        apple = i % 40 == 3
        identifier = ("com.apple." if apple else f"com.example{i % 7}.") + name.replace(" ", "").lower()
        path = os.path.join(apps, name + ".app")
        fixtures.bundle(path, identifier, name, "Main", fixtures.icns(i))
        if i % 9 == 5:  # some bundles carry no version
            plist = os.path.join(path, "Contents", "Info.plist")
            with open(plist, "rb") as f:
                text = f.read().replace(b"<key>CFBundleShortVersionString</key>\n\t<string>1.2.3</string>\n", b"")
            with open(plist, "wb") as f:
                f.write(text)
        else:
            plist = os.path.join(path, "Contents", "Info.plist")
            with open(plist, "rb") as f:
                text = f.read().replace(b"1.2.3", f"{1 + i % 5}.{i % 10}.{i % 3}".encode())
            with open(plist, "wb") as f:
                f.write(text)
        if max_size > 0:
            size = int(max_size ** rng.random())
            fixtures.write(os.path.join(path, "Contents", "MacOS", "Main"), b"\x7fELF" + b"\0" * size)
        if i % 3 == 0:
            fixtures.write(os.path.join(library, "Application Support", name, "data.db"), b"d" * rng.randint(0, 90000))
            fixtures.write(os.path.join(library, "Preferences", identifier + ".plist"), b"p" * 400)
        if i % 5 == 0:
            fixtures.write(os.path.join(library, "Caches", identifier, "cache.bin"), b"c" * rng.randint(0, 300000))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dir")
    parser.add_argument("--bundles", type=int, default=120)
    parser.add_argument("--max-size", type=int, default=3000000)
    args = parser.parse_args()
    home(args.dir, args.bundles, args.max_size)


if __name__ == "__main__":
    main()
