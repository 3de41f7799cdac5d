#!/usr/bin/env python3
"""The Windows tools (zavvo-mksfx.exe, zavvo-unsfx.exe) under Wine's 64-bit prefix, beside the Linux
tools: the same bytes for the same tree and options, the same messages and exit codes, the Windows
file-system rules, and files that the stub extracts under Wine.

    windows_tools_test.py NATIVE_BUILD WIN64_BUILD STUB WINE64_RUN [unittest arguments]

Each test works in a folder of its own below WIN64_BUILD/windows-tools-tests.
"""
import glob
import os
import pty
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

NATIVE = WIN64 = STUB = WINE = ""
EPOCH = "1700000000"
SOURCE_TIME = 1600000000  # an even second: DOS times keep it exactly


def windows_tool(name):
    return [WINE, os.path.join(WIN64, name + ".exe")]


def linux_tool(name):
    return [os.path.join(NATIVE, name)]


def run(command, cwd, stdin=None, env=None):
    environment = dict(os.environ, SOURCE_DATE_EPOCH=EPOCH, **(env or {}))
    p = subprocess.run(command, cwd=cwd, input=stdin, capture_output=True, env=environment, timeout=300)
    # Wine's own notes on standard error (a volume without a label ...) are no words of the tools.
    err = b"".join(line for line in p.stderr.splitlines(keepends=True) if not line.startswith(b"wine:"))
    return p.returncode, p.stdout, err


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())
    os.utime(path, (SOURCE_TIME, SOURCE_TIME))


def sample_tree(root):
    """A tree whose files carry the same facts on both systems: no execute bits, no hidden files."""
    write(os.path.join(root, "leggimi.txt"), "Benvenuti\n")
    write(os.path.join(root, ".impostazioni"), "chiave=valore\n")
    write(os.path.join(root, "città/perché.txt"), "caffè\n" * 50)
    write(os.path.join(root, "dati/numeri.csv"), "".join("%d;%d\n" % (i, i * i) for i in range(60000)))
    write(os.path.join(root, "dati/vuoto.bin"), b"")
    # Larger than a compression piece (4 MiB): the pieces are joined into one stream.
    write(os.path.join(root, "dati/grande.bin"), bytes((i * 7919 >> 3) & 0xFF for i in range(5 << 20)))
    write(os.path.join(root, "sola-lettura.txt"), "non toccare\n")
    os.chmod(os.path.join(root, "sola-lettura.txt"), 0o444)
    # A time between two seconds: both systems round it down to the same second.
    os.utime(os.path.join(root, "leggimi.txt"), ns=(SOURCE_TIME * 10**9 + 1700000000,) * 2)
    os.makedirs(os.path.join(root, "vuota"))
    for folder in ("città", "dati", "vuota", ""):
        os.utime(os.path.join(root, folder), (SOURCE_TIME, SOURCE_TIME))


def tree_of(root):
    """Every file and folder below root: relative name -> bytes (None for a folder)."""
    found = {}
    for folder, folders, files in os.walk(root):
        for name in folders:
            found[os.path.relpath(os.path.join(folder, name), root)] = None
        for name in files:
            with open(os.path.join(folder, name), "rb") as f:
                found[os.path.relpath(os.path.join(folder, name), root)] = f.read()
    return found


class Work(unittest.TestCase):
    def setUp(self):
        base = os.path.join(WIN64, "windows-tools-tests")
        os.makedirs(base, exist_ok=True)
        self.work = tempfile.mkdtemp(prefix=type(self).__name__ + ".", dir=base)

    def tearDown(self):
        for folder, folders, files in os.walk(self.work):
            for name in folders + files:
                try:
                    os.chmod(os.path.join(folder, name), 0o755)
                except OSError:
                    pass
        shutil.rmtree(self.work, ignore_errors=True)

    def both(self, tool, arguments, stdin=None):
        """Runs the Linux and the Windows tool alike; answers both (rc, out, err)."""
        return (run(linux_tool(tool) + arguments, self.work, stdin),
                run(windows_tool(tool) + arguments, self.work, stdin))

    def build_both(self, source, options, name="out"):
        linux = name + "-linux.exe"
        windows = name + "-windows.exe"
        a = run(linux_tool("zavvo-mksfx") + ["--stub", STUB] + options + [source, linux], self.work)
        b = run(windows_tool("zavvo-mksfx") + ["--stub", STUB] + options + [source, windows], self.work)
        return a, b, os.path.join(self.work, linux), os.path.join(self.work, windows)

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()


class SameBytes(Work):
    def test_every_level_and_branding_give_the_same_file(self):
        sample_tree(os.path.join(self.work, "albero"))
        write(os.path.join(self.work, "progetto.toml"),
              'source = "albero"\noutput = "dal-progetto.exe"\nlevel = 6\ntitle = "Listino 2025"\n')
        cases = [
            ("store", ["--level", "0"]),
            ("fastest", ["--level", "1", "-j", "3"]),
            ("level6", ["--level", "6"]),
            ("default", []),
            ("smallest", ["--level", "12", "-j", "1"]),
            ("texts", ["--title", "Listino 2025", "--destination", "%PROG%\\Listino", "--comment", "Prezzi",
                       "--show-comment", "--overwrite", "all", "--run", "><\\leggimi.txt"]),
            ("branded", ["--version-info", "ProductName=Listino Vellicor", "--version-info",
                         "FileVersion=2.1.0.7", "--version-info", "CompanyName=Vellicor", "--admin"]),
            ("excluded", ["--exclude", "dati/*.bin", "--exclude-vcs"]),
        ]
        for label, options in cases:
            with self.subTest(label):
                a, b, linux, windows = self.build_both("albero", options, label)
                self.assertEqual(a[0], 0, a[2])
                self.assertEqual(b[0], 0, b[2])
                self.assertEqual(self.read(linux), self.read(windows), label)
                self.assertEqual(a[2].replace(b"-linux.exe", b""), b[2].replace(b"-windows.exe", b""))
        for tool in (linux_tool, windows_tool):
            rc, out, err = run(tool("zavvo-mksfx") + ["--stub", STUB, "--project", "progetto.toml"], self.work)
            self.assertEqual(rc, 0, err)
            os.rename(os.path.join(self.work, "dal-progetto.exe"),
                      os.path.join(self.work, "dal-progetto-%s.exe" % tool.__name__))
        self.assertEqual(self.read(os.path.join(self.work, "dal-progetto-linux_tool.exe")),
                         self.read(os.path.join(self.work, "dal-progetto-windows_tool.exe")))

    def test_an_encrypted_file_extracts_with_its_password_from_both(self):
        sample_tree(os.path.join(self.work, "albero"))
        write(os.path.join(self.work, "parola"), "segreta è\n")
        write(os.path.join(self.work, "sbagliata"), "altra\n")
        a, b, linux, windows = self.build_both("albero", ["--password-file", "parola", "--level", "1"])
        self.assertEqual((a[0], b[0]), (0, 0), a[2] + b[2])
        source = tree_of(os.path.join(self.work, "albero"))
        for built in (linux, windows):
            for tool in (linux_tool, windows_tool):
                target = "estratto-%s-%s" % (os.path.basename(built), tool.__name__)
                with self.subTest(built=built, tool=tool.__name__):
                    rc, out, err = run(tool("zavvo-unsfx") + ["-q", "-o", "--password-file", "parola", "-d", target,
                                                              built], self.work)
                    self.assertEqual(rc, 0, err)
                    self.assertEqual(tree_of(os.path.join(self.work, target)), source)
                    rc, out, err = run(tool("zavvo-unsfx") + ["-t", "-q", "--password-file", "sbagliata", built],
                                       self.work)
                    self.assertNotEqual(rc, 0)


    def test_names_windows_reads_otherwise_are_packed_as_the_folder_lists_them(self):
        # Names that Windows reads as a device, or without their closing dots and blanks, where a
        # program does not give the \\?\ form: such files exist (made with that form, or from
        # Linux, as here, which is the same file under Wine), and both builders pack them as listed.
        source = os.path.join(self.work, "albero")
        for name in ("con", "nul.txt", "COM1.log", "aux/dentro.txt", "punto.", "spazio ", " davanti"):
            write(os.path.join(source, name), name)
        os.utime(os.path.join(source, "aux"), (SOURCE_TIME, SOURCE_TIME))
        a, b, linux, windows = self.build_both("albero", [])
        self.assertEqual((a[0], b[0]), (0, 0), a[2] + b[2])
        self.assertIn(b'member "con" is extracted as "_con"', b[2])
        self.assertEqual(a[2].replace(b"-linux.exe", b""), b[2].replace(b"-windows.exe", b""))
        self.assertEqual(self.read(linux), self.read(windows))


class SameWords(Work):
    """The same options, messages and exit codes: the two programs are one program."""

    def test_messages_and_exit_codes_are_the_same(self):
        sample_tree(os.path.join(self.work, "albero"))
        write(os.path.join(self.work, "nomi/Maiuscolo.txt"), "1")
        write(os.path.join(self.work, "nomi/maiuscolo.txt"), "2")
        write(os.path.join(self.work, "nomi/привет.txt"), "3")
        write(os.path.join(self.work, "nomi/punto.txt."), "4")
        write(os.path.join(self.work, "non-zip.txt"), "testo")
        write(os.path.join(self.work, "rotto.toml"), 'source = "albero"\nlevel = "alto"\n')
        rc, out, err = run(linux_tool("zavvo-mksfx") + ["--stub", STUB, "--comment", "Prezzi", "albero", "pacco.exe"],
                           self.work)
        self.assertEqual(rc, 0, err)
        cases = [
            ("zavvo-mksfx", ["--help"]),
            ("zavvo-mksfx", ["--version"]),
            ("zavvo-unsfx", ["--help"]),
            ("zavvo-mksfx", ["--stub", STUB, "manca", "x.exe"]),
            ("zavvo-mksfx", ["--stub", STUB, "non-zip.txt", "x.exe"]),
            ("zavvo-mksfx", ["--stub", STUB, "--level", "13", "albero", "x.exe"]),
            ("zavvo-mksfx", ["--stub", STUB, "albero", "albero/dentro.exe"]),
            ("zavvo-mksfx", ["--stub", STUB, "--dry-run", "albero", "x.exe"]),
            ("zavvo-mksfx", ["--stub", STUB, "nomi", "nomi.exe"]),
            ("zavvo-mksfx", ["--stub", STUB, "--print-project", "-", "albero", "x.exe"]),
            ("zavvo-mksfx", ["--stub", STUB, "--exclude", "dati/*", "--dry-run", "-v", "albero", "x.exe"]),
            ("zavvo-mksfx", ["--stub", STUB, "--password-file", "manca.txt", "albero", "x.exe"]),
            ("zavvo-mksfx", ["--stub", STUB, "--version-info", "FileVersion=uno", "albero", "x.exe"]),
            ("zavvo-mksfx", ["--stub", STUB, "--project", "rotto.toml"]),
            ("zavvo-mksfx", ["--stub", STUB, "--jobs", "0", "albero", "x.exe"]),
            ("zavvo-mksfx", ["--stub", STUB, "albero"]),
            ("zavvo-unsfx", ["-l", "manca.exe"]),
            ("zavvo-unsfx", ["-l", "pacco.exe"]),
            ("zavvo-unsfx", ["-t", "pacco.exe"]),
            ("zavvo-unsfx", ["-t", "pacco.exe", "dati", "*.txt", "nessuno"]),
            ("zavvo-unsfx", ["--info", "pacco.exe"]),
            ("zavvo-unsfx", ["--info", "--json", "pacco.exe"]),
            ("zavvo-unsfx", ["-l", "non-zip.txt"]),
            ("zavvo-unsfx", ["-x", "pacco.exe"]),
            # A folder where a file is read: it opens, and its reading fails.
            ("zavvo-unsfx", ["-l", "albero"]),
            ("zavvo-unsfx", ["--info", "albero"]),
            ("zavvo-unsfx", ["--password-file", "albero", "-t", "pacco.exe"]),
            ("zavvo-mksfx", ["--stub", STUB, "--project", "albero"]),
            ("zavvo-mksfx", ["--stub", STUB, "--password-file", "albero", "albero", "x.exe"]),
            ("zavvo-mksfx", ["--stub", STUB, "--icon", "albero", "albero", "x.exe"]),
        ]
        for tool, arguments in cases:
            with self.subTest(" ".join([tool] + arguments)):
                a, b = self.both(tool, arguments)
                self.assertEqual(a[0], b[0], a[2] + b[2])
                self.assertEqual(a[1], b[1])
                self.assertEqual(a[2], b[2])


class WindowsRules(Work):
    def attrib(self, *arguments):
        rc, out, err = run([WINE, "attrib"] + list(arguments), self.work)
        self.assertEqual(rc, 0, err)
        return out

    def test_attributes_are_carried_and_restored(self):
        source = os.path.join(self.work, "albero")
        write(os.path.join(source, "nascosto.txt"), "h")
        write(os.path.join(source, "sistema.txt"), "s")
        write(os.path.join(source, "normale.txt"), "n")
        write(os.path.join(source, "cartella/dentro.txt"), "d")
        self.attrib("+h", "albero\\nascosto.txt")
        self.attrib("+s", "albero\\sistema.txt")
        self.attrib("+r", "albero\\sistema.txt")
        self.attrib("+h", "albero\\cartella")
        rc, out, err = run(windows_tool("zavvo-mksfx") + ["--stub", STUB, "albero", "attributi.exe"], self.work)
        self.assertEqual(rc, 0, err)
        with zipfile.ZipFile(os.path.join(self.work, "attributi.exe")) as z:
            dos = {i.filename: i.external_attr & 0xFF for i in z.infolist()}
            modes = {i.filename: i.external_attr >> 16 for i in z.infolist()}
        self.assertEqual(dos, {"cartella/": 0x12, "cartella/dentro.txt": 0, "nascosto.txt": 0x02,
                               "normale.txt": 0, "sistema.txt": 0x05})
        self.assertEqual(modes["sistema.txt"], 0o100444)
        self.assertEqual(modes["normale.txt"], 0o100644)
        self.assertEqual(modes["cartella/"], 0o40755)
        # The stub restores them.
        rc, out, err = run([WINE, "attributi.exe", "/S", "/D=estratto"], self.work)
        self.assertEqual(rc, 0, err)
        shown = self.attrib("estratto\\nascosto.txt") + self.attrib("estratto\\sistema.txt")
        self.assertIn(b"H", shown.splitlines()[0][:12])
        self.assertIn(b"S", shown.splitlines()[1][:12])
        self.assertIn(b"R", shown.splitlines()[1][:12])

    def test_links_follow_the_linux_rules(self):
        # Links made from the Linux side: Wine shows them to Windows programs as its links and
        # junctions.
        source = os.path.join(self.work, "albero")
        write(os.path.join(source, "a/file.txt"), "a")
        write(os.path.join(self.work, "fuori/esterno.txt"), "e")
        os.symlink("../a", os.path.join(source, "a/giro"))
        os.symlink("a/file.txt", os.path.join(source, "collegato.txt"))
        os.symlink("a", os.path.join(source, "giunzione"))
        rc, out, err = run(windows_tool("zavvo-mksfx") + ["--stub", STUB, "albero", "dentro.exe"], self.work)
        self.assertEqual(rc, 0, err)
        self.assertIn(b"left out albero/a/giro: a link back to a folder that contains it", err)
        with zipfile.ZipFile(os.path.join(self.work, "dentro.exe")) as z:
            self.assertEqual(z.read("collegato.txt"), b"a")
            self.assertEqual(z.read("giunzione/file.txt"), b"a")
        os.symlink("../fuori", os.path.join(source, "esce"))
        refused = run(linux_tool("zavvo-mksfx") + ["--stub", STUB, "albero", "fuori.exe"], self.work)[0]
        self.assertNotEqual(refused, 0)
        rc, out, err = run(windows_tool("zavvo-mksfx") + ["--stub", STUB, "albero", "fuori.exe"], self.work)
        self.assertEqual(rc, refused, err)
        self.assertIn(b"albero/esce is a symbolic link to ", err)
        self.assertIn(b"outside SOURCE; give --follow-outside-links", err)
        self.assertFalse(os.path.exists(os.path.join(self.work, "fuori.exe")))
        rc, out, err = run(windows_tool("zavvo-mksfx") + ["--stub", STUB, "--follow-outside-links", "albero",
                                                          "fuori.exe"], self.work)
        self.assertEqual(rc, 0, err)
        with zipfile.ZipFile(os.path.join(self.work, "fuori.exe")) as z:
            self.assertEqual(z.read("esce/esterno.txt"), b"e")
        # OUTPUT is never a link, a device or a folder.
        os.symlink("fuori/esterno.txt", os.path.join(self.work, "collegamento.exe"))
        for output, words in (("collegamento.exe", b"is a symbolic link"), ("NUL", b"is not a regular file"),
                              ("fuori", b"is a folder")):
            with self.subTest(output):
                rc, out, err = run(windows_tool("zavvo-mksfx") + ["--stub", STUB, "--follow-outside-links",
                                                                  "albero", output], self.work)
                self.assertEqual(rc, refused, err)
                self.assertIn(words, err)
        self.assertEqual(self.read(os.path.join(self.work, "fuori/esterno.txt")), b"e")

    def test_long_paths_and_names_outside_code_page_1252(self):
        deep = os.path.join(self.work, "p" * 120, "q" * 120)
        source = os.path.join(deep, "albero")
        member = "/".join(["c" * 60, "d" * 60, "e" * 60]) + "/lungo.txt"
        write(os.path.join(source, member), "in fondo")
        write(os.path.join(source, "Ελληνικά/日本語.txt"), "nomi")
        self.assertGreater(len(os.path.join(source, member)), 400)
        relative = os.path.relpath(source, self.work)
        a, b, linux, windows = self.build_both(relative, [])
        self.assertEqual(a[0], b[0], a[2] + b[2])
        self.assertEqual(a[2].replace(b"-linux.exe", b""), b[2].replace(b"-windows.exe", b""))
        self.assertEqual(self.read(linux), self.read(windows))
        with zipfile.ZipFile(windows) as z:
            self.assertEqual(z.read(member), b"in fondo")
            self.assertIn("Ελληνικά/日本語.txt", z.namelist())


    def test_the_extractor_never_writes_through_a_link_in_the_destination(self):
        source = os.path.join(self.work, "albero")
        write(os.path.join(source, "cartella/dentro.txt"), "nuovo")
        write(os.path.join(source, "file.txt"), "nuovo")
        rc, out, err = run(windows_tool("zavvo-mksfx") + ["--stub", STUB, "albero", "pacco.exe"], self.work)
        self.assertEqual(rc, 0, err)
        write(os.path.join(self.work, "altrove/file.txt"), "vecchio")
        destination = os.path.join(self.work, "destinazione")
        os.makedirs(destination)
        os.symlink("../altrove", os.path.join(destination, "cartella"))
        os.symlink("../altrove/file.txt", os.path.join(destination, "file.txt"))
        rc, out, err = run(windows_tool("zavvo-unsfx") + ["-o", "-d", "destinazione", "pacco.exe"], self.work)
        self.assertNotEqual(rc, 0, err)
        self.assertEqual(sorted(os.listdir(os.path.join(self.work, "altrove"))), ["file.txt"])
        self.assertEqual(self.read(os.path.join(self.work, "altrove/file.txt")), b"vecchio")
        # A link at a file's name gives way to the new file; the file it led to stays as it was.
        self.assertFalse(os.path.islink(os.path.join(destination, "file.txt")))
        self.assertEqual(self.read(os.path.join(destination, "file.txt")), b"nuovo")


class WindowsOutput(Work):
    def test_the_output_is_replaced_in_one_step(self):
        sample_tree(os.path.join(self.work, "albero"))
        write(os.path.join(self.work, "vecchio.exe"), "il file di prima")
        # The temporary file a killed build left: no build holds its lock.
        write(os.path.join(self.work, ".vecchio.exe.part-Ab12Cd"), "resto")
        rc, out, err = run(windows_tool("zavvo-mksfx") + ["--stub", STUB, "albero", "vecchio.exe"], self.work)
        self.assertEqual(rc, 0, err)
        self.assertEqual(sorted(n for n in os.listdir(self.work) if n.startswith(".")), [])
        self.assertEqual(self.read(os.path.join(self.work, "vecchio.exe"))[:2], b"MZ")
        # A read-only output is replaced with --force only; a failed build leaves it as it was.
        os.chmod(os.path.join(self.work, "vecchio.exe"), 0o444)
        before = self.read(os.path.join(self.work, "vecchio.exe"))
        rc, out, err = run(windows_tool("zavvo-mksfx") + ["--stub", STUB, "albero", "vecchio.exe"], self.work)
        self.assertNotEqual(rc, 0)
        self.assertIn(b"is read-only; give --force to replace it", err)
        rc, out, err = run(windows_tool("zavvo-mksfx") + ["--stub", STUB, "--password-file", "manca", "albero",
                                                          "vecchio.exe"], self.work)
        self.assertNotEqual(rc, 0)
        self.assertEqual(self.read(os.path.join(self.work, "vecchio.exe")), before)
        rc, out, err = run(windows_tool("zavvo-mksfx") + ["--stub", STUB, "--force", "--title", "Nuovo", "albero",
                                                          "vecchio.exe"], self.work)
        self.assertEqual(rc, 0, err)
        self.assertNotEqual(self.read(os.path.join(self.work, "vecchio.exe")), before)
        # Windows paths: "\\" separators, a drive's absolute path; a project file printed with them
        # holds "/" and builds the same file.
        os.makedirs(os.path.join(self.work, "uscita"))
        absolute = "Z:" + os.path.join(self.work, "uscita", "assoluto.exe").replace("/", "\\")
        for output in ("uscita\\relativo.exe", absolute):
            with self.subTest(output):
                rc, out, err = run(windows_tool("zavvo-mksfx") + ["--stub", STUB, "albero\\", output], self.work)
                self.assertEqual(rc, 0, err)
        self.assertEqual(sorted(os.listdir(os.path.join(self.work, "uscita"))), ["assoluto.exe", "relativo.exe"])
        rc, out, err = run(windows_tool("zavvo-mksfx") + ["--stub", STUB, "--print-project", "uscita\\p.toml",
                                                          "albero\\dati", "uscita\\dati.exe"], self.work)
        self.assertEqual(rc, 0, err)
        project = self.read(os.path.join(self.work, "uscita", "p.toml"))
        self.assertIn(b'source = "../albero/dati"', project)
        self.assertIn(b'output = "dati.exe"', project)
        for tool in (windows_tool, linux_tool):
            rc, out, err = run(tool("zavvo-mksfx") + ["--stub", STUB, "--force", "--project", "uscita/p.toml"],
                               self.work)
            self.assertEqual(rc, 0, err)
            os.rename(os.path.join(self.work, "uscita", "dati.exe"),
                      os.path.join(self.work, "uscita", tool.__name__ + ".exe"))
        self.assertEqual(self.read(os.path.join(self.work, "uscita", "windows_tool.exe")),
                         self.read(os.path.join(self.work, "uscita", "linux_tool.exe")))
        # Standard output: the same bytes as a named output.
        rc, out, err = run(windows_tool("zavvo-mksfx") + ["--stub", STUB, "albero", "-"], self.work)
        self.assertEqual(rc, 0, err)
        rc2, out2, err2 = run(linux_tool("zavvo-mksfx") + ["--stub", STUB, "albero", "-"], self.work)
        self.assertEqual(out, out2)


    def test_an_output_is_named_as_windows_reads_its_path(self):
        write(os.path.join(self.work, "albero/leggimi.txt"), "Benvenuti\n")
        linux = run(linux_tool("zavvo-mksfx") + ["--stub", STUB, "albero", "linux.exe"], self.work)
        self.assertEqual(linux[0], 0, linux[2])
        # "Z:NAME" is in the current folder of drive Z (the work folder); its temporary file too, not
        # in the drive's root (Linux's /).
        rc, out, err = run(windows_tool("zavvo-mksfx") + ["--stub", STUB, "albero", "Z:relativo-al-disco.exe"],
                           self.work)
        self.assertEqual(rc, 0, err)
        self.assertEqual(self.read(os.path.join(self.work, "relativo-al-disco.exe")),
                         self.read(os.path.join(self.work, "linux.exe")))
        self.assertEqual(glob.glob("/.relativo-al-disco.exe*"), [])
        # Closing dots and blanks are dropped, as Windows drops them from a path it is given.
        for output, written in (("punto.exe.", "punto.exe"), ("spazio.exe ", "spazio.exe")):
            with self.subTest(output):
                rc, out, err = run(windows_tool("zavvo-mksfx") + ["--stub", STUB, "albero", output], self.work)
                self.assertEqual(rc, 0, err)
                self.assertEqual(self.read(os.path.join(self.work, written)),
                                 self.read(os.path.join(self.work, "linux.exe")))
        self.assertEqual(sorted(n for n in os.listdir(self.work) if n.endswith((".", " ")) or n.startswith(".")), [])
        # A project file read by such a path, or from a folder of its own with absolute Windows paths.
        absolute = "Z:" + self.work
        write(os.path.join(self.work, "progetto.toml"), 'source = "albero"\noutput = "dal-disco.exe"\n')
        write(os.path.join(self.work, "progetti/assoluto.toml"),
              'source = "%s/albero"\noutput = "%s\\\\assoluto.exe"\n' % (absolute, absolute.replace("/", "\\\\")))
        for project, written in (("Z:progetto.toml", "dal-disco.exe"), ("progetti/assoluto.toml", "assoluto.exe")):
            with self.subTest(project):
                rc, out, err = run(windows_tool("zavvo-mksfx") + ["--stub", STUB, "--project", project], self.work)
                self.assertEqual(rc, 0, err)
                self.assertEqual(self.read(os.path.join(self.work, written)),
                                 self.read(os.path.join(self.work, "linux.exe")))
        # The names of devices are devices, refused as Linux refuses /dev/null.
        refused = run(linux_tool("zavvo-mksfx") + ["--stub", STUB, "albero", "/dev/null"], self.work)[0]
        self.assertEqual(refused, 1)
        for device in ("CON", "NUL", "nul.txt", "/dev/null"):
            with self.subTest(device):
                rc, out, err = run(windows_tool("zavvo-mksfx") + ["--stub", STUB, "albero", device], self.work)
                self.assertEqual(rc, refused, err)
                self.assertIn(b"is not a regular file", err)

    def test_an_output_another_program_holds_is_named_busy_and_stays(self):
        write(os.path.join(self.work, "albero/leggimi.txt"), "Benvenuti\n")
        write(os.path.join(self.work, "tenuto.exe"), "il file di prima")
        holder = subprocess.Popen([WINE, os.path.join(WIN64, "tests", "win64", "file_holder.exe"), "tenuto.exe",
                                   "tenuto.segno"], cwd=self.work, stdin=subprocess.PIPE,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            for _ in range(600):
                if os.path.exists(os.path.join(self.work, "tenuto.segno")) or holder.poll() is not None:
                    break
                time.sleep(0.1)
            self.assertTrue(os.path.exists(os.path.join(self.work, "tenuto.segno")))
            rc, out, err = run(windows_tool("zavvo-mksfx") + ["--stub", STUB, "albero", "tenuto.exe"], self.work)
        finally:
            holder.communicate(timeout=60)
        self.assertEqual(rc, 1, err)
        self.assertIn(b"cannot write tenuto.exe: Device or resource busy", err)
        self.assertEqual(self.read(os.path.join(self.work, "tenuto.exe")), b"il file di prima")
        self.assertEqual(glob.glob(os.path.join(self.work, ".tenuto.exe.part-*")), [])

    def test_ctrl_c_removes_the_temporary_file_that_another_build_keeps(self):
        sample_tree(os.path.join(self.work, "albero"))
        write(os.path.join(self.work, "vecchio.exe"), "il file di prima")
        # A build from standard input that stops after the first bytes of an archive: its temporary
        # file stays beside the output while it waits. Its console is a terminal, as a user's is.
        source, feed = os.pipe()
        pid, terminal = pty.fork()
        if pid == 0:
            os.dup2(source, 0)
            os.chdir(self.work)
            os.execv(WINE, windows_tool("zavvo-mksfx") + ["--stub", STUB, "-", "vecchio.exe"])
        os.close(source)

        def exited():
            done, status = os.waitpid(pid, os.WNOHANG)
            return (status,) if done else None

        try:
            os.write(feed, b"PK\3\4")
            pattern = os.path.join(self.work, ".vecchio.exe.part-*")
            waiting = self.wait_for(lambda: glob.glob(pattern), terminal)
            self.assertEqual(len(waiting), 1, os.listdir(self.work))
            # Another build of the same output leaves the held temporary file alone.
            rc, out, err = run(windows_tool("zavvo-mksfx") + ["--stub", STUB, "albero", "vecchio.exe"], self.work)
            self.assertEqual(rc, 0, err)
            self.assertNotIn(b"removed", err)
            self.assertEqual(glob.glob(pattern), waiting)
            built = self.read(os.path.join(self.work, "vecchio.exe"))
            # Ctrl+C typed on the terminal (which signals the program, and Wine makes that the
            # console's Ctrl+C event): the build ends at once, its temporary file is gone and the
            # output is the other build's. It ends with the status of a Ctrl+C, STATUS_CONTROL_C_EXIT,
            # whose low byte a Unix parent sees, unless Wine ends its last thread with SIGKILL.
            os.write(terminal, b"\x03")
            (status,) = self.wait_for(exited, terminal)
            pid = 0
            self.assertEqual(glob.glob(pattern), [])
            self.assertEqual(self.read(os.path.join(self.work, "vecchio.exe")), built)
            self.assertIn(os.waitstatus_to_exitcode(status), (0xC000013A & 0xFF, -9))
        finally:
            os.close(feed)
            if pid:
                os.kill(pid, 9)
                os.waitpid(pid, 0)
            os.close(terminal)

    def test_the_console_gets_its_code_page_back_however_the_tool_ends(self):
        write(os.path.join(self.work, "albero/leggimi.txt"), "Benvenuti\n")
        probe = os.path.join(WIN64, "tests", "win64", "console_page_probe.exe")

        def windows_path(path):
            return "Z:" + path.replace("/", "\\")

        tool = '"%s" --stub "%s" ' % (windows_path(os.path.join(WIN64, "zavvo-mksfx.exe")), windows_path(STUB))
        # An error, and Ctrl+C at the password's prompt, where no handler of the tool's takes the
        # event and the system ends the process (Wine with exit code 0, Windows with
        # STATUS_CONTROL_C_EXIT).
        for label, arguments, keys in (("error", "--level 13 albero x.exe", b""),
                                       ("ctrl+c", "--password albero x.exe", b"\x03")):
            with self.subTest(label):
                pid, terminal = pty.fork()
                if pid == 0:
                    os.chdir(self.work)
                    os.execv(WINE, [WINE, probe, "850", tool + arguments])
                shown = [b""]

                def read_until(words):
                    for _ in range(6000):
                        # Wine draws the console on the terminal with the cursor hidden and shown
                        # around every character.
                        if words in re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", shown[0]):
                            return
                        if select.select([terminal], [], [], 0.01)[0]:
                            try:
                                shown[0] += os.read(terminal, 4096)
                            except OSError:
                                break
                    self.fail("%r not shown: %r" % (words, shown[0]))

                try:
                    if keys:
                        read_until(b"assword")
                        os.write(terminal, keys)
                    read_until(b"page=")
                    read_until(b"page=850\r")
                finally:
                    os.kill(pid, 9)
                    os.waitpid(pid, 0)
                    os.close(terminal)

    def wait_for(self, condition, terminal):
        """Answers condition() once it is true, reading the terminal meanwhile (60 s at most)."""
        for _ in range(6000):
            answer = condition()
            if answer:
                return answer
            if select.select([terminal], [], [], 0.01)[0]:
                try:
                    os.read(terminal, 4096)
                except OSError:
                    pass
        self.fail("still waiting after 60 s")


class WindowsRoundTrip(Work):
    def test_the_stub_extracts_what_the_windows_builder_wrote(self):
        source = os.path.join(self.work, "albero")
        sample_tree(source)
        rc, out, err = run(windows_tool("zavvo-mksfx") + ["--stub", STUB, "albero", "pacco.exe"], self.work)
        self.assertEqual(rc, 0, err)
        rc, out, err = run(windows_tool("zavvo-unsfx") + ["-t", "pacco.exe"], self.work)
        self.assertEqual(rc, 0, err)
        self.assertIn(b"leggimi.txt", err + out)
        rc, out, err = run([WINE, "pacco.exe", "/S", "/D=dallo-stub"], self.work)
        self.assertEqual(rc, 0, err)
        rc, out, err = run(windows_tool("zavvo-unsfx") + ["-q", "-d", "da-unsfx", "pacco.exe"], self.work)
        self.assertEqual(rc, 0, err)
        expected = tree_of(source)
        for target in ("dallo-stub", "da-unsfx"):
            with self.subTest(target):
                root = os.path.join(self.work, target)
                self.assertEqual(tree_of(root), expected)
                self.assertEqual(os.stat(os.path.join(root, "dati/numeri.csv")).st_mtime, SOURCE_TIME)
                self.assertEqual(os.stat(os.path.join(root, "sola-lettura.txt")).st_mode & 0o222, 0)
        rc, out, err = run(windows_tool("zavvo-unsfx") + ["--info", "--json", "pacco.exe"], self.work)
        rc2, out2, err2 = run(linux_tool("zavvo-unsfx") + ["--info", "--json", "pacco.exe"], self.work)
        self.assertEqual((rc, out), (rc2, out2))

    def test_the_extractor_names_files_as_the_stub_does(self):
        source = os.path.join(self.work, "albero")
        for name in ("con.txt", "AUX", "punto.", "nome lungo con spazi.testo", "cartella/LPT1.log"):
            write(os.path.join(source, name), name)
        rc, out, err = run(linux_tool("zavvo-mksfx") + ["--stub", STUB, "albero", "nomi.exe"], self.work)
        self.assertEqual(rc, 0, err)
        rc, out, err = run([WINE, "nomi.exe", "/S", "/D=dallo-stub"], self.work)
        self.assertEqual(rc, 0, err)
        rc, out, err = run(windows_tool("zavvo-unsfx") + ["-q", "-d", "da-unsfx", "nomi.exe"], self.work)
        self.assertEqual(rc, 0, err)
        stub = tree_of(os.path.join(self.work, "dallo-stub"))
        self.assertEqual(tree_of(os.path.join(self.work, "da-unsfx")), stub)
        self.assertEqual(sorted(stub), ["_AUX", "_con.txt", "cartella", "cartella/_LPT1.log",
                                        "nome lungo con spazi.testo", "punto"])

    def test_names_that_end_with_a_dot_reach_the_engine_as_themselves(self):
        # The engine opens its paths without the \\?\ form, in which Windows drops a name's closing
        # dot: it is given the 8.3 short name instead, never the file or folder without the dot.
        write(os.path.join(self.work, "albero/leggimi.txt"), "Benvenuti\n")
        rc, out, err = run(linux_tool("zavvo-mksfx") + ["--stub", STUB, "albero", "pacco.exe"], self.work)
        self.assertEqual(rc, 0, err)
        shutil.copyfile(os.path.join(self.work, "pacco.exe"), os.path.join(self.work, "punto.exe."))
        write(os.path.join(self.work, "punto.exe"), "un altro file")
        for arguments in (["-t", "punto.exe."], ["-q", "-d", "estratto", "punto.exe."]):
            with self.subTest(" ".join(arguments)):
                rc, out, err = run(windows_tool("zavvo-unsfx") + arguments, self.work)
                self.assertEqual(rc, 0, err)
        self.assertEqual(self.read(os.path.join(self.work, "estratto/leggimi.txt")), b"Benvenuti\n")
        # The builder writes into a folder whose name ends with a dot and checks its file there.
        os.makedirs(os.path.join(self.work, "uscita."))
        rc, out, err = run(windows_tool("zavvo-mksfx") + ["--stub", STUB, "albero", "uscita./pacco.exe"], self.work)
        self.assertEqual(rc, 0, err)
        self.assertEqual(self.read(os.path.join(self.work, "uscita./pacco.exe")),
                         self.read(os.path.join(self.work, "pacco.exe")))

    def test_the_release_zip_works_where_it_is_unpacked(self):
        sample_tree(os.path.join(self.work, "albero"))
        source = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
        files = [os.path.join(WIN64, "zavvo-mksfx.exe"), os.path.join(WIN64, "zavvo-unsfx.exe"), STUB] + [
            os.path.join(source, name) for name in ("README.md", "LICENSE", "CHANGELOG.md")]
        subprocess.run([sys.executable, os.path.join(source, "tools/win32/release_zip.py"), "rilascio.zip",
                        "zavvo-sfx-windows-x64"] + files, cwd=self.work, check=True)
        with zipfile.ZipFile(os.path.join(self.work, "rilascio.zip")) as z:
            self.assertEqual([i.filename for i in z.infolist()],
                             ["zavvo-sfx-windows-x64/" + os.path.basename(f) for f in files])
            z.extractall(os.path.join(self.work, "installato"))
        folder = os.path.join(self.work, "installato", "zavvo-sfx-windows-x64")
        # No --stub: the builder finds the stub beside itself.
        rc, out, err = run([WINE, os.path.join(folder, "zavvo-mksfx.exe"), "albero", "pacco.exe"], self.work,
                           env={"ZAVVO_STUB": ""})
        self.assertEqual(rc, 0, err)
        rc, out, err = run([WINE, os.path.join(folder, "zavvo-unsfx.exe"), "-t", "-q", "pacco.exe"], self.work)
        self.assertEqual(rc, 0, err)


if __name__ == "__main__":
    NATIVE, WIN64, STUB, WINE = (os.path.abspath(a) for a in sys.argv[1:5])
    unittest.main(argv=[sys.argv[0]] + sys.argv[5:], verbosity=2)
