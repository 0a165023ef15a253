#!/usr/bin/env python3
"""Compares a screenshot of the status window with a reference picture of it, by layout and colour.

  window_layout.py SHOT.png REFERENCE.png [--report FILE]

For the Windows build under Wine: the program draws its texts there with the system's font (Tahoma)
and its edit fields and buttons are the system's controls, so its window never equals the Linux
window layer's picture pixel for pixel, and what the texts say differs with the run. What must be
equal is the layout: which colour each part of the window has. Both pictures are cut into tiles of
TILE x TILE pixels and each tile is given its main colour (the one most of its pixels have). A tile is
layout where both pictures are nearly one colour there (at least PLAIN of its pixels): a text in
either picture, or the face of a button (drawn by the system its own way, CONTROL_FACES), is not
layout. The comparison holds when at least COVERED of the reference's plain tiles are layout tiles,
at least AGREEMENT of the layout tiles have the same main colour in both, and every named region of
the window (the title strip, the status area, the Sim and RealTraffic boxes, the controls area, the
airport area and the message line: parts without text in either state) agrees tile for tile. Exit
code 0 when it holds; the report names the tiles and regions that differ.
"""
import struct
import sys
import zlib
from collections import Counter

from x11_window import CLIENT_HEIGHT as HEIGHT, CLIENT_WIDTH as WIDTH  # the status window's client area

TILE = 8             # small enough for the narrowest part of the layout (the link boxes)
PLAIN = 0.9          # a tile this much one colour holds no text
COVERED = 0.9        # share of the reference's plain tiles that must be plain in the screenshot too
AGREEMENT = 0.98     # share of the layout tiles that must agree: an edge of a control may cross one

# The faces of buttons: the Linux layer's (E0E0E0) and the system's (Wine's F5F5F5, Windows' F0F0F0,
# the classic D4D0C8 and C0C0C0).
CONTROL_FACES = {0xE0E0E0, 0xF5F5F5, 0xF0F0F0, 0xD4D0C8, 0xC0C0C0}

# Named regions (x0, y0, x1, y1 in client pixels, ends excluded), each without text in any state of
# the window: each must agree tile for tile.
REGIONS = {
    "title strip": (600, 0, 880, 24),
    "status area": (720, 32, 880, 112),
    "Sim box": (400, 32, 424, 64),
    "RealTraffic box": (432, 32, 448, 64),
    "controls area": (656, 256, 880, 304),
    "airport area": (544, 400, 696, 448),
    "message line": (400, 456, 880, 472),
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
        plain = 0
        counted = 0
        differing = []
        for key, (colour, share) in sorted(ref_tiles.items(), key=lambda kv: (kv[0][1], kv[0][0])):
            if share < PLAIN or colour in CONTROL_FACES:
                continue
            plain += 1
            shot_colour, shot_share = shot_tiles[key]
            if shot_share < PLAIN or shot_colour in CONTROL_FACES:
                continue
            counted += 1
            if shot_colour != colour:
                differing.append(key)
        agreeing = counted - len(differing)
        share = agreeing / counted if counted else 0.0
        covered = counted / plain if plain else 0.0
        ok = covered >= COVERED and share >= AGREEMENT
        lines.append("layout tiles: %d of %d agree (%.1f%%, at least %.0f%% wanted); they are %.1f%% of the "
                     "reference's plain tiles (at least %.0f%% wanted)"
                     % (agreeing, counted, 100 * share, 100 * AGREEMENT, 100 * covered, 100 * COVERED))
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
    # The terminal gets the summary and the regions; the report the differing tiles too.
    summary = lines[:1 + len(REGIONS)]
    if len(lines) > len(summary):
        summary.append("%d differing tile(s)%s" % (len(lines) - len(summary),
                                                   ", listed in " + report_path if report_path else ""))
    sys.stdout.write((lines[0] if ok else "\n".join(summary)) + "\n")
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
