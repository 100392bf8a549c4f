#!/usr/bin/env python3
"""Writes the applet's pictures (run once in this folder; the files are kept beside it).

  applet.ico    1000  the applet in the Control Panel: a notebook on its docking station
  picture.bmp   1004  the pages' picture, two frames side by side (the pages show the left one):
                      the notebook on its station, and lifted off it; its light grey (0xC0C0C0)
                      background becomes the menu colour when it is drawn
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'tools', 'icons'))
from ico_file import BLACK, GREY, PALETTE, SILVER, TEAL, WHITE, render, write  # noqa: E402

DOCKED = [('rect', (2, 22, 30, 28), GREY),     # the station
          ('rect', (4, 16, 28, 22), BLACK),    # the notebook's base
          ('rect', (7, 4, 25, 16), BLACK),     # its lid
          ('rect', (9, 6, 23, 14), TEAL),      # its screen
          ('rect', (12, 24, 20, 26), WHITE)]   # the station's latch


def lifted():
    return [('rect', (2, 22, 30, 28), GREY), ('rect', (4, 12, 28, 18), BLACK), ('rect', (7, 1, 25, 12), BLACK),
            ('rect', (9, 3, 23, 10), TEAL), ('rect', (12, 24, 20, 26), WHITE)]


def bitmap_file(frames, size):
    """A 4-bit bitmap of the frames side by side on light grey."""
    images = [render(size, frame) for frame in frames]
    width, height = size * len(frames), size
    row_bytes = ((width * 4 + 31) // 32) * 4
    rows = b''
    for y in reversed(range(height)):
        row = []
        for _, pixels, clear in images:
            row += [SILVER if clear[y][x] else pixels[y][x] for x in range(size)]
        packed = bytes(row[x] << 4 | row[x + 1] for x in range(0, width, 2))
        rows += packed + b'\0' * (row_bytes - len(packed))
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in PALETTE)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 4, 0, len(rows), 0, 0, 16, 0)
    offset = 14 + len(info) + len(palette)
    header = struct.pack('<2sIHHI', b'BM', offset + len(rows), 0, 0, offset)
    return header + info + palette + rows


write('applet.ico', DOCKED)
with open('picture.bmp', 'wb') as f:
    f.write(bitmap_file([DOCKED, lifted()], 48))
