#!/usr/bin/env python3
"""Compares a screenshot of the status window with a reference picture of it, by layout and colour.

  window_layout.py SHOT.png REFERENCE.png [--report FILE]

For the Windows build under Wine: the program draws its texts there with the system's font (Tahoma)
and its edit fields and buttons are the system's controls, so its window never equals the Linux
window layer's picture pixel for pixel. What must be equal is the layout: which colour each part of
the window has. Both pictures are cut into tiles of TILE x TILE pixels and each tile is given its
main colour (the one most of its pixels have). A tile counts where the reference is nearly one
colour (at least PLAIN of its pixels): there the screenshot's tile must have the same main colour.
Tiles full of text, and the frames and faces of controls (the system draws those its own way, see
CONTROL_FACES), do not count. The comparison holds when at least AGREEMENT of the counted tiles agree
and every named region of the window (its title strip, status area, boxes, controls area, airport
area and message line) agrees in full. Exit code 0 when it holds; the report names the tiles and
regions that differ.
"""
import struct
import sys
import zlib
from collections import Counter

TILE = 8             # small enough for the narrowest part of the layout (the link boxes)
PLAIN = 0.9          # a reference tile this much one colour is layout, not text
AGREEMENT = 0.97     # share of the layout tiles that must agree: a stray glyph of a wider font may cross one
WIDTH = 880          # the status window's client area
HEIGHT = 476

# The colours the system gives its controls' frames and faces, which the Linux layer draws flat.
CONTROL_FACES = {0xF0F0F0, 0xC0C0C0, 0xA0A0A0, 0x808080, 0x696969, 0xE3E3E3, 0xD4D0C8, 0x404040}

# Named regions (x0, y0, x1, y1 in client pixels, ends excluded): each must agree tile for tile.
REGIONS = {
    "title strip": (600, 8, 880, 32),
    "status area": (600, 40, 880, 64),
    "Sim box": (400, 88, 424, 112),
    "RealTraffic box": (432, 88, 456, 112),
    "controls area": (840, 128, 880, 400),
    "airport area": (840, 424, 880, 448),
    "message line": (840, 464, 880, 476),
}


def read_png(path):
    """(width, height, rows of (r, g, b) ints packed as 0xRRGGBB) of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s is no PNG file" % path)
    pos = 8
    idat = b""
    width = height = colour = 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace != 0:
                raise ValueError("%s: only 8-bit RGB or RGBA PNG files without interlacing are read" % path)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows = []
    previous = bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind = raw[start]
        line = bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                pred = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
                line[i] = (line[i] + pred) & 0xFF
        rows.append([(line[i] << 16) | (line[i + 1] << 8) | line[i + 2] for i in range(0, stride, channels)])
        previous = line
    return width, height, rows


def tiles(rows):
    """{(tile x, tile y): (main colour, its share)} over the client area."""
    out = {}
    for ty in range(0, HEIGHT, TILE):
        for tx in range(0, WIDTH, TILE):
            counts = Counter()
            for y in range(ty, min(ty + TILE, HEIGHT)):
                counts.update(rows[y][tx:min(tx + TILE, WIDTH)])
            colour, n = counts.most_common(1)[0]
            out[(tx, ty)] = (colour, n / sum(counts.values()))
    return out


def main():
    args = sys.argv[1:]
    report_path = None
    if "--report" in args:
        i = args.index("--report")
        report_path = args[i + 1]
        del args[i:i + 2]
    if len(args) != 2:
        sys.exit(__doc__)
    shot_w, shot_h, shot = read_png(args[0])
    ref_w, ref_h, ref = read_png(args[1])
    lines = []
    if (shot_w, shot_h) != (WIDTH, HEIGHT) or (ref_w, ref_h) != (WIDTH, HEIGHT):
        lines.append("sizes differ: screenshot %dx%d, reference %dx%d, wanted %dx%d"
                     % (shot_w, shot_h, ref_w, ref_h, WIDTH, HEIGHT))
        ok = False
    else:
        shot_tiles = tiles(shot)
        ref_tiles = tiles(ref)
        counted = 0
        differing = []
        for key, (colour, share) in sorted(ref_tiles.items(), key=lambda kv: (kv[0][1], kv[0][0])):
            if share < PLAIN or colour in CONTROL_FACES or shot_tiles[key][0] in CONTROL_FACES:
                continue
            counted += 1
            if shot_tiles[key][0] != colour:
                differing.append(key)
        agreeing = counted - len(differing)
        share = agreeing / counted if counted else 0.0
        ok = counted > 0 and share >= AGREEMENT
        lines.append("layout tiles: %d of %d agree (%.1f%%, at least %.0f%% wanted)"
                     % (agreeing, counted, 100 * share, 100 * AGREEMENT))
        for name, (x0, y0, x1, y1) in REGIONS.items():
            keys = [(tx, ty) for ty in range(y0 - y0 % TILE, y1, TILE) for tx in range(x0 - x0 % TILE, x1, TILE)]
            wrong = [k for k in keys if shot_tiles[k][0] != ref_tiles[k][0]]
            colours = sorted({"%06X" % ref_tiles[k][0] for k in keys})
            lines.append("%-16s %s (reference %s)" % (name, "agrees" if not wrong else
                                                      "DIFFERS in %d of %d tiles" % (len(wrong), len(keys)),
                                                      ", ".join(colours)))
            ok = ok and not wrong
        for tx, ty in differing:
            lines.append("tile %d,%d: screenshot %06X, reference %06X"
                         % (tx, ty, shot_tiles[(tx, ty)][0], ref_tiles[(tx, ty)][0]))
    text = "\n".join(lines) + "\n"
    if report_path:
        with open(report_path, "w") as f:
            f.write(text)
    sys.stdout.write(text if not ok else lines[0] + "\n")
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
