#!/usr/bin/env python3
"""Draws the stub's icon MNICON and its link cursor URLHAND from the ASCII art below.

Usage: make_icons.py OUTPUT_DIR   (writes mnicon.ico and urlhand.cur there)

The pictures are ours, kept as text so that a change is a readable diff. The icon is one 32x32 image
in the 16 standard VGA colours (4 bits per pixel); the cursor is a 32x32 monochrome image whose hot
spot is the tip of the index finger. Both are written in the .ico/.cur file formats that the resource
compiler reads: a directory of one entry followed by a bottom-up DIB of twice the height (colour or
XOR bits first, then the 1-bit AND mask).
"""

import os
import struct
import sys

SIZE = 32

# Standard 16-colour palette (RGB); the letters are the ones used in ICON_ART.
ICON_PALETTE = [
    ("k", (0x00, 0x00, 0x00)),  # black
    ("m", (0x80, 0x00, 0x00)),  # maroon
    ("d", (0x00, 0x80, 0x00)),  # dark green
    ("o", (0x80, 0x80, 0x00)),  # olive
    ("n", (0x00, 0x00, 0x80)),  # navy
    ("p", (0x80, 0x00, 0x80)),  # purple
    ("t", (0x00, 0x80, 0x80)),  # teal
    ("s", (0xC0, 0xC0, 0xC0)),  # silver
    ("g", (0x80, 0x80, 0x80)),  # grey
    ("r", (0xFF, 0x00, 0x00)),  # red
    ("G", (0x00, 0xFF, 0x00)),  # lime
    ("y", (0xFF, 0xFF, 0x00)),  # yellow
    ("b", (0x00, 0x00, 0xFF)),  # blue
    ("f", (0xFF, 0x00, 0xFF)),  # fuchsia
    ("a", (0x00, 0xFF, 0xFF)),  # aqua
    ("w", (0xFF, 0xFF, 0xFF)),  # white
]

# MNICON: a zipped box with a green arrow going into it. "." is transparent.
ICON_ART = [
    "............dGGGGGGd............",
    "............dGGGGGGd............",
    "............dGGGGGGd............",
    "............dGGGGGGd............",
    "............dGGGGGGd............",
    "............dGGGGGGd............",
    "........dGGGGGGGGGGGGGGd........",
    ".........dGGGGGGGGGGGGd.........",
    "..........dGGGGGGGGGGd..........",
    "...........dGGGGGGGGd...........",
    "..kkkkkkkkkkdGGGGGGdkkkkkkkkkk..",
    "..kyyyyyyyyyydGGGGdyyyyooooook..",
    "..kyyyyyyyyyyydGGdyyyyyooooook..",
    "..kkkkkkkkkkkkkddkkkkkkkkkkkkk..",
    "...kyyyyyyyyyyksgkyyyyooooook...",
    "...kyyyyyyyyyykgskyyyyooooook...",
    "...kyyyyyyyyyyksgkyyyyooooook...",
    "...kyykkkkkkyykgskyyyyooooook...",
    "...kyykwwwwkyyksgkyyyyooooook...",
    "...kyykwwwwkyykgskyyyyooooook...",
    "...kyykwwwwkyyksgkyyyyooooook...",
    "...kyykkkkkkyykgskyyyyooooook...",
    "...kyyyyyyyyyyksgkyyyyooooook...",
    "...kyyyyyyyyyykgskyyyyooooook...",
    "...kyyyyyyyyyykkkkyyyyooooook...",
    "...kyyyyyyyyyykwwkyyyyooooook...",
    "...kyyyyyyyyyykwwkyyyyooooook...",
    "...kyyyyyyyyyykkkkyyyyooooook...",
    "...kyyyyyyyyyyksgkyyyyooooook...",
    "...kyyyyyyyyyykgskyyyyooooook...",
    "...kkkkkkkkkkkkkkkkkkkkkkkkkk...",
    "................................",
]

# URLHAND: a pointing hand. "#" black, "o" white, "." transparent.
# The hot spot is the top pixel of the index finger: column 5, row 0.
CURSOR_HOTSPOT = (5, 0)
CURSOR_ART = [
    "....###.........................",
    "...#ooo#........................",
    "...#ooo#........................",
    "...#ooo#........................",
    "...#ooo#........................",
    "...#ooo###......................",
    "...#ooo#oo###...................",
    "...#ooo#oo#oo###................",
    "...#ooo#oo#oo#oo#...............",
    "##.#ooo#oo#oo#oo#...............",
    "#o##ooooooooooooo#..............",
    "#oo#ooooooooooooo#..............",
    ".#o#ooooooooooooo#..............",
    ".#ooooooooooooooo#..............",
    "..#oooooooooooooo#..............",
    "..#ooooooooooooo#...............",
    "...#oooooooooooo#...............",
    "...#ooooooooooo#................",
    "....#oooooooooo#................",
    "....#oooooooooo#................",
    "....############................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
]


def check_art(art, alphabet, what):
    if len(art) != SIZE or any(len(row) != SIZE for row in art):
        sys.exit(f"make_icons: {what} must be {SIZE}x{SIZE}")
    for row in art:
        for ch in row:
            if ch not in alphabet:
                sys.exit(f"make_icons: {what} has unknown pixel {ch!r}")


def pack_bits(bits):
    """One row of 1-bit pixels, most significant bit first, padded to 32 bits."""
    out = bytearray((len(bits) + 31) // 32 * 4)
    for x, bit in enumerate(bits):
        if bit:
            out[x // 8] |= 0x80 >> (x % 8)
    return bytes(out)


def dib_header(bits_per_pixel, image_bytes, colours):
    # Height counts the colour (or XOR) image and the AND mask together.
    return struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, bits_per_pixel, 0, image_bytes, 0, 0, colours, 0)


def icon_image():
    letters = "".join(letter for letter, _ in ICON_PALETTE)
    check_art(ICON_ART, letters + ".", "icon")
    index = {letter: i for i, (letter, _) in enumerate(ICON_PALETTE)}
    colour_rows = []
    mask_rows = []
    for row in reversed(ICON_ART):  # DIBs are stored bottom-up
        pixels = [index.get(ch, 0) for ch in row]
        colour_rows.append(bytes((pixels[x] << 4) | pixels[x + 1] for x in range(0, SIZE, 2)))
        mask_rows.append(pack_bits([ch == "." for ch in row]))
    bits = b"".join(colour_rows) + b"".join(mask_rows)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for _, (r, g, b) in ICON_PALETTE)
    return dib_header(4, len(bits), 16) + palette + bits


def cursor_image():
    check_art(CURSOR_ART, "#o.", "cursor")
    xor_rows = []
    and_rows = []
    for row in reversed(CURSOR_ART):
        # transparent: AND 1, XOR 0; black: AND 0, XOR 0; white: AND 0, XOR 1
        xor_rows.append(pack_bits([ch == "o" for ch in row]))
        and_rows.append(pack_bits([ch == "." for ch in row]))
    bits = b"".join(xor_rows) + b"".join(and_rows)
    palette = struct.pack("<BBBBBBBB", 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0)
    return dib_header(1, len(bits), 2) + palette + bits


def icon_file(image):
    # ICONDIR (type 1) and one ICONDIRENTRY: 16 colours, 1 plane, 4 bits per pixel.
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 22) + image


def cursor_file(image, hotspot):
    # Cursor directory (type 2): the entry's planes/bit-count fields hold the hot spot.
    return (
        struct.pack("<HHH", 0, 2, 1)
        + struct.pack("<BBBBHHII", SIZE, SIZE, 2, 0, hotspot[0], hotspot[1], len(image), 22)
        + image
    )


def write_if_changed(path, data):
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except OSError:
        pass
    with open(path, "wb") as f:
        f.write(data)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_icons.py OUTPUT_DIR")
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    x, y = CURSOR_HOTSPOT
    if CURSOR_ART[y][x] != "#":
        sys.exit("make_icons: the cursor's hot spot must lie on the fingertip's outline")
    write_if_changed(os.path.join(out, "mnicon.ico"), icon_file(icon_image()))
    write_if_changed(os.path.join(out, "urlhand.cur"), cursor_file(cursor_image(), CURSOR_HOTSPOT))


if __name__ == "__main__":
    main()
