#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into corpus/NAME/: small property lists, settings files and
helper frames of every kind the readers meet, and the malformed inputs that once stopped them. Run it
again after changing it; the files are committed.
    python3 tests/fuzz/make-corpus.py"""
import datetime
import os
import plistlib
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")

info = {
    "CFBundleIdentifier": "com.example.Tool",
    "CFBundleName": "Tool",
    "CFBundleShortVersionString": "1.2.3",
    "LSUIElement": True,
    "CFBundleDocumentTypes": [{"CFBundleTypeExtensions": ["txt", "md"], "LSItemContentTypes": []}],
}
every_type = {
    "bool": False,
    "int": -42,
    "big": 2**63 + 5,
    "real": 2.5,
    "infinite": float("inf"),
    "nan": float("nan"),
    "string": "Ünïcödé \U0001F600",
    "data": b"\x00\x01\x02",
    "date": datetime.datetime(1850, 1, 1, 6, 0, 0),
    "uid": plistlib.UID(300),
    "nested": [[[], {}], {"k": ["v", "v", "v"]}],
}
agent = {"Label": "com.example.Tool.helper", "ProgramArguments": ["/Applications/Tool.app/Contents/MacOS/Tool"]}
settings = {
    "settings.deletionMode": "deleteImmediately",
    "settings.showSystemApps": True,
    "settings.hasCompletedOnboarding": 1,
    "settings.excludedLeftoverPaths": ["/b", "/a/../c", "/a"],
    "permission.libraryBookmark": b"bplist00",
}
footprint = {
    "appBundlePath": "/Applications/Tool.app",
    "knownNames": ["Tool"],
    "bundleIdentifiers": ["com.example.Tool"],
    "appGroupIdentifiers": ["group.com.example"],
    "executableNames": ["Tool"],
    "appExtensionPaths": [],
    "loginItemPaths": [],
    "matchTokens": ["tool"],
}


def xml_with(body):
    return (b'<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" '
            b'"http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n<plist version="1.0">' + body + b"</plist>\n")


malformed_xml = {
    "empty-reference": xml_with(b"<dict><key>a</key><string>&;</string></dict>"),
    "ampersand": xml_with(b"<array><string>R&D</string></array>"),
    "empty-decimal": xml_with(b"<array><string>&#;</string></array>"),
    "empty-hex": xml_with(b"<dict><key>&#x;</key><true/></dict>"),
    "unknown-entity": xml_with(b"<array><string>&unknown;</string></array>"),
    "truncated-amp": xml_with(b"<array><string>&amp</string></array>"),
    "attribute-reference": b'<plist version="1&;"><array/></plist>',
    "references": xml_with(b"<array><string>&lt;&#x41;&#66;&amp;&quot;&apos;&gt;</string></array>"),
    "markup": xml_with(b"<!-- </dict> --><dict><?pi </dict>?><key>a</key><string>x<![CDATA[</dict>]]>y</string>"
                       b"<key>b</key><array ><integer> 0x1F </integer><integer>-9223372036854775808</integer>"
                       b"<integer>18446744073709551615</integer></array></dict>"),
    "reals": xml_with(b"<array><real>+infinity</real><real>-infinity</real><real>nan</real><real>1e400</real>"
                      b"<real>1e-400</real><real>1_000.5</real><real> .5 </real></array>"),
    "dates": xml_with(b"<array><date>2024-05-06T07:08:09Z</date><date>1850-01-01</date>"
                      b"<date>2100-06-01T12:30:00+02:00</date></array>"),
    "data": xml_with(b"<array><data>AAEC\n  AwQ=</data><data></data></array>"),
    "utf16": ('<?xml version="1.0" encoding="UTF-16"?><plist version="1.0"><array><string>\u00e9</string>'
              '</array></plist>').encode("utf-16"),
    "bom": b"\xef\xbb\xbf" + xml_with(b"<string>\xef\xbb\xbfTool</string>"),
    "unclosed": xml_with(b"<dict><key>a</key><array><array>"),
}


def frame(message):
    body = plistlib.dumps(message, fmt=plistlib.FMT_BINARY)
    return struct.pack(">I", len(body)) + body


request = {"id": 7, "selector": "removeItemAtPath:deletionModeRawValue:footprintData:withReply:"}
corpora = {
    "binary_plist": {
        "info": plistlib.dumps(info, fmt=plistlib.FMT_BINARY),
        "every-type": plistlib.dumps(every_type, fmt=plistlib.FMT_BINARY),
        "agent": plistlib.dumps(agent, fmt=plistlib.FMT_BINARY),
        "footprint": plistlib.dumps(footprint, fmt=plistlib.FMT_BINARY),
        "empty-dict": plistlib.dumps({}, fmt=plistlib.FMT_BINARY),
        "truncated": plistlib.dumps(info, fmt=plistlib.FMT_BINARY)[:-20],
    },
    "xml_plist": dict(
        {
            "info": plistlib.dumps(info),
            "every-type": plistlib.dumps({k: v for k, v in every_type.items() if k != "uid"}),
            "agent": plistlib.dumps(agent),
        },
        **malformed_xml,
    ),
    "settings": {
        "binary": plistlib.dumps(settings, fmt=plistlib.FMT_BINARY),
        "xml": plistlib.dumps(settings),
        "empty": b"",
        "garbage": b"not a property list",
        "array-root": plistlib.dumps(["settings.showSystemApps"], fmt=plistlib.FMT_BINARY),
        "latin-1": xml_with(b"<dict><key>settings.deletionMode</key><string>caf\xe9</string></dict>"),
        "integer-2-64": xml_with(b"<dict><key>n</key><integer>18446744073709551616</integer></dict>"),
        "empty-reference": malformed_xml["empty-reference"],
        "infinity": xml_with(b"<dict><key>r</key><real>+infinity</real></dict>"),
    },
    "helper_frame": {
        "check": frame({"id": 1, "selector": "validateConnectionWithReply:", "arguments": {}}),
        "removal": frame(dict(request, arguments={
            "path": "/Applications/Tool.app", "deletionModeRawValue": "moveToTrash",
            "footprintData": plistlib.dumps(footprint, fmt=plistlib.FMT_BINARY)})),
        "removal-xml-footprint": frame(dict(request, arguments={
            "path": "/Applications/Tool.app", "deletionModeRawValue": "deleteImmediately",
            "footprintData": plistlib.dumps(footprint)})),
        "removal-broken-footprint": frame(dict(request, arguments={
            "path": "/Applications/Tool.app", "deletionModeRawValue": "moveToTrash",
            "footprintData": malformed_xml["empty-reference"]})),
        "approval": frame({"id": 2, "selector": "approveRemovalOfItemsAtPaths:deletionModeRawValue:footprintData:"
                           "withReply:", "arguments": {"paths": ["/Applications/Tool.app", "/Users/a/Library/Caches/x"],
                                                       "deletionModeRawValue": "moveToTrash"}}),
        "ready": frame({"ready": True}),
        "xml-body": struct.pack(">I", 40) + plistlib.dumps({"id": 1})[:40],
    },
    "manifest": {
        "echo-with-comments": b"// Copyright 2013 The Chromium Authors\n// found in the LICENSE file.\n\n"
                              b'{\n  "name": "com.google.chrome.example.echo",\n'
                              b'  "description": "Chrome Native Messaging API Example Host",\n'
                              b'  "path": "/opt/echo/host",\n  "type": "stdio",\n'
                              b'  "allowed_origins": ["chrome-extension://knldjmfmopnpolahpmmgbagdohdnhkik/"]\n}\n',
        "plain": b'{"name":"org.keepassxc.keepassxc_browser",'
                 b'"path":"/Applications/KeePassXC.app/Contents/MacOS/keepassxc-proxy","type":"stdio"}',
        "block-comment": b'{"name": "a", /* block "with quotes" */ "path": "/x // not a comment", "type": "stdio"}',
        "open-comment": b'{"name": "a", /* never closed',
        "escapes": b'{"path": "/bin/sh", "args": ["-c", "\\"/Applications/Tool.app/Contents/MacOS/tool\\" --x"], '
                   b'"name": "e\\\\"}',
        "array": b'["not", "an", "object"]',
        "trailing-backslash": b'{"name": "\\',
    },
}

for name, files in corpora.items():
    folder = os.path.join(here, name)
    os.makedirs(folder, exist_ok=True)
    for stale in os.listdir(folder):
        os.remove(os.path.join(folder, stale))
    for file, data in files.items():
        with open(os.path.join(folder, file), "wb") as out:
            out.write(data)
