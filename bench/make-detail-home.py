#!/usr/bin/env python3
"""Builds the fixture home that bv-render's detail modes show: the home of make-home.py plus the
application "Comet Studio" with leftovers of every kind the Library holds.

  make-detail-home.py DIR [--bundles N]
"""
import argparse
import importlib.util
import os


def load(name, file):
    location = importlib.util.spec_from_file_location(name, os.path.join(os.path.dirname(os.path.abspath(__file__)), file))
    module = importlib.util.module_from_spec(location)
    location.loader.exec_module(module)
    return module


fixtures = load("make_fixtures", "make-fixtures.py")
make_home = load("make_home", "make-home.py")

NAME = "Comet Studio"
IDENTIFIER = "com.example.cometstudio"


def comet(root):
    app = os.path.join(root, "Applications", NAME + ".app")
    fixtures.bundle(app, IDENTIFIER, NAME, "CometStudio", fixtures.icns(3))
    fixtures.write(os.path.join(app, "Contents", "MacOS", "CometStudio"),
                   fixtures.signed_macho([f"group.{IDENTIFIER}"]) + b"\0" * 2400000)
    library = os.path.join(root, "Library")
    leftovers = {
        f"Application Support/{NAME}/Library.db": 1800000,
        f"Application Support/{NAME}/Thumbnails/index.bin": 640000,
        f"HTTPStorages/{IDENTIFIER}/httpstorages.sqlite": 24000,
        f"Preferences/{IDENTIFIER}.plist": 3100,
        f"Preferences/{IDENTIFIER}.LSSharedFileList.plist": 900,
        f"Caches/{IDENTIFIER}/Cache.db": 5200000,
        f"Caches/{IDENTIFIER}.ShipIt/update.zip": 830000,
        f"Logs/{NAME}/comet.log": 45000,
        f"Containers/{IDENTIFIER}.QuickLook/Data/preview.bin": 120000,
        f"Group Containers/group.{IDENTIFIER}/shared.db": 310000,
        f"Saved Application State/{IDENTIFIER}.savedState/windows.plist": 7000,
        f"Cookies/{IDENTIFIER}.binarycookies": 2600,
        f"Logs/DiagnosticReports/{NAME}_2024-03-05-154100_host.crash": 52000,
        f"LaunchAgents/{IDENTIFIER}.helper.plist": 700,
    }
    for path, size in leftovers.items():
        fixtures.write(os.path.join(library, path), b"c" * size)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dir")
    parser.add_argument("--bundles", type=int, default=40)
    args = parser.parse_args()
    make_home.home(args.dir, args.bundles, 3000000)
    comet(args.dir)


if __name__ == "__main__":
    main()
