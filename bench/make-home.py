#!/usr/bin/env python3
"""Builds a fixture home folder that bv-render and bv-sidebar show: DIR/Applications gets N application
bundles (default 120) with varied names, versions, icons and sizes (an executable of up to --max-size
bytes, default 3000000; 0 writes none), a few of them Apple's own; DIR/Library gets the usual folders
with leftovers of some of the applications."""
import argparse

import fixtures


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("dir", metavar="DIR", nargs="?")
    parser.add_argument("--bundles", type=int, default=120, metavar="N")
    parser.add_argument("--max-size", type=int, default=3000000, metavar="BYTES")
    args = fixtures.required(parser, parser.parse_args(), "dir")
    fixtures.many_apps_home(args.dir, args.bundles, args.max_size)


if __name__ == "__main__":
    main()
