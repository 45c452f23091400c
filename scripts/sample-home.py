#!/usr/bin/env python3
"""Makes a throwaway home for a first look at the application: DIR/Applications gets a dozen
application bundles (icons, versions, sizes; one of them Apple's) and DIR/Library leftovers of every
kind for most of them."""
import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bench"))
import fixtures  # noqa: E402

APPS = [
    # name, identifier, version, tenths of a megabyte, colour
    ("Northwind Notes", "com.northwind.notes", "4.2.1", 38, (0.95, 0.65, 0.20)),
    ("Pixel Forge", "io.pixelforge.PixelForge", "2.0", 212, (0.55, 0.35, 0.90)),
    ("Harbor VPN", "com.harbor.vpn.mac", "7.13", 64, (0.15, 0.55, 0.95)),
    ("Quill", "app.quill.Quill", "1.0.9", 12, (0.30, 0.30, 0.35)),
    ("Tidewater Mail", "com.tidewater.mail", "12.4", 145, (0.10, 0.70, 0.75)),
    ("Lumen Photo", "com.lumen.photo", "3.1", 480, (0.95, 0.35, 0.45)),
    ("Cobalt Terminal", "dev.cobalt.terminal", "0.9.4", 22, (0.20, 0.25, 0.60)),
    ("Sproutly", "com.sproutly.garden", "5.0.2", 7, (0.35, 0.75, 0.30)),
    ("Meridian Calendar", "com.meridian.calendar", "2.8", 31, (0.90, 0.25, 0.25)),
    ("Archivist", "org.archivist.app", "1.4", 18, (0.60, 0.45, 0.30)),
    ("Soundbay", "fm.soundbay.player", "6.3.1", 96, (0.98, 0.45, 0.10)),
    ("Safari Preview", "com.apple.SafariPreview", "18.0", 54, (0.20, 0.60, 0.95)),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("dir", metavar="DIR", nargs="?")
    home = fixtures.required(parser, parser.parse_args(), "dir").dir
    applications, library = f"{home}/Applications", f"{home}/Library"
    for index, (name, identifier, version, tenths, colour) in enumerate(APPS):
        executable = name.replace(" ", "")
        fixtures.bundle(f"{applications}/{name}.app", identifier, name, executable,
                        fixtures.tile_icns(colour, index), version, os.urandom(1024) * (tenths * 100),
                        CFBundleDisplayName=name)
        if not identifier.startswith("com.apple.") and index != 7:
            fixtures.files(library, fixtures.sample_leftovers(name, identifier, index))
    for folder in ("Application Scripts", "HTTPStorages", "sapi"):
        os.makedirs(f"{library}/{folder}", exist_ok=True)
    fixtures.give_to_invoker((applications, library))
    print(home)


if __name__ == "__main__":
    main()
