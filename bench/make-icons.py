#!/usr/bin/env python3
"""Crafted ".icns" files that once held the icon decoder up, for bv-icon and bv-window:
  make-icons.py DIR
writes DIR/tiles.icns (one JPEG 2000 element declaring 65,280 tiles), DIR/tiles600.icns (600 such
elements, 54 KB), DIR/legacy40k.icns and DIR/legacy80k.icns (40,000 and 80,000 damaged legacy
elements), DIR/legacy2m.icns (2.4 MB of them) and DIR/plain.icns (one 512-pixel PNG), each ending
in a good 128-pixel PNG element except plain.icns."""
import argparse, struct, zlib, os

import fixtures

def png(side, rgba=(0, 0, 255, 255)):
    raw = b''.join(b'\0' + bytes(rgba) * side for _ in range(side))
    chunk = lambda kind, data: struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', side, side, 8, 6, 0, 0, 0)) + \
        chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b'')

def j2k_tiles(width=1020, height=1024, tile=4, components=3, levels=5):
    siz = struct.pack('>HIIIIIIIIH', 0, width, height, 0, 0, tile, tile, 0, 0, components) + b'\x07\x01\x01' * components
    cod = b'\0\0' + struct.pack('>H', 1) + b'\0' + bytes([levels]) + b'\x04\x04\x00\x01'
    qcd = b'\x40' + b'\x48' * (3 * levels + 1)
    seg = lambda code, body: code + struct.pack('>H', len(body) + 2) + body
    return b'\xff\x4f' + seg(b'\xff\x51', siz) + seg(b'\xff\x52', cod) + seg(b'\xff\x5c', qcd) + \
        b'\xff\x90' + struct.pack('>HHIBB', 10, 0, 0, 0, 1) + b'\xff\x93\xff\xd9'

def icns(elements):
    body = b''.join(kind + struct.pack('>I', len(data) + 8) + data for kind, data in elements)
    return b'icns' + struct.pack('>I', len(body) + 8) + body

def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("dir", metavar="DIR", nargs="?")
    out = fixtures.required(parser, parser.parse_args(), "dir").dir
    os.makedirs(out, exist_ok=True)
    good = [(b'ic07', png(128))]
    legacy = lambda n: [(b'it32', b'\0\0\0\0\x80\x05')] * n + [(b't8mk', b'\xff' * 128 * 128)]
    files = {
        'tiles.icns': [(b'ic10', j2k_tiles())] + good,
        'tiles600.icns': [((b'ic10', b'ic09')[i % 2], j2k_tiles()) for i in range(600)] + good,
        'legacy40k.icns': legacy(40000) + good,
        'legacy80k.icns': legacy(80000) + good,
        'legacy2m.icns': legacy(170000) + good,
        'plain.icns': [(b'ic09', png(512))],
    }
    for name, elements in files.items():
        with open(os.path.join(out, name), 'wb') as f:
            f.write(icns(elements))

main()
