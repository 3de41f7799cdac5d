#!/usr/bin/env python3
"""Writes the self-extracting files of the destination UI tests: one small folder packed by
zavvo-mksfx under configured destinations that name their folder indirectly (registry values,
environment variables, the program-files and system folders).

usage: destination_fixtures.py MKSFX STUB OUTDIR

The registry keys and variables they name are set by destination_uitest.cpp itself; every folder
they name ends in "ZavvoDestinationTest" or lies below C:\\zavvo-dest\\, which the tests clear.
"""
import os
import subprocess
import sys
import tempfile
import zipfile

TITLE = "Prova Destinazione"
FIXTURES = {
    "dest_hkcu.exe": "HKCU\\Software\\ZavvoDestinationTest\\Dir|Listino",
    "dest_hkcu_value.exe": "HKCU\\Software\\ZavvoDestinationTest\\Dir",
    "dest_hklm.exe": "HKLM\\SOFTWARE\\ZavvoDestinationTest\\Dir|Listino",
    "dest_variable.exe": "%ZavvoDestinazione%\\Listino",
    "dest_appdata.exe": "%APPDATA%\\ZavvoDestinationTest",
    "dest_prog.exe": "%PROG%\\ZavvoDestinationTest",
    "dest_program_w6432.exe": "%ProgramW6432%\\ZavvoDestinationTest",
    "dest_winsys.exe": "%WINSYS%\\ZavvoDestinationTest",
    "dest_plain.exe": "C:\\zavvo-dest\\semplice",
}


def main():
    mksfx, stub, out = sys.argv[1:4]
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "src")
        os.makedirs(source)
        with open(os.path.join(source, "leggimi.txt"), "wb") as f:
            f.write(b"destinazione\r\n")
        for name, destination in FIXTURES.items():
            # The builder warns about %ZavvoDestinazione%, a variable no Windows system defines.
            subprocess.run([mksfx, "--stub", stub, "--title", TITLE, "--destination", destination, "--no-success-message",
                            source, os.path.join(out, name)], check=True, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        # Two members that Windows takes for one file, as a case-sensitive system zips them (the
        # builder warns and writes the file).
        folded = os.path.join(work, "folded.zip")
        with zipfile.ZipFile(folded, "w") as z:
            z.writestr("Dati/Nota.txt", "primo\r\n")
            z.writestr("DATI/NOTA.TXT", "secondo\r\n")
        subprocess.run([mksfx, "--stub", stub, "--title", TITLE, "--destination", "C:\\zavvo-dest\\piegati",
                        "--no-success-message", folded, os.path.join(out, "fold_names.exe")], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


if __name__ == "__main__":
    main()
