"""Icon files (.ico) for the branding tests, made from bytes alone: 32-bit bitmaps with their AND
mask, and PNG images. A seeded generator makes the pixels, so every run writes the same files."""
import random
import struct
import zlib


def bitmap_image(size, rng):
    """A 32-bit bitmap icon image: BITMAPINFOHEADER (height doubled for the mask), pixels, AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytes(rng.getrandbits(8) for _ in range(size * size * 4))
    mask_row = ((size + 31) // 32) * 4
    return header + pixels + bytes(mask_row * size)


def png_image(size, rng):
    """An RGBA PNG of random pixels (it does not compress: a large image stays large)."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + bytes(rng.getrandbits(8) for _ in range(size * 4)) for _ in range(size))
    ihdr = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def icon_file(images):
    """images: [(size, bytes, bit_count)] -> the .ico file bytes. A size of 256 is written as 0."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data, bits in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, bits, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data, _ in images)


def make_icon(sizes=(16, 32, 48), png_sizes=(256,), seed=1):
    """An icon with a 32-bit bitmap of each size in sizes and a PNG of each size in png_sizes.
    Returns (file bytes, [image bytes in file order])."""
    rng = random.Random(seed)
    images = [(s, bitmap_image(s, rng), 32) for s in sizes] + [(s, png_image(s, rng), 32) for s in png_sizes]
    return icon_file(images), [data for _, data, _ in images]
