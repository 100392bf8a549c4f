#!/usr/bin/env python3
"""Writes the dock service's icons (run once in this folder; the .ico files are kept beside it).

Each icon is one 32x32 image with 4 bits per pixel and the standard 16-colour palette.
  program.ico       200  a dark notebook on a docking bar
  eject.ico         201  an upward arrow above a bar (the "Eject PC" shortcut)
  eject_sleep.ico   202  the same arrow with a crescent moon (the "Eject PC and Sleep" shortcut)
  busy0.ico..busy7.ico  203..210  the processing animation: a ring of eight dots, one lit dot
                    stepping clockwise one position per frame
"""
import math
import struct

PALETTE = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
           (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
           (255, 0, 255), (0, 255, 255), (255, 255, 255)]
BLACK, NAVY, SILVER, GREY, BLUE, YELLOW, WHITE = 0, 4, 7, 8, 12, 11, 15
SIZE = 32


def blank():
    """Pixels as rows of palette indexes, top row first, and a transparency mask (True = clear)."""
    return [[0] * SIZE for _ in range(SIZE)], [[True] * SIZE for _ in range(SIZE)]


def paint(image, x0, y0, x1, y1, colour):
    pixels, mask = image
    for y in range(max(0, y0), min(SIZE, y1)):
        for x in range(max(0, x0), min(SIZE, x1)):
            pixels[y][x] = colour
            mask[y][x] = False


def disc(image, cx, cy, radius, colour):
    pixels, mask = image
    for y in range(SIZE):
        for x in range(SIZE):
            if (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius:
                pixels[y][x] = colour
                mask[y][x] = False


def arrow(image, colour):
    for row in range(8):
        paint(image, 16 - row, 4 + row, 16 + row + 1, 5 + row, colour)
    paint(image, 13, 12, 20, 20, colour)
    paint(image, 6, 23, 27, 27, colour)


def program_icon():
    image = blank()
    paint(image, 4, 22, 28, 28, GREY)      # the docking bar
    paint(image, 6, 8, 26, 21, BLACK)      # the notebook's lid
    paint(image, 8, 10, 24, 19, BLUE)      # its screen
    paint(image, 5, 20, 27, 23, SILVER)    # its base
    return image


def eject_icon():
    image = blank()
    arrow(image, NAVY)
    return image


def eject_sleep_icon():
    image = blank()
    arrow(image, NAVY)
    disc(image, 25, 6, 5, YELLOW)
    pixels, mask = image
    for y in range(SIZE):            # cut the crescent out of the disc
        for x in range(SIZE):
            if (x - 28) ** 2 + (y - 4) ** 2 <= 16:
                mask[y][x] = True
    return image


def busy_icon(frame):
    image = blank()
    for dot in range(8):
        angle = math.pi * 2 * dot / 8 - math.pi / 2
        cx = 16 + 11 * math.cos(angle)
        cy = 16 + 11 * math.sin(angle)
        disc(image, cx, cy, 3.2, BLUE if dot == frame else SILVER)
    return image


def icon_file(image):
    pixels, mask = image
    header = struct.pack('<IiiHHIIiiII', 40, SIZE, SIZE * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in PALETTE)
    xor = b''
    and_mask = b''
    for y in reversed(range(SIZE)):  # bottom-up rows
        row = pixels[y]
        xor += bytes(row[x] << 4 | row[x + 1] for x in range(0, SIZE, 2))
        bits = 0
        for x in range(SIZE):
            bits = bits << 1 | (1 if mask[y][x] else 0)
        and_mask += struct.pack('>I', bits)
    body = header + palette + xor + and_mask
    directory = struct.pack('<HHH', 0, 1, 1) + struct.pack('<BBBBHHII', SIZE, SIZE, 16, 0, 1, 4, len(body), 22)
    return directory + body


ICONS = [('program.ico', program_icon()), ('eject.ico', eject_icon()), ('eject_sleep.ico', eject_sleep_icon())]
ICONS += [('busy%d.ico' % frame, busy_icon(frame)) for frame in range(8)]

for name, image in ICONS:
    with open(name, 'wb') as f:
        f.write(icon_file(image))
