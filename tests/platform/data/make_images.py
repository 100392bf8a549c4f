#!/usr/bin/env python3
"""Writes the icon and bitmap fixtures of the resource tests (run once; the files are kept).

app.ico    16x16 then 32x32, 4 bits per pixel: the first image is not the system icon size.
big.ico    48x48 only.
picture.bmp 16x8, 24 bits per pixel, light grey with a dark left half.
"""
import struct

PALETTE = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
           (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
           (255, 0, 255), (0, 255, 255), (255, 255, 255)]


def icon_image(size, colour):
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in PALETTE)
    row = bytes([colour << 4 | colour]) * (size // 2)
    row += b'\0' * (-len(row) % 4)
    mask_row = b'\0' * ((size + 31) // 32 * 4)
    return header + palette + row * size + mask_row * size


def icon_file(images):
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    data = b''
    for size, colour in images:
        image = icon_image(size, colour)
        out += struct.pack('<BBBBHHII', size % 256, size % 256, 16, 0, 1, 4, len(image), offset)
        offset += len(image)
        data += image
    return out + data


def bitmap_file(width, height):
    row = b''.join(bytes([64, 64, 64]) if x < width // 2 else bytes([192, 192, 192]) for x in range(width))
    row += b'\0' * (-len(row) % 4)
    pixels = row * height
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    header = struct.pack('<2sIHHI', b'BM', 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    return header + info + pixels


with open('app.ico', 'wb') as f:
    f.write(icon_file([(16, 9), (32, 12)]))
with open('big.ico', 'wb') as f:
    f.write(icon_file([(48, 10)]))
with open('picture.bmp', 'wb') as f:
    f.write(bitmap_file(16, 8))
