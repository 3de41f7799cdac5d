#!/usr/bin/env python3
"""Writes the branded self-extracting files of the UI tests with zavvo-mksfx.

usage: branding_fixtures.py MKSFX STUB OUTDIR

branded.exe and unbranded.exe differ only by the branding options; branded_big_icon.exe carries an
icon of about 340 KB and extracts at once; branded_admin.exe asks for administrator rights (Wine
runs it as it is) and extracts at once without a box; damaged_headers.exe is branded.exe with its
last section's raw size changed after the build. The 32 x 32 image's pixels go to branded_icon32.bin for
the test that reads the icon the main dialog shows. Destinations lie below C:\\zavvo-brand\\.
"""
import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
import ico_files  # noqa: E402

FILES = {"Leggimi.txt": b"Leggimi del marchio.\r\n", "cartella/dati.txt": b"dati " * 3000}


def build(mksfx, stub, source, target, destination, *options):
    subprocess.run([mksfx, "--stub", stub, "--title", "Marchio Prova", "--destination", destination, *options,
                    source, target], check=True, stdout=subprocess.DEVNULL)


def main():
    mksfx, stub, out = sys.argv[1:4]
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "sorgente")
        for name, data in FILES.items():
            path = os.path.join(source, *name.split("/"))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            open(path, "wb").write(data)
        icon, images = ico_files.make_icon(sizes=(16, 32, 48), png_sizes=(256,), seed=7)
        icon_path = os.path.join(work, "marchio.ico")
        open(icon_path, "wb").write(icon)
        # The 32 x 32 bitmap's BGRA pixels, bottom row first, as the icon file holds them.
        open(os.path.join(out, "branded_icon32.bin"), "wb").write(images[1][40:40 + 32 * 32 * 4])
        texts = ["--version-info", "CompanyName=Cartiera Ùmbra", "--version-info", "FileVersion=4.3.2.1"]
        branded = os.path.join(out, "branded.exe")
        build(mksfx, stub, source, branded, "C:\\zavvo-brand\\branded", "--icon", icon_path, *texts)
        build(mksfx, stub, source, os.path.join(out, "unbranded.exe"), "C:\\zavvo-brand\\branded")
        big, _ = ico_files.make_icon(sizes=(16, 32, 48, 128), png_sizes=(256,), seed=8)
        big_path = os.path.join(work, "grande.ico")
        open(big_path, "wb").write(big)
        build(mksfx, stub, source, os.path.join(out, "branded_big_icon.exe"), "C:\\zavvo-brand\\grande",
              "--icon", big_path, "--extract-at-once", *texts)
        build(mksfx, stub, source, os.path.join(out, "branded_admin.exe"), "C:\\zavvo-brand\\admin", "--admin",
              "--extract-at-once", "--no-success-message")
        data = bytearray(open(branded, "rb").read())
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        sections = struct.unpack_from("<H", data, pe + 6)[0]
        entry = pe + 24 + struct.unpack_from("<H", data, pe + 20)[0] + 40 * (sections - 1)
        raw_size = struct.unpack_from("<I", data, entry + 16)[0]
        struct.pack_into("<I", data, entry + 16, raw_size + 0x10000)
        open(os.path.join(out, "damaged_headers.exe"), "wb").write(bytes(data))


if __name__ == "__main__":
    main()
