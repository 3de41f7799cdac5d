#!/usr/bin/env python3
"""Self-extracting files for the unattended runs (unattended_uitest.cpp), packed by zavvo-mksfx with
the probe program inside: one whose after-extraction program runs a while and exits with 7, one whose
command names a program that is not there, one whose password holds a letter outside ASCII (the
password files of /PWFILE= in UTF-8 and in code page 1252). Usage: unattended_fixtures.py MKSFX STUB OUTDIR"""
import os
import sys
import tempfile

from run_fixtures import ROOT, Builder


def main():
    mksfx, stub, out = sys.argv[1:4]
    os.makedirs(out, exist_ok=True)
    probe = open(os.path.join(os.path.dirname(os.path.abspath(out)), "run_probe.exe"), "rb").read()
    with tempfile.TemporaryDirectory() as work:
        b = Builder(mksfx, stub, out, work)
        files = {"run_probe.exe": probe, "dati.txt": "dati\r\n"}
        b.make("unattended_exit7.exe", files, "--run", "><run_probe.exe|wait=2500 exit=7",
               destination=ROOT + "attesa")
        b.make("unattended_missing.exe", files, "--run", "><manca.exe", destination=ROOT + "mancante")
        password_file = os.path.join(work, "password.txt")
        with open(password_file, "w", encoding="utf-8") as f:
            f.write("citt\u00e0\n")
        b.make("unattended_password.exe", {"cifrato.txt": "aperto\r\n"}, "--password-file", password_file,
               destination=ROOT + "cifrato")


if __name__ == "__main__":
    main()
