#!/usr/bin/env python3
"""Puts the page around the built program: index.html, the manifest, the icons (drawn here) and
the service worker with the list of every file of the site and a version taken from their bytes.

usage: package.py SOURCE_WEB_DIR SITE_DIR
"""
import hashlib
import json
import os
import shutil
import struct
import sys
import zlib


def png(path, size):
    # A footprint: a sole and four toes on the page's colour, with a ring a home screen can crop.
    bg, fg = (0x1B, 0x26, 0x33), (0xF2, 0x8C, 0x28)
    shapes = [(0.5, 0.62, 0.22, 0.28)] + [(0.28 + 0.148 * i, 0.3 - (0.04 if i in (1, 2) else 0), 0.065, 0.08)
                                          for i in range(4)]
    rows = bytearray()
    for y in range(size):
        rows.append(0)
        for x in range(size):
            u, v = (x + 0.5) / size, (y + 0.5) / size
            inside = any(((u - cx) / rx) ** 2 + ((v - cy) / ry) ** 2 <= 1 for cx, cy, rx, ry in shapes)
            rows += bytes(fg if inside else bg)
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def main():
    src, site = sys.argv[1], sys.argv[2]
    for name in ("index.html", "manifest.webmanifest"):
        shutil.copyfile(os.path.join(src, name), os.path.join(site, name))
    for size in (192, 512):
        path = os.path.join(site, "icon-%d.png" % size)
        if not os.path.exists(path):
            png(path, size)
    files = ["index.html", "manifest.webmanifest", "icon-192.png", "icon-512.png",
             "gigastomp.js", "gigastomp.wasm", "gigastomp.data"]
    digest = hashlib.sha256()
    for name in files:
        with open(os.path.join(site, name), "rb") as f:
            digest.update(f.read())
    with open(os.path.join(src, "sw.js")) as f:
        sw = f.read()
    sw = sw.replace("@VERSION@", digest.hexdigest()[:12]).replace("@FILES@", json.dumps(["./"] + ["./" + n for n in files]))
    with open(os.path.join(site, "sw.js"), "w") as f:
        f.write(sw)


if __name__ == "__main__":
    main()
