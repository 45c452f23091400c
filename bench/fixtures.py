"""The one builder of sample fixtures: application bundles (Info.plist, icon, executable) and the files
an application leaves in a Library. The sample home, the benchmark fixtures and the render homes are
all made with it; a script imports it with bench/ on its module path."""
import os
import plistlib
import random
import struct
import zlib


def required(parser, args, *names):
    """args, once each of names is given. The scripts make their positional arguments optional to
    argparse, which then names an unknown option before it tells what is missing."""
    missing = [name for name in names if getattr(args, name) is None]
    if missing:
        parser.error("missing " + ", ".join(name.upper() for name in missing))
    return args


def write(path, data=b""):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def png(width, pixel):
    """A square RGBA PNG whose pixel(x, y) gives each pixel as four bytes."""
    rows = b"".join(b"\0" + b"".join(pixel(x, y) for x in range(width)) for y in range(width))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, width, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def icns(pngs):
    """An .icns file of (kind, PNG bytes) entries."""
    entries = b"".join(kind + struct.pack(">I", len(data) + 8) + data for kind, data in pngs)
    return b"icns" + struct.pack(">I", len(entries) + 8) + entries


def pattern_icns(seed):
    """An icon of stripes that differ by seed, at 16 to 128 points."""
    def picture(width):
        return png(width, lambda x, y: bytes(((x * 7 + y * 3 + seed) & 0xFF,)) * 4)
    return icns((kind, picture(width)) for kind, width in ((b"icp4", 16), (b"icp5", 32), (b"icp6", 64),
                                                           (b"ic07", 128)))


def tile_icns(colour, seed):
    """A rounded tile in the colour, lighter at the top, with a white disc: enough to tell apps apart."""
    def picture(size):
        radius = size * 0.22

        def pixel(x, y):
            dx = max(radius - x, 0, x - (size - 1 - radius))
            dy = max(radius - y, 0, y - (size - 1 - radius))
            inside = dx * dx + dy * dy <= radius * radius
            shade = 1.15 - 0.35 * y / size
            r, g, b = (min(255, int(255 * c * shade)) for c in colour)
            cx, cy = x - size * (0.35 + 0.3 * (seed % 3) / 2), y - size * 0.5
            if cx * cx + cy * cy <= (size * 0.18) ** 2:
                r = g = b = 250
            return bytes((r, g, b, 255 if inside else 0))
        return png(size, pixel)
    return icns((kind, picture(size)) for kind, size in ((b"icp5", 32), (b"icp6", 64), (b"ic07", 128)))


def signed_macho(groups):
    """A 64-bit Mach-O whose code signature carries entitlements naming the application groups."""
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


def bundle(path, identifier, name, executable=None, icon=None, version="1.2.3", program=None, **info):
    """An application bundle at path: its Info.plist (version None leaves the version out; further
    entries as keywords), the .icns icon when given, and the executable's bytes when program is given."""
    executable = executable or name
    entries = {"CFBundleIdentifier": identifier, "CFBundleName": name, "CFBundleExecutable": executable}
    if version is not None:
        entries["CFBundleShortVersionString"] = version
    if icon:
        entries["CFBundleIconFile"] = "AppIcon"
        write(os.path.join(path, "Contents", "Resources", "AppIcon.icns"), icon)
    entries.update(info)
    write(os.path.join(path, "Contents", "Info.plist"), plistlib.dumps(entries))
    if program is not None:
        write(os.path.join(path, "Contents", "MacOS", executable), program)


def files(root, contents):
    """The files of contents, {path below root: bytes, or a size in bytes}."""
    for path, data in contents.items():
        write(os.path.join(root, path), b"c" * data if isinstance(data, int) else data)


def sample_leftovers(name, identifier, index):
    """The Library files of an application of the sample home, {path below Library: bytes}; index
    varies the sizes and adds containers (even) and login agents (every third)."""
    made = {
        f"Application Support/{name}/settings.json": b"{}" * 2000,
        f"Application Support/{name}/Cache.db": b"\0" * 300000 * (index + 1),
        f"Preferences/{identifier}.plist": plistlib.dumps({"launches": index}),
        f"Caches/{identifier}/Cache.db": b"\0" * 900000,
        f"Logs/{name}/{name}.log": b"started\n" * 4000,
        f"Saved Application State/{identifier}.savedState/windows.plist": b"\0" * 4000,
        f"Cookies/{identifier}.binarycookies": b"\0" * 8000,
        f"Logs/DiagnosticReports/{name.replace(' ', '')}_2026-11-02-101500.ips": b"crash\n",
    }
    if index % 2 == 0:
        made[f"Containers/{identifier}/Data/Library/Preferences/{identifier}.plist"] = b"\0" * 2000
        made[f"Containers/{identifier}/.com.apple.containermanagerd.metadata.plist"] = plistlib.dumps(
            {"MCMMetadataIdentifier": identifier})
        made[f"Group Containers/group.{identifier}/shared.db"] = b"\0" * 120000
    if index % 3 == 0:
        made[f"LaunchAgents/{identifier}.helper.plist"] = plistlib.dumps(
            {"Label": f"{identifier}.helper", "ProgramArguments": ["/bin/true"]})
        made[f"Application Support/Google/Chrome/NativeMessagingHosts/{identifier}.json"] = (
            b'{"name": "%s", "path": "/bin/true"}' % identifier.encode())
    return made


WORDS = ["Photo", "Note", "Mail", "Code", "Music", "Slate", "Pixel", "Cloud", "Rocket", "Sketch", "Terminal",
         "Paper", "Vector", "Folio", "Atlas", "Beacon", "Comet", "Delta", "Ember", "Fable", "Glyph", "Harbor",
         "Iris", "Juniper", "Kite", "Lumen", "Meadow", "Nimbus", "Orbit", "Prism", "Quill", "Ripple"]
SUFFIXES = ["", " Pro", " Studio", " Lite", " Editor", " Viewer", " Manager", " Desk", " X", " Mini"]


def many_apps_home(root, bundles, max_size):
    """root/Applications with bundles application bundles of varied names, versions, icons and sizes (an
    executable of up to max_size bytes; 0 writes none), a few of them Apple's own; root/Library with the
    usual folders and leftovers of some of them."""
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
        # Some bundles carry no version.
        version = None if i % 9 == 5 else f"{1 + i % 5}.{i % 10}.{i % 3}"
        program = b"\x7fELF" + b"\0" * int(max_size ** rng.random()) if max_size > 0 else None
        bundle(os.path.join(apps, name + ".app"), identifier, name, "Main", pattern_icns(i), version, program)
        if i % 3 == 0:
            write(os.path.join(library, "Application Support", name, "data.db"), b"d" * rng.randint(0, 90000))
            write(os.path.join(library, "Preferences", identifier + ".plist"), b"p" * 400)
        if i % 5 == 0:
            write(os.path.join(library, "Caches", identifier, "cache.bin"), b"c" * rng.randint(0, 300000))


def give_to_invoker(folders):
    """As root, gives everything below folders to the user behind sudo, else to nobody: files of root's
    count as protected and need the admin helper, unlike a user's own applications."""
    if os.geteuid() != 0:
        return
    owner = int(os.environ.get("SUDO_UID", 65534))
    group = int(os.environ.get("SUDO_GID", 65534))
    for folder in folders:
        os.lchown(folder, owner, group)
        for parent, names, found in os.walk(folder):
            for name in names + found:
                os.lchown(os.path.join(parent, name), owner, group)
