#!/usr/bin/env python3
"""Writes the eject helper's icons (run once in this folder; the .ico files are kept beside it).

Each icon holds two images, 32x32 and 16x16, with 4 bits per pixel and the standard 16-colour
palette, drawn from the same shapes on a 32-unit grid.
  eject.ico        107  an upward arrow above a bar, on a notebook's lid ("Eject PC")
  eject_sleep.ico  132  the same with a crescent moon ("Eject PC and Sleep")
"""
import struct

PALETTE = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
           (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
           (255, 0, 255), (0, 255, 255), (255, 255, 255)]
BLACK, NAVY, SILVER, GREY, YELLOW = 0, 4, 7, 8, 11
SIZES = (32, 16)


def shapes(with_moon):
    """(kind, parameters, colour) on the 32-unit grid, painted in order."""
    drawn = [('rect', (3, 24, 29, 29), GREY),                 # the docking bar
             ('triangle', (16, 3, 9), NAVY),                  # the arrow's head: apex x, top y, half width
             ('rect', (12, 12, 20, 18), NAVY),                # its shaft
             ('rect', (7, 19, 25, 22), NAVY)]                 # the bar it points away from
    if with_moon:
        drawn += [('moon', (25, 7, 5.5), YELLOW)]
    return drawn


def render(size, with_moon):
    scale = 32 / size
    pixels = [[0] * size for _ in range(size)]
    clear = [[True] * size for _ in range(size)]
    for y in range(size):
        for x in range(size):
            ux, uy = (x + 0.5) * scale, (y + 0.5) * scale
            for kind, p, colour in shapes(with_moon):
                if kind == 'rect':
                    inside = p[0] <= ux < p[2] and p[1] <= uy < p[3]
                elif kind == 'triangle':
                    apex, top, half = p
                    inside = top <= uy < top + half and abs(ux - apex) <= uy - top
                else:
                    cx, cy, r = p
                    inside = (ux - cx) ** 2 + (uy - cy) ** 2 <= r * r and (ux - cx - 2.5) ** 2 + (uy - cy + 2) ** 2 > 16
                if inside:
                    pixels[y][x] = colour
                    clear[y][x] = False
    return size, pixels, clear


def image_bytes(image):
    size, pixels, clear = image
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in PALETTE)
    xor = b''
    and_mask = b''
    mask_row_bytes = ((size + 31) // 32) * 4
    for y in reversed(range(size)):  # bottom-up rows
        row = pixels[y]
        xor += bytes(row[x] << 4 | row[x + 1] for x in range(0, size, 2))
        bits = 0
        for x in range(size):
            bits = bits << 1 | (1 if clear[y][x] else 0)
        bits <<= mask_row_bytes * 8 - size
        and_mask += bits.to_bytes(mask_row_bytes, 'big')
    return header + palette + xor + and_mask


def icon_file(with_moon):
    bodies = [image_bytes(render(size, with_moon)) for size in SIZES]
    directory = struct.pack('<HHH', 0, 1, len(bodies))
    offset = 6 + 16 * len(bodies)
    for size, body in zip(SIZES, bodies):
        directory += struct.pack('<BBBBHHII', size, size, 16, 0, 1, 4, len(body), offset)
        offset += len(body)
    return directory + b''.join(bodies)


for name, with_moon in (('eject.ico', False), ('eject_sleep.ico', True)):
    with open(name, 'wb') as f:
        f.write(icon_file(with_moon))
