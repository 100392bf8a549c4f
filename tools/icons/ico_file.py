"""Icon files (.ico) from pictures drawn on a 32-unit grid, for the suite's resource scripts.

A picture is a list of shapes painted in order, each (kind, parameters, palette index):
  ('rect', (x0, y0, x1, y1), c)    the units x0 <= x < x1, y0 <= y < y1
  ('disc', (cx, cy, r), c)         the units within r of the centre
  ('ring', (cx, cy, r0, r1), c)    the units between r0 and r1 of the centre
  ('triangle', (apex x, top y, height), c)   an upward triangle as wide as twice its height
  ('moon', (cx, cy, r), c)         a crescent: the disc without a smaller one up and to the right
Every size of an icon is rendered from the same picture, 4 bits per pixel with the standard
16-colour palette; units no shape covers are transparent.
"""
import struct

PALETTE = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
           (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
           (255, 0, 255), (0, 255, 255), (255, 255, 255)]
BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER, GREY, RED, LIME, YELLOW, BLUE, FUCHSIA, AQUA, WHITE = range(16)


def covers(kind, p, x, y):
    if kind == 'rect':
        return p[0] <= x < p[2] and p[1] <= y < p[3]
    if kind == 'triangle':
        apex, top, height = p
        return top <= y < top + height and abs(x - apex) <= y - top
    if kind == 'moon':
        cx, cy, r = p
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r and (x - cx - 2.5) ** 2 + (y - cy + 2) ** 2 > 16
    distance = ((x - p[0]) ** 2 + (y - p[1]) ** 2) ** 0.5
    if kind == 'disc':
        return distance <= p[2]
    return p[2] <= distance <= p[3]


def render(size, picture):
    scale = 32 / size
    pixels = [[0] * size for _ in range(size)]
    clear = [[True] * size for _ in range(size)]
    for y in range(size):
        for x in range(size):
            ux, uy = (x + 0.5) * scale, (y + 0.5) * scale
            for kind, p, colour in picture:
                if covers(kind, p, ux, uy):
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


def icon_file(picture, sizes=(32, 16)):
    bodies = [image_bytes(render(size, picture)) for size in sizes]
    directory = struct.pack('<HHH', 0, 1, len(bodies))
    offset = 6 + 16 * len(bodies)
    for size, body in zip(sizes, bodies):
        directory += struct.pack('<BBBBHHII', size, size, 16, 0, 1, 4, len(body), offset)
        offset += len(body)
    return directory + b''.join(bodies)


def write(name, picture, sizes=(32, 16)):
    with open(name, 'wb') as f:
        f.write(icon_file(picture, sizes))
