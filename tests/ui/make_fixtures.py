#!/usr/bin/env python3
"""Writes the self-extracting files of the UI tests: stub + configuration block + ZIP archive.

usage: make_fixtures.py STUB OUTDIR SCAN_START

SCAN_START is the build's scan start (resources/sfx_layout.h); the stub must be exactly that long.

The block is written here field by field (so damaged blocks are easy to make); normal archives come
from Python's zipfile, damaged central directories from a small record writer. Every fixture is
listed in FIXTURES with the behaviour it is for; the tests name them by file name.
"""
import binascii
import io
import os
import struct
import sys
import zipfile

# Option bits of the block.
ASK_BEFORE_RUN, SELECT_MEMBERS, SHOW_OVERWRITE = 0x01, 0x02, 0x04
OVERWRITE_ALL, OVERWRITE_SKIP, EXTRACT_AT_ONCE, NO_SUCCESS_MESSAGE = 0x08, 0x10, 0x40, 0x80
MESSAGE_IN_DIALOG, HIDE_ARCHIVER, SHOW_COMMENT = 0x01, 0x02, 0x04


def cp1252(text):
    return text.encode("cp1252")


def block(title="Prova Zavvo", destination="C:\\Zavvo\\Prova", command="", message="", style=None,
          options1=0, options2=0, version=2, length_delta=0):
    """The configuration block; length_delta moves the stored block length off the strings' end."""
    body = b""
    for text in (title, destination, command):
        raw = cp1252(text)
        body += bytes([len(raw)]) + raw
    raw = cp1252(message)
    if not raw:
        body += b"\x00"
    elif style is None:
        body += bytes([len(raw)]) + raw
    else:
        body += bytes([len(raw), style]) + raw
    length = 8 + len(body) + length_delta
    return b"MPV" + bytes([options1, options2, version]) + struct.pack("<H", length) + body


def zip_archive(members=("Leggimi.txt", "b.txt", "cartella/", "cartella/dati.bin", "A.txt"), comment=b""):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name in members:
            if name.endswith("/"):
                z.writestr(zipfile.ZipInfo(name), b"")
            else:
                z.writestr(name, ("contenuto di %s\n" % name).encode() * 3)
        z.comment = comment
    return out.getvalue()


def raw_zip(entries, disk=0, directory_disk=0):
    """A stored-only archive from (name bytes, flags, host byte) tuples, written record by record."""
    local, central = b"", b""
    for name, flags, host in entries:
        data = b"x"
        offset = len(local)
        local += struct.pack("<4sHHHIIIIHH", b"PK\x03\x04", 10, flags, 0, 0, binascii.crc32(data), 1, 1, len(name), 0)
        local += name + data
        central += struct.pack("<4sBBHHHIIIIHHHHHII", b"PK\x01\x02", 20, host, 10, flags, 0, 0,
                               binascii.crc32(data), 1, 1,
                               len(name), 0, 0, 0, 0, 0, offset)
        central += name
    end = struct.pack("<4sHHHHIIH", b"PK\x05\x06", disk, directory_disk, len(entries), len(entries),
                      len(central), len(local), 0)
    return local + central + end


FIXTURES = {}


def fixture(name, data):
    FIXTURES[name] = data


def main_dialog_combinations(stub):
    """check box on/off x overwrite group on/off x message in dialog, with the other options varied."""
    policies = [0, OVERWRITE_ALL, OVERWRITE_SKIP]
    n = 0
    for ask in (0, 1):
        for overwrite in (0, 1):
            for in_dialog in (0, 1):
                options1 = (ASK_BEFORE_RUN if ask else 0) | (SHOW_OVERWRITE if overwrite else 0)
                options1 |= SELECT_MEMBERS if ask else 0
                options1 |= policies[n % 3]
                command = ["><setup.exe", "Install.INF|.ntx86", "><\\doc\\Guida.inf", "leggimi.txt"][n % 4]
                message = "Benvenuto nel programma di prova." if in_dialog and overwrite else ""
                name = "combo_a%d_o%d_m%d.exe" % (ask, overwrite, in_dialog)
                fixture(name, stub + block(command=command, message=message, options1=options1,
                                           options2=MESSAGE_IN_DIALOG if in_dialog else 0) + zip_archive())
                n += 1


def main():
    stub_path, out, scan_start = sys.argv[1], sys.argv[2], int(sys.argv[3])
    stub = open(stub_path, "rb").read()
    if len(stub) != scan_start:
        sys.exit("make_fixtures: the stub is %d bytes, not the scan start %d" % (len(stub), scan_start))
    os.makedirs(out, exist_ok=True)

    # Start-up failures.
    fixture("too_short.exe", stub)  # nothing behind the stub
    fixture("no_block.exe", stub + zip_archive())  # an archive, but no "MPV"
    fixture("bad_version.exe", stub + block(version=3) + zip_archive())
    # The strings end one byte before the stored block length ("X" stands behind the message) or one
    # byte after it (the archive's "PK" lies outside the bytes the length covers).
    fixture("no_pk.exe", stub + block(title="Titolo Sbagliato", length_delta=1) + b"X" + zip_archive())
    fixture("no_pk_short.exe", stub + block(title="Corto", length_delta=-1) + zip_archive())

    # The main dialog.
    main_dialog_combinations(stub)
    fixture("plain.exe", stub + block() + zip_archive())
    fixture("style1.exe", stub + block(message="Continuare?", style=1) + zip_archive())
    fixture("style2.exe", stub + block(message="Installare la prova?", style=2) + zip_archive())
    fixture("comment.exe", stub + block(message="Messaggio dopo il commento", options2=SHOW_COMMENT) +
            zip_archive(comment=cp1252("Commento dell'archivio: versione \xe0 posto")))
    fixture("comment_off.exe", stub + block() + zip_archive(comment=b"Commento nascosto"))
    fixture("archiver.exe", stub + block() + zip_archive())
    fixture("archiver_hidden.exe", stub + block(options2=HIDE_ARCHIVER) + zip_archive())

    # Member listing: the names as the engine sees them (UTF-8 flag, OEM code page), duplicates,
    # a name longer than the 515-character list buffer; and the listing failures.
    long_name = b"lungo/" + b"n" * 600 + b".txt"
    names = raw_zip([(b"caff\xc3\xa8.txt", 0x0800, 3), (b"citt\x85.txt", 0, 0), (b"doppio.txt", 0, 3),
                     (b"doppio.txt", 0, 3), (long_name, 0, 3)])
    fixture("names.exe", stub + block() + names)
    fixture("zero_name.exe", stub + block(title="Nome Vuoto") + raw_zip([(b"a.txt", 0, 3), (b"", 0, 3)]))
    fixture("span_disks.exe", stub + block(title="Dischi") + raw_zip([(b"a.txt", 0, 3)], disk=1, directory_disk=0))

    for name, data in FIXTURES.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
