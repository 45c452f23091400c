#!/usr/bin/env python3
"""Builds the fixture home that bv-render's detail modes show: the home of make-home.py (with N
bundles, default 40) plus the application "Comet Studio" with leftovers of every kind the Library
holds."""
import argparse
import os

import fixtures

NAME = "Comet Studio"
IDENTIFIER = "com.example.cometstudio"


def comet(root):
    fixtures.bundle(os.path.join(root, "Applications", NAME + ".app"), IDENTIFIER, NAME, "CometStudio",
                    fixtures.pattern_icns(3),
                    program=fixtures.signed_macho([f"group.{IDENTIFIER}"]) + b"\0" * 2400000)
    fixtures.files(os.path.join(root, "Library"), {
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
    })


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("dir", metavar="DIR", nargs="?")
    parser.add_argument("--bundles", type=int, default=40, metavar="N")
    args = fixtures.required(parser, parser.parse_args(), "dir")
    fixtures.many_apps_home(args.dir, args.bundles, 3000000)
    comet(args.dir)


if __name__ == "__main__":
    main()
