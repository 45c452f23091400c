#!/usr/bin/env python3
"""Builds the fixture trees that bv-size and bv-scan are measured on.

  make-fixtures.py size-tree DIR [--files N]    N files (default 200000) in nested folders, with hidden
                                                files and a hidden folder per top-level folder mixed in
  make-fixtures.py scan-tree DIR [--bundles N]  N application bundles (default 500), each with an .icns
                                                icon, a signed Mach-O executable, two extensions and a
                                                login item
"""
import argparse
import os
import random
import struct
import zlib


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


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


def png(width, seed):
    rows = b"".join(b"\0" + bytes((x * 7 + y * 3 + seed) & 0xFF for x in range(width) for _ in range(4))
                    for y in range(width))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, width, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def icns(seed):
    entries = b"".join(kind + struct.pack(">I", len(data) + 8) + data
                       for kind, data in ((b"icp4", png(16, seed)), (b"icp5", png(32, seed)),
                                          (b"icp6", png(64, seed)), (b"ic07", png(128, seed))))
    return b"icns" + struct.pack(">I", len(entries) + 8) + entries


def plist(entries):
    body = "".join(f"\t<key>{k}</key>\n\t<string>{v}</string>\n" for k, v in entries.items())
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" '
            '"http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n'
            f'<plist version="1.0">\n<dict>\n{body}</dict>\n</plist>\n').encode()


def signed_macho(groups):
    items = "".join(f"\t\t<string>{g}</string>\n" for g in groups)
    entitlements = ('<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0">\n<dict>\n'
                    '\t<key>com.apple.security.application-groups</key>\n'
                    f'\t<array>\n{items}\t</array>\n</dict>\n</plist>\n').encode()
    blob = struct.pack(">II", 0xFADE7171, len(entitlements) + 8) + entitlements
    superblob = struct.pack(">III", 0xFADE0CC0, 12 + 8 + len(blob), 1) + struct.pack(">II", 5, 20) + blob
    header_size, command_size = 32, 16
    text = b"\0" * 4096
    signature_offset = header_size + command_size + len(text)
    header = struct.pack("<IiiIIII", 0xFEEDFACF, 0x0100000C, 0, 2, 1, command_size, 0) + b"\0" * 4
    command = struct.pack("<IIII", 0x1D, command_size, signature_offset, len(superblob))
    return header + command + text + superblob


def bundle(path, identifier, name, executable=None, icon=None):
    info = {"CFBundleIdentifier": identifier, "CFBundleName": name, "CFBundleShortVersionString": "1.2.3",
            "CFBundleExecutable": executable or name}
    if icon:
        info["CFBundleIconFile"] = "AppIcon"
        write(os.path.join(path, "Contents", "Resources", "AppIcon.icns"), icon)
    write(os.path.join(path, "Contents", "Info.plist"), plist(info))


def scan_tree(root, bundles):
    for i in range(bundles):
        name = f"Sample Tool {i:03d}"
        app = os.path.join(root, name + ".app")
        identifier = f"com.example.tool{i:03d}"
        bundle(app, identifier, name, "SampleTool", icns(i))
        write(os.path.join(app, "Contents", "MacOS", "SampleTool"),
              signed_macho([f"group.{identifier}", f"TEAM{i:03d}.shared"]))
        for kind in ("Share", "Widget"):
            bundle(os.path.join(app, "Contents", "PlugIns", f"{kind}.appex"), f"{identifier}.{kind}", kind)
        bundle(os.path.join(app, "Contents", "Library", "LoginItems", "Launcher.app"),
               f"{identifier}.Launcher", "Launcher")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kind", choices=("size-tree", "scan-tree"))
    parser.add_argument("dir")
    parser.add_argument("--files", type=int, default=200000)
    parser.add_argument("--bundles", type=int, default=500)
    args = parser.parse_args()
    if args.kind == "size-tree":
        size_tree(args.dir, args.files)
    else:
        scan_tree(args.dir, args.bundles)


if __name__ == "__main__":
    main()
