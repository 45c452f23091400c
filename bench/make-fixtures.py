#!/usr/bin/env python3
"""Builds the fixture trees that bv-size, bv-scan and bv-leftovers are measured on:

  make-fixtures.py size-tree DIR [--files N]    N files (default 200000) in nested folders, with hidden
                                                files and a hidden folder per top-level folder mixed in
  make-fixtures.py scan-tree DIR [--bundles N]  N application bundles (default 500), each with an .icns
                                                icon, a signed Mach-O executable, two extensions and a
                                                login item
  make-fixtures.py library DIR [--entries N] [--crash-reports M]
                                                DIR/Library with N entries (default 20000) over the ten
                                                search folders listed in LIBRARY_FOLDERS, 40 of them
                                                left by DIR/Applications/Sample Editor.app, which it
                                                also makes. The other entries are empty files, so
                                                that find, which examines every folder it meets,
                                                lists them at its fastest. Measured as
                                                  bv-leftovers --library DIR/Library \
                                                    "DIR/Applications/Sample Editor.app"
                                                against find on the same folders:
                                                  cd DIR/Library && find "Application Support" \
                                                    Caches Preferences Containers \
                                                    "Group Containers" "Saved Application State" \
                                                    Logs Cookies Logs/DiagnosticReports \
                                                    LaunchAgents -mindepth 1 -maxdepth 1
                                                With --crash-reports M, M more crash reports of Sample
                                                Editor in Logs/DiagnosticReports (default 0).
"""
import argparse
import os
import plistlib
import random

from fixtures import bundle, pattern_icns, required, signed_macho, write


def size_tree(root, files):
    rng = random.Random(1)
    per_folder = 100
    folders = (files + per_folder - 1) // per_folder
    made = 0
    for i in range(folders):
        top, mid, low = i // 100, (i // 10) % 10, i % 10
        folder = os.path.join(root, f"top{top:03d}", f"mid{mid}", f"low{low}")
        os.makedirs(folder, exist_ok=True)
        for j in range(min(per_folder, files - made)):
            name = f".hidden{j}" if j == 0 else f"file{j:03d}.dat"
            write(os.path.join(folder, name), b"x" * rng.choice((0, 1, 100, 3000, 5000, 9000, 17000)))
            made += 1
        if mid == 0 and low == 0:
            write(os.path.join(root, f"top{top:03d}", ".cache", "blob"), b"y" * 50000)


def scan_tree(root, bundles):
    for i in range(bundles):
        name = f"Sample Tool {i:03d}"
        app = os.path.join(root, name + ".app")
        identifier = f"com.example.tool{i:03d}"
        bundle(app, identifier, name, "SampleTool", pattern_icns(i),
               program=signed_macho([f"group.{identifier}", f"TEAM{i:03d}.shared"]))
        for kind in ("Share", "Widget"):
            bundle(os.path.join(app, "Contents", "PlugIns", f"{kind}.appex"), f"{identifier}.{kind}", kind)
        bundle(os.path.join(app, "Contents", "Library", "LoginItems", "Launcher.app"),
               f"{identifier}.Launcher", "Launcher")


# The ten search folders of one search path each, with their share of the entries.
LIBRARY_FOLDERS = (("Application Support", 15), ("Caches", 15), ("Preferences", 20), ("Containers", 12),
                   ("Group Containers", 5), ("Saved Application State", 10), ("Logs", 8), ("Cookies", 3),
                   ("Logs/DiagnosticReports", 11), ("LaunchAgents", 1))

# Words of the other vendors' names; none is a match token of the application.
WORDS = ("atlas", "brisk", "cinder", "delta", "ember", "fable", "granite", "harbor", "indigo", "juniper",
         "kestrel", "lumen", "marble", "nimbus", "orbit", "pixel", "quartz", "raven", "summit", "tundra",
         "umber", "vertex", "willow", "xenon", "yonder", "zephyr", "cloud", "sync", "notes", "mail", "music",
         "vpn", "backup", "draw", "chat", "paint", "scan", "print", "code", "shell", "reader", "maps")
ACCENTED = ("Caf\u00e9", "R\u00e9sum\u00e9", "M\u00fcnchen", "Se\u00f1al", "\u00c5ngstr\u00f6m", "Na\u00efve")


def leftovers(folder):
    """The application's four entries in one search folder: name, and whether it is a folder."""
    ident = "com.example.SampleEditor"
    return {
        "Application Support": (("Sample Editor", True), (ident, True), ("SampleEditor", True),
                                ("Sample-Editor", True)),
        "Caches": ((ident, True), (ident + ".ShipIt", True), ("Sample Editor", True), ("SampleEditor", False)),
        "Preferences": ((ident + ".plist", False), (ident + ".helper.plist", False),
                        ("ABCDE12345." + ident + ".plist", False), ("group." + ident + ".plist", False)),
        "Containers": ((ident, True), (ident + ".Share", True), (ident + ".Widget", True),
                       (ident + ".Launcher", True)),
        "Group Containers": (("group." + ident, True), ("ABCDE12345." + ident, True),
                             ("ABCDE12345.sampleeditor.shared", True), ("group.sample.editor", True)),
        "Saved Application State": ((ident + ".savedState", True), (ident + ".Launcher.savedState", True),
                                    (ident + ".Share.savedState", True), ("sample_editor.savedState", True)),
        "Logs": (("Sample Editor", True), (ident, True), ("SampleEditor.log", False),
                 ("sample-editor-install.log", False)),
        "Cookies": ((ident + ".binarycookies", False), (ident + ".Launcher.binarycookies", False),
                    ("SampleEditor.binarycookies", False), ("Sample Editor.binarycookies", False)),
        "Logs/DiagnosticReports": (("SampleEditor_2026-01-02-101112_host.crash", False),
                                   ("SampleEditor_2026-02-03-111213_host.ips", False),
                                   ("Sample Editor Helper_2026-03-04-121314_host.crash", False),
                                   (ident + ".diag", False)),
        "LaunchAgents": ((ident + ".updater.plist", False), ("org.unrelated.agent.plist", False),
                         ("com.example.SampleEditor.Launcher.plist", False), ("sample-editor-sync.plist", False)),
    }[folder]


def other_name(folder, rng, i):
    """A plausible name of another application's entry, never one of Sample Editor's."""
    vendor, product = rng.choice(WORDS), rng.choice(WORDS)
    if rng.random() < 0.02:
        product = rng.choice(ACCENTED)
    capital = product[:1].upper() + product[1:]
    ident = f"com.{vendor}{i % 97}.{capital}{i}"
    if folder in ("Preferences", "LaunchAgents"):
        return ident + ".plist"
    if folder == "Saved Application State":
        return ident + ".savedState"
    if folder == "Cookies":
        return ident + ".binarycookies"
    if folder == "Logs/DiagnosticReports":
        return f"{capital}{vendor.title()}_{2026 - i % 3}-0{i % 9 + 1}-1{i % 10}-{i:06d}_host.crash"
    if folder == "Group Containers":
        return f"{vendor.upper()[:5]}{i:05d}.{ident}"
    return ident if rng.random() < 0.5 else f"{capital} {vendor.title()} {i}"


def agent(label, program):
    return plistlib.dumps({"Label": label, "Program": program})


def library_tree(root, entries, crash_reports=0):
    apps = os.path.join(root, "Applications")
    app = os.path.join(apps, "Sample Editor.app")
    bundle(app, "com.example.SampleEditor", "Sample Editor", "SampleEditor",
           program=signed_macho(["group.com.example.SampleEditor", "ABCDE12345.com.example.SampleEditor"]))
    for kind in ("Share", "Widget"):
        bundle(os.path.join(app, "Contents", "PlugIns", f"{kind}.appex"), f"com.example.SampleEditor.{kind}",
               kind)
    bundle(os.path.join(app, "Contents", "Library", "LoginItems", "Launcher.app"),
           "com.example.SampleEditor.Launcher", "Launcher")

    rng = random.Random(18)
    library = os.path.join(root, "Library")
    total_weight = sum(weight for _, weight in LIBRARY_FOLDERS)
    made = 0
    for position, (folder, weight) in enumerate(LIBRARY_FOLDERS):
        path = os.path.join(library, folder)
        os.makedirs(path, exist_ok=True)
        own = leftovers(folder)
        count = (entries - made if position == len(LIBRARY_FOLDERS) - 1
                 else entries * weight // total_weight)
        # DiagnosticReports is itself one entry of Logs.
        others = count - len(own) - (1 if folder == "Logs" else 0)
        for name, is_folder in own:
            target = os.path.join(path, name)
            if folder == "LaunchAgents":
                write(target, agent(name[:-len(".plist")], f"{app}/Contents/MacOS/SampleEditor"))
            elif is_folder:
                for j in range(5):
                    write(os.path.join(target, f"part{j}.dat"), b"s" * rng.choice((100, 3000, 9000)))
            else:
                write(target, b"s" * rng.choice((100, 3000, 9000)))
        for i in range(others):
            name = other_name(folder, rng, made + i)
            target = os.path.join(path, name)
            if folder == "LaunchAgents":
                write(target, agent(name[:-len(".plist")], f"/Applications/{name}.app/Contents/MacOS/tool"))
            else:
                write(target, b"")
        if folder == "Logs/DiagnosticReports":
            for i in range(crash_reports):
                write(os.path.join(path, f"SampleEditor_2026-{i % 12 + 1:02d}-{i % 28 + 1:02d}-{i:06d}_host.ips"),
                      b"r" * 200)
        else:
            write(os.path.join(path, ".DS_Store"), b"")
        made += count


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter,
                                     epilog=__doc__.split("\n\n", 1)[1])
    parser.add_argument("kind", choices=("size-tree", "scan-tree", "library"), nargs="?")
    parser.add_argument("dir", nargs="?")
    parser.add_argument("--files", type=int, default=200000)
    parser.add_argument("--bundles", type=int, default=500)
    parser.add_argument("--entries", type=int, default=20000)
    parser.add_argument("--crash-reports", type=int, default=0)
    args = required(parser, parser.parse_args(), "kind", "dir")
    if args.kind == "size-tree":
        size_tree(args.dir, args.files)
    elif args.kind == "library":
        library_tree(args.dir, args.entries, args.crash_reports)
    else:
        scan_tree(args.dir, args.bundles)


if __name__ == "__main__":
    main()
