#!/usr/bin/env python3
"""Makes a throwaway home for a first look at the application:

  sample-home.py DIR

DIR/Applications gets a dozen application bundles (icons, versions, sizes; one of them Apple's) and
DIR/Library leftovers of every kind for most of them.
"""
import os
import plistlib
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bench"))
fixtures = __import__("make-fixtures")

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


def icon_png(size, colour, seed):
    """A rounded tile in the colour, lighter at the top, with a white disc: enough to tell apps apart."""
    import struct
    import zlib
    radius, rows = size * 0.22, []
    for y in range(size):
        row = bytearray(b"\0")
        for x in range(size):
            dx = max(radius - x, 0, x - (size - 1 - radius))
            dy = max(radius - y, 0, y - (size - 1 - radius))
            inside = dx * dx + dy * dy <= radius * radius
            shade = 1.15 - 0.35 * y / size
            r, g, b = (min(255, int(255 * c * shade)) for c in colour)
            cx, cy = x - size * (0.35 + 0.3 * (seed % 3) / 2), y - size * 0.5
            if cx * cx + cy * cy <= (size * 0.18) ** 2:
                r = g = b = 250
            row += bytes((r, g, b, 255 if inside else 0))
        rows.append(bytes(row))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"".join(rows))) + chunk(b"IEND", b""))


def icns(colour, seed):
    import struct
    entries = b"".join(kind + struct.pack(">I", len(data) + 8) + data
                       for kind, data in ((b"icp5", icon_png(32, colour, seed)),
                                          (b"icp6", icon_png(64, colour, seed)),
                                          (b"ic07", icon_png(128, colour, seed))))
    return b"icns" + struct.pack(">I", len(entries) + 8) + entries


def leftovers(library, name, identifier, index):
    write = fixtures.write
    write(f"{library}/Application Support/{name}/settings.json", b"{}" * 2000)
    write(f"{library}/Application Support/{name}/Cache.db", b"\0" * 300000 * (index + 1))
    write(f"{library}/Preferences/{identifier}.plist", plistlib.dumps({"launches": index}))
    write(f"{library}/Caches/{identifier}/Cache.db", b"\0" * 900000)
    write(f"{library}/Logs/{name}/{name}.log", b"started\n" * 4000)
    write(f"{library}/Saved Application State/{identifier}.savedState/windows.plist", b"\0" * 4000)
    write(f"{library}/Cookies/{identifier}.binarycookies", b"\0" * 8000)
    write(f"{library}/Logs/DiagnosticReports/{name.replace(' ', '')}_2026-11-02-101500.ips", b"crash\n")
    if index % 2 == 0:
        write(f"{library}/Containers/{identifier}/Data/Library/Preferences/{identifier}.plist", b"\0" * 2000)
        write(f"{library}/Containers/{identifier}/.com.apple.containermanagerd.metadata.plist",
              plistlib.dumps({"MCMMetadataIdentifier": identifier}))
        write(f"{library}/Group Containers/group.{identifier}/shared.db", b"\0" * 120000)
    if index % 3 == 0:
        write(f"{library}/LaunchAgents/{identifier}.helper.plist",
              plistlib.dumps({"Label": f"{identifier}.helper", "ProgramArguments": ["/bin/true"]}))
        write(f"{library}/Application Support/Google/Chrome/NativeMessagingHosts/{identifier}.json",
              b'{"name": "%s", "path": "/bin/true"}' % identifier.encode())


def main():
    home = sys.argv[1]
    applications, library = f"{home}/Applications", f"{home}/Library"
    for index, (name, identifier, version, tenths, colour) in enumerate(APPS):
        app = f"{applications}/{name}.app"
        executable = name.replace(" ", "")
        info = {"CFBundleIdentifier": identifier, "CFBundleName": name, "CFBundleDisplayName": name,
                "CFBundleShortVersionString": version, "CFBundleExecutable": executable,
                "CFBundleIconFile": "AppIcon"}
        fixtures.write(f"{app}/Contents/Info.plist", plistlib.dumps(info))
        fixtures.write(f"{app}/Contents/Resources/AppIcon.icns", icns(colour, index))
        fixtures.write(f"{app}/Contents/MacOS/{executable}", os.urandom(1024) * (tenths * 100))
        if not identifier.startswith("com.apple.") and index != 7:
            leftovers(library, name, identifier, index)
    for folder in ("Application Scripts", "HTTPStorages", "sapi"):
        os.makedirs(f"{library}/{folder}", exist_ok=True)
    if os.geteuid() == 0:
        # Files of root's count as protected and need the admin helper; the sample belongs to the user
        # behind sudo, else to nobody, like a user's own applications.
        owner = int(os.environ.get("SUDO_UID", 65534))
        group = int(os.environ.get("SUDO_GID", 65534))
        for folder in (applications, library):
            os.lchown(folder, owner, group)
            for parent, names, files in os.walk(folder):
                for name in names + files:
                    os.lchown(os.path.join(parent, name), owner, group)
    print(home)


if __name__ == "__main__":
    main()
