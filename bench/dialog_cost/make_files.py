#!/usr/bin/env python3
"""The payloads of the dialog-cost benchmark, as a publisher ships them (fixed seed).

FOLDER/small  a nested tree: 250 folders (8 at the top, 5 below each, 5 below those), 5,000 files,
              at most 50 in a folder: source text (.c .h .txt .xml), small binaries (.dat .bin)
              and already-compressed bytes (.png, .jpg: the format's signature and chunks around
              incompressible bytes).
FOLDER/big    one 80 MB file of 1 MB stretches of text, structured binary and incompressible bytes.
FOLDER/both   both of the above, hard links to the same files.
FOLDER/silent the first 1,000 files of the small tree (hard links) in the folders that hold them: an
              unattended run (/S), where the start-up weighs most.
FOLDER/text   one 80 MB file of this machine's documentation (/usr/share/doc, the licences, the manual
              pages expanded), FOLDER/binary one 80 MB file of its shared libraries and programs, as
              the codec benchmark's corpora are made (not from the seed: the machine's own files).
FOLDER/NAME.pack  for each payload, what write_floor.exe writes: the folders and the files with
              their bytes, in one file the floor reads at once (format in write_floor.cpp).
usage: make_files.py FOLDER
"""
import os
import random
import struct
import sys
import zlib

SMALL_COUNT = 5000
SILENT_COUNT = 1000
FOLDER_LIMIT = 50
BIG_SIZE = 80 * 1000 * 1000
SEED = 20261218

WORDS = ("int char unsigned const static return if else for while struct void size_t buffer count "
         "index length offset result value name path file folder member archive header record "
         "table window entry block stream output input error status flags mode next first last "
         "begin end read write open close copy move find list item").split()
TOP = ["bin", "data", "docs", "lib", "locale", "plugins", "res", "src"]
MIDDLE = ["core", "extra", "gui", "net", "util"]
BOTTOM = ["a", "b", "common", "legacy", "v2"]


def source_line(rng):
    indent = "    " * rng.randrange(4)
    words = " ".join(rng.choice(WORDS) for _ in range(rng.randrange(2, 10)))
    end = rng.choice([";", ";", " {", "", " }", ");", " = 0;"])
    return "%s%s%s\n" % (indent, words, end)


def source_text(rng, size, kind):
    head = {"xml": '<?xml version="1.0" encoding="utf-8"?>\n<config>\n', "txt": "Leggimi\n\n"}.get(kind, "")
    parts = [head]
    length = len(head)
    while length < size:
        line = source_line(rng)
        if kind == "xml":
            line = '  <item name="%s" value="%d"/>\n' % (rng.choice(WORDS), rng.randrange(100000))
        parts.append(line)
        length += len(line)
    return "".join(parts).encode("ascii")[:size]


def structured_binary(rng, size):
    # Records of a small header, counters that grow and a few random fields: compressible, not text.
    out = bytearray(b"ZVBN" + struct.pack("<I", size))
    n = 0
    while len(out) < size:
        out += struct.pack("<IHHf", n, rng.randrange(64), rng.randrange(65536), n * 0.5)
        out += bytes(rng.randrange(4) for _ in range(4))
        n += 1
    return bytes(out[:size])


def png_bytes(rng, size):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    head = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 64, 64, 8, 6, 0, 0, 0))
    tail = chunk(b"IEND", b"")
    body = max(size - len(head) - len(tail) - 12, 0)
    return head + chunk(b"IDAT", rng.randbytes(body)) + tail


def jpeg_bytes(rng, size):
    head = b"\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00"
    return head + rng.randbytes(max(size - len(head) - 2, 0)) + b"\xff\xd9"


def log_uniform(rng, low, high):
    return int(low * (high / low) ** rng.random())


# (extension, share of the files, smallest and largest size)
KINDS = [("c", 20, 200, 24000), ("h", 10, 150, 8000), ("txt", 8, 100, 12000), ("xml", 7, 200, 16000),
         ("dat", 15, 200, 32000), ("bin", 10, 100, 8000), ("png", 18, 500, 40000), ("jpg", 12, 1000, 60000)]


def small_content(rng, extension, size):
    if extension in ("c", "h", "txt", "xml"):
        return source_text(rng, size, extension)
    if extension in ("dat", "bin"):
        return structured_binary(rng, size)
    return png_bytes(rng, size) if extension == "png" else jpeg_bytes(rng, size)


def small_tree(rng):
    """The folders (parents first) and the files: a list of folder paths and of (path, bytes)."""
    folders = []
    for t in TOP:
        folders.append(t)
        for m in MIDDLE:
            folders.append(t + "/" + m)
            for b in BOTTOM:
                folders.append(t + "/" + m + "/" + b)
    filled = {f: 0 for f in folders}
    weights = [k[1] for k in KINDS]
    files = []
    for i in range(SMALL_COUNT):
        folder = rng.choice([f for f in folders if filled[f] < FOLDER_LIMIT])
        filled[folder] += 1
        extension, _, low, high = rng.choices(KINDS, weights)[0]
        name = "%s/%s_%04d.%s" % (folder, rng.choice(WORDS), i, extension)
        files.append((name, small_content(rng, extension, log_uniform(rng, low, high))))
    return folders, files


def big_content(rng):
    stretch = 1000 * 1000
    lines = [source_line(rng) for _ in range(20000)]
    out = bytearray()
    while len(out) < BIG_SIZE:
        kind = rng.randrange(10)
        if kind < 5:
            text = "".join(rng.choice(lines) for _ in range(stretch // 30)).encode("ascii")
            out += text[:stretch]
        elif kind < 8:
            out += structured_binary(rng, stretch)
        else:
            out += rng.randbytes(stretch)
    return bytes(out[:BIG_SIZE])


def machine_corpus(kind, size):
    """The first size bytes of the machine's text or binary files, in sorted path order."""
    import gzip
    out = bytearray()
    if kind == "text":
        roots, pick = ("/usr/share/doc", "/usr/share/common-licenses", "/usr/share/man"), lambda p, st: True
    else:
        roots = ("/usr/lib", "/usr/bin")
        pick = lambda p, st: st.st_size > 16384 and (".so" in os.path.basename(p) or st.st_mode & 0o100)
    paths = []
    for root in roots:
        for folder, _, names in os.walk(root):
            paths += [os.path.join(folder, n) for n in names]
    for path in sorted(paths):
        if len(out) >= size:
            break
        try:
            st = os.lstat(path)
            if not os.path.isfile(path) or os.path.islink(path) or not pick(path, st):
                continue
            if kind == "text" and path.endswith(".gz"):
                out += gzip.open(path).read()
            elif kind == "text" and st.st_size < 2 * 1000 * 1000:
                out += open(path, "rb").read()
            elif kind == "binary":
                out += open(path, "rb").read()
        except (OSError, EOFError, zlib.error):
            continue
    return bytes(out[:size])


def write_pack(path, folders, files):
    """Folders, then files: u8 kind (0 folder, 1 file), u16 name length, name ("\\" separators),
    for a file u32 size and its bytes. The file starts with "ZVPK" and the u32 count of entries."""
    with open(path, "wb") as f:
        f.write(b"ZVPK" + struct.pack("<I", len(folders) + len(files)))
        for folder in folders:
            name = folder.replace("/", "\\").encode("ascii")
            f.write(struct.pack("<BH", 0, len(name)) + name)
        for name, data in files:
            name = name.replace("/", "\\").encode("ascii")
            f.write(struct.pack("<BH", 1, len(name)) + name + struct.pack("<I", len(data)) + data)


def write_tree(root, folders, files):
    os.makedirs(root, exist_ok=True)
    for folder in folders:
        os.makedirs(os.path.join(root, folder), exist_ok=True)
    for name, data in files:
        with open(os.path.join(root, name), "wb") as f:
            f.write(data)


def main():
    top = sys.argv[1]
    rng = random.Random(SEED)
    folders, files = small_tree(rng)
    big = [("big.bin", big_content(rng))]
    write_tree(os.path.join(top, "small"), folders, files)
    write_tree(os.path.join(top, "big"), [], big)
    both = os.path.join(top, "both")
    for folder in folders:
        os.makedirs(os.path.join(both, folder), exist_ok=True)
    for name, _ in files:
        os.link(os.path.join(top, "small", name), os.path.join(both, name))
    os.link(os.path.join(top, "big", "big.bin"), os.path.join(both, "big.bin"))
    silent = os.path.join(top, "silent")
    silent_files = files[:SILENT_COUNT]
    used = {name.rsplit("/", 1)[0] for name, _ in silent_files}
    silent_folders = [f for f in folders if any(u == f or u.startswith(f + "/") for u in used)]
    for folder in silent_folders:
        os.makedirs(os.path.join(silent, folder), exist_ok=True)
    for name, _ in silent_files:
        os.link(os.path.join(top, "small", name), os.path.join(silent, name))
    write_pack(os.path.join(top, "small.pack"), folders, files)
    write_pack(os.path.join(top, "big.pack"), [], big)
    write_pack(os.path.join(top, "both.pack"), folders, files + big)
    write_pack(os.path.join(top, "silent.pack"), silent_folders, silent_files)
    for kind in ("text", "binary"):
        one = [(kind + ".bin", machine_corpus(kind, BIG_SIZE))]
        write_tree(os.path.join(top, kind), [], one)
        write_pack(os.path.join(top, kind + ".pack"), [], one)


if __name__ == "__main__":
    main()
