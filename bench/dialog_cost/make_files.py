#!/usr/bin/env python3
"""The files of the dialog-cost benchmark: 5,000 small text files and one 80 MB text file.

Contents follow one deterministic rule that write_floor.cpp repeats byte for byte, so the floor
program writes exactly the files the self-extractor extracts.
usage: make_files.py FOLDER
"""
import os
import sys

SMALL_COUNT = 5000
BIG_SIZE = 80 * 1000 * 1000


def small_size(i):
    return 512 + (i * 37) % 3584


def text_of(size, seed):
    line_number = 0
    parts = []
    length = 0
    while length < size:
        line = "%08d Zavvo misura il costo dei dialoghi, file %d.\n" % (line_number, seed)
        parts.append(line)
        length += len(line)
        line_number += 1
    return "".join(parts)[:size].encode("ascii")


def main():
    folder = sys.argv[1]
    small = os.path.join(folder, "small")
    os.makedirs(small, exist_ok=True)
    for i in range(SMALL_COUNT):
        with open(os.path.join(small, "f%04d.txt" % i), "wb") as f:
            f.write(text_of(small_size(i), i))
    with open(os.path.join(folder, "big.txt"), "wb") as f:
        f.write(text_of(BIG_SIZE, SMALL_COUNT))


if __name__ == "__main__":
    main()
