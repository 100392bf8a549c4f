"""Plays a scenario with `run --screenshots DIR` and reads the pictures back: one PNG for each
dialog or message box shown, named by the virtual time and the title, as wide and as tall as the
window with its frame, its caption bar in the classic active caption's navy at the left.

Called as: check_screenshots.py AMBRIX_SIM SCENARIO DIR TITLE-PART"""
import pathlib
import shutil
import struct
import subprocess
import sys
import zlib


def read_png(path):
    data = path.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", f"{path}: not a PNG"
    at, chunks = 8, {}
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        chunks.setdefault(kind, b"")
        chunks[kind] += data[at + 8:at + 8 + length]
        at += 12 + length
    width, height, depth, colour = struct.unpack(">IIBB", chunks[b"IHDR"][:10])
    assert (depth, colour) == (8, 2), f"{path}: not 8-bit RGB"
    raw = zlib.decompress(chunks[b"IDAT"])
    stride = width * 3
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - 3] if x >= 3 else 0
            up, corner = previous[x], previous[x - 3] if x >= 3 else 0
            if kind == 1:
                line[x] = (line[x] + left) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + up) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[x] = (line[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        rows.append(bytes(line))
        previous = line
    return width, height, rows


def main():
    sim, scenario, out, title = sys.argv[1:5]
    out = pathlib.Path(out)
    shutil.rmtree(out, ignore_errors=True)
    subprocess.run([sim, "run", "--quiet", "--screenshots", str(out), scenario], check=True)
    pictures = sorted(out.glob("*.png"))
    assert pictures, f"no pictures in {out}"
    named = [p for p in pictures if title in p.name]
    assert named, f"no picture named with {title!r}: {[p.name for p in pictures]}"
    for picture in pictures:
        stamp = picture.name.split("ms-")[0]
        assert stamp.isdigit() and len(stamp) == 9, f"{picture.name}: not named by the virtual time"
        width, height, rows = read_png(picture)
        assert 100 < width < 1024 and 50 < height < 768, f"{picture.name}: {width}x{height}"
        # The caption bar starts navy (10, 36, 106) just inside the frame.
        assert rows[8][3 * 3:3 * 3 + 3] == bytes((10, 36, 106)), f"{picture.name}: no active caption at its left"


if __name__ == "__main__":
    main()
