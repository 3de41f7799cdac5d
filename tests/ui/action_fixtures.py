#!/usr/bin/env python3
"""Writes the self-extracting files of the after-extraction UI tests that run_fixtures.py has not:
packed by zavvo-mksfx from folders holding the probe program (run_probe.exe, beside OUTDIR).

usage: action_fixtures.py MKSFX STUB OUTDIR

Every destination lies below C:\\zavvo-run\\, which the tests clear.
"""
import os
import subprocess
import sys
import tempfile

TITLE = "Prova Estrazione"
ROOT = "C:\\zavvo-run\\"


def make(mksfx, stub, work, out, name, files, *options):
    source = os.path.join(work, name + ".d")
    os.makedirs(source)
    for member, data in files.items():
        with open(os.path.join(source, member), "wb") as f:
            f.write(data)
    subprocess.run([mksfx, "--stub", stub, "--title", TITLE, "--destination", ROOT + name[:-4], *options, source,
                    os.path.join(out, name)], check=True, stdout=subprocess.DEVNULL)


def main():
    mksfx, stub, out = sys.argv[1:4]
    os.makedirs(out, exist_ok=True)
    probe = open(os.path.join(os.path.dirname(os.path.abspath(out)), "run_probe.exe"), "rb").read()
    with tempfile.TemporaryDirectory() as work:
        # Extraction at once, then the command; only the first "|" splits it.
        make(mksfx, stub, work, out, "action_at_once.exe", {"run_probe.exe": probe}, "--extract-at-once",
             "--run", "><run_probe.exe|primo|secondo")
        # Documents opened through their file type; ".infx" merely contains ".INF".
        make(mksfx, stub, work, out, "action_document.exe", {"nota.zvt": b"nota\r\n"}, "--run", "><nota.zvt",
             "--no-success-message")
        make(mksfx, stub, work, out, "action_infx.exe", {"dati.infx": b"dati\r\n"}, "--run", "><dati.infx",
             "--no-success-message")


if __name__ == "__main__":
    main()
