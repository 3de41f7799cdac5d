#!/usr/bin/env python3
"""Writes the self-extracting files of the extraction-run UI tests with zavvo-mksfx.

usage: run_fixtures.py MKSFX STUB OUTDIR

Folder sources are made in a temporary folder and packed by the builder (Deflate, times,
encryption); a few files are then damaged on purpose, record field by record field. The probe
program (run_probe.exe, beside OUTDIR) goes into the archives whose after-extraction command
starts it. Every destination lies below C:\\zavvo-run\\, which the tests clear.
"""
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile

TITLE = "Prova Estrazione"
# What the password tests type wrong (prompts_uitest.cpp); "" is the empty answer.
WRONG_PASSWORDS = ["", "sbagliata", "ancora no", "nemmeno"]
LONG_PASSWORD = ("segreto-" * 10)[:80]
LONG_NAME = "n" * 230 + ".txt"
ROOT = "C:\\zavvo-run\\"
# run_shuffled.exe: 150 members in an order of their own, three batches of the extraction loop;
# run_extraction_uitest.cpp deselects some and expects them in the list after the run with the
# damaged ones. run_shuffled_all.exe: the same members, all extracted (list 301 hidden for the run).
SHUFFLED = (["cartella%d/file%03d.txt" % (i % 4, i) for i in range(120)] + ["Radice%02d.txt" % i for i in range(26)]
            + ["nota.txt", "nota.txt.bak", "NOTA.txt.old", "z.txt"])
SHUFFLED_DAMAGED = ["cartella0/file000.txt", "cartella1/file013.txt", "cartella3/file099.txt", "Radice05.txt",
                    "nota.txt", "z.txt"]


def write_tree(folder, files):
    for name, data in files.items():
        path = os.path.join(folder, *name.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode("cp1252"))


class Builder:
    def __init__(self, mksfx, stub, out, work):
        self.mksfx, self.stub, self.out, self.work = mksfx, stub, out, work

    def make(self, name, files, *options, destination=None, source=None):
        """Packs the folder of files, or the .zip source as it is."""
        if source is None:
            source = os.path.join(self.work, name + ".d")
            write_tree(source, files)
        target = os.path.join(self.out, name)
        dest = destination if destination is not None else ROOT + name[:-4]
        subprocess.run([self.mksfx, "--stub", self.stub, "--title", TITLE, "--destination", dest, *options,
                        source, target], check=True, stdout=subprocess.DEVNULL)
        return target


def members_of(data):
    """(local header offset, central header offset, name) of every member, from the central directory."""
    end = data.rindex(b"PK\x05\x06")
    count = struct.unpack_from("<H", data, end + 10)[0]
    size, offset = struct.unpack_from("<II", data, end + 12)
    central = end - size
    lead = central - offset
    result = []
    for _ in range(count):
        name_length, extra_length, comment_length = struct.unpack_from("<HHH", data, central + 28)
        local = struct.unpack_from("<I", data, central + 42)[0] + lead
        result.append((local, central, data[central + 46:central + 46 + name_length].decode("cp437")))
        central += 46 + name_length + extra_length + comment_length
    return result


def patch(path, member, how):
    """Damages one member: "data" flips a byte of its data, "local-method" / "central-method" set
    the compression method of that header to 12."""
    data = bytearray(open(path, "rb").read())
    for local, central, name in members_of(bytes(data)):
        if name != member:
            continue
        if how == "data":
            name_length, extra_length = struct.unpack_from("<HH", data, local + 26)
            data[local + 30 + name_length + extra_length + 2] ^= 0x55
        elif how == "local-method":
            struct.pack_into("<H", data, local + 8, 12)
        elif how == "central-method":
            struct.pack_into("<H", data, central + 10, 12)
    open(path, "wb").write(bytes(data))


# Traditional PKWARE encryption (APPNOTE 6.1): the three keys and the 12-byte header of each
# encrypted member. The writers pick the header at random, so about one wrong password in 256
# passes its check byte; the tests type fixed wrong passwords, and an archive that would let one
# of them through is written again.
CRC_TABLE = []
for n in range(256):
    c = n
    for _ in range(8):
        c = (c >> 1) ^ 0xEDB88320 if c & 1 else c >> 1
    CRC_TABLE.append(c)


def crc_step(crc, byte):
    return CRC_TABLE[(crc ^ byte) & 0xFF] ^ (crc >> 8)


class Keys:
    def __init__(self, password):
        self.k = [0x12345678, 0x23456789, 0x34567890]
        for byte in password:
            self.step(byte)

    def step(self, byte):
        k0 = crc_step(self.k[0], byte)
        k1 = ((self.k[1] + (k0 & 0xFF)) * 134775813 + 1) & 0xFFFFFFFF
        self.k = [k0, k1, crc_step(self.k[2], k1 >> 24)]

    def decrypt(self, byte):
        t = (self.k[2] & 0xFFFF) | 2
        plain = byte ^ (((t * (t ^ 1)) >> 8) & 0xFF)
        self.step(plain)
        return plain


def header_accepts(data, local, password):
    """Whether password passes the check byte of the member at local: the high byte of its CRC-32,
    or of its time when the sizes follow the data; either counts, to stay on the safe side."""
    flags, time = struct.unpack_from("<H", data, local + 6)[0], struct.unpack_from("<H", data, local + 10)[0]
    crc = struct.unpack_from("<I", data, local + 14)[0]
    name_length, extra_length = struct.unpack_from("<HH", data, local + 26)
    header = data[local + 30 + name_length + extra_length:][:12]
    keys = Keys(password.encode("cp1252"))
    check = [keys.decrypt(b) for b in header][11]
    return check in (crc >> 24, time >> 8) if flags & 8 else check == crc >> 24


def passwords_sort_out(path, right, wrong):
    """Every encrypted member takes one of the right passwords and none of the wrong ones."""
    data = open(path, "rb").read()
    for local, _, name in members_of(data):
        if not struct.unpack_from("<H", data, local + 6)[0] & 1:
            continue
        if any(header_accepts(data, local, w) for w in wrong):
            return False
        if not any(header_accepts(data, local, r) for r in right):
            raise SystemExit("%s: no password given opens %s" % (path, name))
    return True


def make_encrypted(make, right, wrong=WRONG_PASSWORDS):
    """Runs make() until the archive it writes keeps the wrong passwords out."""
    for _ in range(50):
        path = make()
        if passwords_sort_out(path, right, wrong):
            return path
    raise SystemExit("%s: a wrong password keeps passing" % path)


def zip_with_passwords(work, name, members):
    """A .zip written by zip(1), one member at a time, each with its own password (None: plain)."""
    folder = os.path.join(work, name + ".z")
    write_tree(folder, {member: data for member, data, _ in members})
    archive = os.path.join(work, name + ".zip")
    if os.path.exists(archive):
        os.remove(archive)
    for member, _, password in members:
        subprocess.run(["zip", "-q", "-X"] + (["-P", password] if password else []) + [archive, member],
                       cwd=folder, check=True)
    return archive


def zip_in_order(work, name, members):
    """A .zip written by Python's zipfile (Deflate) with the members in the order given."""
    archive = os.path.join(work, name + ".zip")
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
        for member, data in members:
            z.writestr(member, data)
    return archive


INF = """[Version]
Signature="$Chicago$"

[DefaultInstall]
AddReg=Zavvo.AddReg

[DefaultInstall.ntx86]
AddReg=Zavvo.AddReg.Nt

[Zavvo.AddReg]
HKCU,Software\\ZavvoRunTest,Installed,,"semplice"

[Zavvo.AddReg.Nt]
HKCU,Software\\ZavvoRunTest,Installed,,"ntx86"
"""


def main():
    mksfx, stub, out = sys.argv[1:4]
    os.makedirs(out, exist_ok=True)
    probe = open(os.path.join(os.path.dirname(os.path.abspath(out)), "run_probe.exe"), "rb").read()
    three = {"a.txt": "primo file\r\n", "b.txt": "secondo file\r\n" * 2000, "c.txt": "terzo file\r\n"}
    with tempfile.TemporaryDirectory() as work:
        b = Builder(mksfx, stub, out, work)
        plain = {"Leggimi.txt": "Leggimi: prova di estrazione.\r\n", "cartella/dati.txt": "dati " * 3000}
        b.make("run_plain.exe", plain)
        b.make("run_quiet.exe", plain, "--no-success-message")
        b.make("run_at_once.exe", plain, "--extract-at-once")
        b.make("run_at_once_fail.exe", plain, "--extract-at-once", destination="Q:\\nessuno\\dove")
        b.make("run_bad_destination.exe", plain, destination="Q:\\nessuno\\dove")
        b.make("run_long_destination.exe", plain, destination="C:\\" + "d" * 252)
        b.make("run_select.exe", three, "--select-members")
        # keyboard_uitest.cpp: a selective extraction from the keyboard, the policy chosen too.
        b.make("run_select_keys.exe", three, "--select-members", "--show-overwrite-choice")
        b.make("run_cancel.exe", {"a.txt": "primo\r\n", "b.bin": bytes(64 * 1024 * 1024), "c.txt": "terzo\r\n"})
        b.make("run_overwrite.exe", {"f%d.txt" % i: "nuovo %d\r\n" % i for i in range(1, 7)})
        b.make("run_overwrite_all.exe", {"f1.txt": "nuovo 1\r\n", "f2.txt": "nuovo 2\r\n"}, "--overwrite", "all")
        b.make("run_overwrite_skip.exe", {"f1.txt": "nuovo 1\r\n", "f2.txt": "nuovo 2\r\n"}, "--overwrite", "skip")
        # 100 MiB: the progress range in KiB would not fit in 16 bits. Existing copies of meta.txt and
        # z.txt stop the run for a prompt half-way (50 MiB written) and at the end.
        half = bytes(50 * 1024 * 1024)
        b.make("run_big.exe", {"a.txt": "primo\r\n", "grande.bin": half, "meta.txt": "meta\r\n",
                               "seconda.bin": half, "z.txt": "ultimo\r\n"})
        damaged = b.make("run_damaged.exe", three)
        patch(damaged, "b.txt", "data")
        method = b.make("run_method.exe", three)
        patch(method, "b.txt", "local-method")
        shuffled = list(SHUFFLED)
        random.Random(150).shuffle(shuffled)
        shuffled_zip = zip_in_order(work, "shuffled", [(n, "contenuto di %s\r\n" % n * 20) for n in shuffled])
        shuffled_exe = b.make("run_shuffled.exe", {}, "--select-members", source=shuffled_zip)
        shuffled_all_exe = b.make("run_shuffled_all.exe", {}, source=shuffled_zip)
        for name in SHUFFLED_DAMAGED:
            patch(shuffled_exe, name, "data")
            patch(shuffled_all_exe, name, "data")
        unsupported = b.make("run_unsupported.exe", three)
        for name in three:
            patch(unsupported, name, "central-method")
        password_file = os.path.join(work, "password.txt")
        with open(password_file, "w") as f:
            f.write("segreto\n")
        make_encrypted(lambda: b.make("run_password.exe", {"a.txt": "cifrato uno\r\n",
                                                           "cartella/b.txt": "cifrato due\r\n"},
                                      "--password-file", password_file), ["segreto"])
        # No folder entry; run_password.exe has one, which opens nothing a password guards: wrong
        # passwords for every file end both runs with "Password Errata".
        make_encrypted(lambda: b.make("run_password_flat.exe", {"a.txt": "cifrato uno\r\n",
                                                                "b.txt": "cifrato due\r\n"},
                                      "--password-file", password_file), ["segreto"])
        long_file = os.path.join(work, "long.txt")
        with open(long_file, "w") as f:
            f.write(LONG_PASSWORD + "\n")
        make_encrypted(lambda: b.make("run_password_long.exe", {"lungo.txt": "chiave lunga\r\n"},
                                      "--password-file", long_file), [LONG_PASSWORD])
        # The prompt's caption holds 255 characters: this name makes it 259.
        make_encrypted(lambda: b.make("run_password_long_name.exe", {LONG_NAME: "nome lungo\r\n"},
                                      "--password-file", password_file), ["segreto"])
        # Central order: two members that share a password around one with its own, then a plain one.
        mixed = [("uno.txt", "primo cifrato\r\n", "segreto"), ("due.txt", "altra chiave\r\n", "altra"),
                 ("tre.txt", "terzo cifrato\r\n", "segreto"), ("chiaro.txt", "in chiaro\r\n", None)]
        make_encrypted(lambda: b.make("run_password_mixed.exe", {},
                                      source=zip_with_passwords(work, "mixed", mixed)), ["segreto", "altra"])
        # Unattended use (silent_uitest.cpp): a tree with folders, a binary member, an empty file and
        # an empty folder, under the default policy "ask".
        b.make("silent_tree.exe", {"Leggimi.txt": "Installazione silenziosa.\r\n",
                                   "bin/dati.bin": bytes(range(256)) * 600,
                                   "bin/vuoto.dat": b"",
                                   "doc/guide/capitolo uno.txt": "testo " * 5000,
                                   "doc/guide/vuota/.keep": b"x"})
        # 8 MiB written before the only encrypted member: its prompt must show the bar at the end.
        late = [("grande.bin", bytes(8 * 1024 * 1024), None), ("segreto.txt", "cifrato\r\n", "segreto")]
        make_encrypted(lambda: b.make("run_password_late.exe", {},
                                      source=zip_with_passwords(work, "late", late)), ["segreto"])
        with_probe = {"run_probe.exe": probe, "data.txt": "dati\r\n"}
        b.make("run_probe.exe", with_probe, "--run", '><run_probe.exe|uno "due parole" ><data.txt /d "><."',
               "--ask-before-run", destination=ROOT + "probe cartella")
        b.make("run_probe_direct.exe", with_probe, "--run", "><\\run_probe.exe|solo",
               "--no-success-message")
        b.make("run_inf.exe", {"setup.inf": INF}, "--run", "><setup.inf", "--no-success-message")
        b.make("run_inf_nt.exe", {"SETUP.INF": INF}, "--run", "><SETUP.INF|.NTX86", "--no-success-message")


if __name__ == "__main__":
    main()
