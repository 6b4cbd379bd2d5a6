#!/usr/bin/env python3
"""Writes the sample promotion pictures that `gigastomp config-server` serves from the sample sheet
(assets/config/gigastomp/images/NAME.png): one small picture per game of the sample rows, a plain
colour with a darker diagonal band, so each is told apart at a glance. Run it again after an edit
(python3 scripts/gen_promo_images.py)."""
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "config", "gigastomp", "images")
SIZE = 64
GAMES = {"tinytanks": (70, 140, 60), "rockets": (200, 80, 40), "gigastomp": (60, 90, 200)}


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(rgb):
    rows = b""
    for y in range(SIZE):
        rows += b"\0"  # no filter
        for x in range(SIZE):
            band = abs(x - y) < 8
            rows += bytes(c // 2 if band else c for c in rgb) + b"\xff"
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    for name, rgb in GAMES.items():
        with open(os.path.join(OUT, name + ".png"), "wb") as f:
            f.write(png(rgb))
