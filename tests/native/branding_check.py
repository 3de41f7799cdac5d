#!/usr/bin/env python3
"""Branded self-extracting files, read back by pefile (not by the builder's own PE code): the icon
group and images are the .ico's, the version texts and numbers are the ones given, the manifest asks
for the level given, the checksum is valid, the configuration block lies right behind the image and
the archive still lists and extracts. Then what the builder refuses, and a branded file signed.

usage: branding_check.py NATIVE_BUILD WIN32_BUILD
Exits 77 (skipped) while the Windows build has not made the stub.
"""
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile

try:
    import pefile
except ImportError:
    # The distribution's interpreter has the distribution's pefile when another one runs the tests.
    if sys.executable != "/usr/bin/python3" and os.path.exists("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    sys.exit("branding_check: pefile is not installed (./zavvo deps installs python3-pefile)")

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
import ico_files  # noqa: E402

SCAN_START_HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "sfx_layout.h")
RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
ALL_TEXTS = {
    "Comments": "Commenti con Ω e 😀, fuori da 1252 e dal piano di base",
    "CompanyName": "Cartiera Ùmbra S.r.l.",
    "FileDescription": "Listino prezzi 2025 — installazione",
    "FileVersion": "4.3.2.1",
    "InternalName": "listino",
    "LegalCopyright": "© 2025 Cartiera Ùmbra",
    "LegalTrademarks": "Listino® è un marchio della Cartiera Ùmbra",
    "OriginalFilename": "listino-2025.exe",
    "PrivateBuild": "prova interna",
    "ProductName": "Listino prezzi 2025",
    "ProductVersion": "2025.1.0.7",
    "SpecialBuild": "edizione per i rivenditori",
}

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def scan_start():
    for line in open(SCAN_START_HEADER):
        if line.startswith("#define ZAVVO_SCAN_START "):
            return int(line.split()[2])
    raise SystemExit("no ZAVVO_SCAN_START")


def image_end(data):
    pe = pefile.PE(data=data, fast_load=True)
    return max(s.PointerToRawData + s.SizeOfRawData for s in pe.sections if s.SizeOfRawData)


def resources_of(pe):
    """{(type, name or id): [(language, bytes)]}"""
    found = {}
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for item in kind.directory.entries:
            key = (kind.id, str(item.name) if item.name is not None else item.id)
            for language in item.directory.entries:
                entry = language.data.struct
                found.setdefault(key, []).append((language.id, pe.get_data(entry.OffsetToData, entry.Size)))
    return found


def whole_file_checksum_ok(data, what):
    """The checksum field holds the checksum of the whole file, as pefile's generate_checksum (and
    Windows' CheckSumMappedFile) computes it over the file as it is."""
    pe = pefile.PE(data=data, fast_load=True)
    check(pe.OPTIONAL_HEADER.CheckSum == pe.generate_checksum() != 0,
          "%s: the PE checksum %#x is the whole file's, %#x" % (what, pe.OPTIONAL_HEADER.CheckSum,
                                                                pe.generate_checksum()))


def version_texts(pe):
    texts = {}
    for info in pe.FileInfo[0]:
        for table in getattr(info, "StringTable", []):
            for key, value in table.entries.items():
                texts[key.decode("utf-8")] = value.decode("utf-8")
    return texts


class Run:
    def __init__(self, native, stub, work):
        self.mksfx = os.path.join(native, "zavvo-mksfx")
        self.unsfx = os.path.join(native, "zavvo-unsfx")
        self.stub, self.work = stub, work
        self.source = os.path.join(work, "sorgente")
        os.makedirs(os.path.join(self.source, "cartella"))
        with open(os.path.join(self.source, "leggimi.txt"), "wb") as f:
            f.write(b"Leggimi\r\n" * 100)
        with open(os.path.join(self.source, "cartella", "dati.bin"), "wb") as f:
            f.write(bytes(range(256)) * 64)

    def build(self, name, *options):
        out = os.path.join(self.work, name)
        done = subprocess.run([self.mksfx, "--stub", self.stub, "--title", "Listino 2025", *options, self.source, out],
                              capture_output=True, text=True)
        return done, out

    def extracts_the_source(self, exe, what):
        target = os.path.join(self.work, "estratti-" + os.path.basename(exe))
        os.makedirs(target)
        listed = subprocess.run([self.unsfx, "-l", exe], capture_output=True, text=True)
        check(listed.returncode == 0 and "leggimi.txt" in listed.stdout, what + ": zavvo-unsfx -l lists the members")
        done = subprocess.run([self.unsfx, "-o", "-d", target, exe], capture_output=True, text=True)
        check(done.returncode == 0, what + ": zavvo-unsfx extracts (" + done.stderr.strip() + ")")
        for name in ("leggimi.txt", os.path.join("cartella", "dati.bin")):
            a, b = os.path.join(self.source, name), os.path.join(target, name)
            check(os.path.exists(b) and open(a, "rb").read() == open(b, "rb").read(), what + ": " + name + " identical")


def check_branded(run, scan):
    icon, images = ico_files.make_icon(sizes=(16, 32, 48), png_sizes=(256,))
    icon_path = os.path.join(run.work, "marchio.ico")
    open(icon_path, "wb").write(icon)
    options = ["--icon", icon_path, "--admin", "--select-members"]
    for key, value in ALL_TEXTS.items():
        options += ["--version-info", key + "=" + value]
    done, out = run.build("marchio.exe", *options)
    check(done.returncode == 0, "branded build succeeds: " + done.stderr)
    if done.returncode != 0:
        return
    data = open(out, "rb").read()
    end = image_end(data)
    check(end > scan, "the branded image (%d bytes) is longer than the scan start (%d)" % (end, scan))
    check(data[end:end + 3] == b"MPV", "the configuration block starts right behind the branded image")
    title = b"Listino 2025"
    check(data[end + 8:end + 9 + len(title)] == bytes([len(title)]) + title, "the block's title follows its header")
    image = data[:end]
    pe = pefile.PE(data=image)
    whole_file_checksum_ok(data, "branded")
    found = resources_of(pe)
    groups = [k for k in found if k[0] == RT_GROUP_ICON]
    check(len(groups) == 1, "one icon group")
    group = found[groups[0]][0][1]
    count = struct.unpack_from("<H", group, 4)[0]
    check(count == len(images), "the group lists every image of the .ico")
    ico_count = struct.unpack_from("<H", icon, 4)[0]
    for i in range(min(count, ico_count)):
        w, h, colors, _, planes, bits, size, ident = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        ico = struct.unpack_from("<BBBBHHII", icon, 6 + 16 * i)
        check((w, h, colors, planes, bits, size) == ico[:3] + ico[4:7], "group entry %d matches the .ico's" % i)
        icon_data = found.get((RT_ICON, ident), [(0, b"")])[0][1]
        check(icon_data == images[i], "icon resource %d holds the .ico's image %d" % (ident, i))
    check(len([k for k in found if k[0] == RT_ICON]) == len(images), "no icon of the stub's own is left")
    texts = version_texts(pe)
    for key, value in ALL_TEXTS.items():
        # pefile writes a surrogate pair as two escapes; the bytes are UTF-16 as the block requires.
        value = value.replace("😀", "\\ud83d\\ude00")
        check(texts.get(key) == value, "version text %s is %r (got %r)" % (key, value, texts.get(key)))
    check(sorted(texts) == sorted(ALL_TEXTS), "the block holds the texts given and no other: %s" % sorted(texts))
    everything = b"".join(d for v in found.values() for _, d in v)
    for ours in ("Zavvo", "Vellicor", "zavvo-sfx"):
        check(ours.encode("utf-16-le") not in everything and ours.encode() not in everything,
              "no text of ours (%s) in the branded resources" % ours)
    fixed = pe.VS_FIXEDFILEINFO[0]
    check((fixed.FileVersionMS, fixed.FileVersionLS) == (4 << 16 | 3, 2 << 16 | 1), "numeric FILEVERSION 4.3.2.1")
    check((fixed.ProductVersionMS, fixed.ProductVersionLS) == (2025 << 16 | 1, 0 << 16 | 7),
          "numeric PRODUCTVERSION 2025.1.0.7")
    translation = [v for info in pe.FileInfo[0] for v in getattr(info, "Var", [])]
    check(translation and translation[0].entry.get(b"Translation") == "0x0410 0x04e4",
          "the block stays Italian, code page 1252")
    manifest = found[(RT_MANIFEST, 1)][0][1].decode("utf-8")
    check('level="requireAdministrator"' in manifest and "asInvoker" not in manifest,
          "--admin: the manifest asks for requireAdministrator")
    check('<assemblyIdentity type="win32" name="Listino.prezzi.2025" ' in manifest,
          "the manifest's identity is the product name's: " + manifest[:300])
    # What branding must not touch: every section but the resources, byte for byte.
    stub = open(run.stub, "rb").read()
    plain = pefile.PE(data=stub)
    for a, b in zip(plain.sections, pe.sections):
        if a.Name.startswith(b".rsrc"):
            break
        check(a.get_data() == b.get_data(), "section %r unchanged" % a.Name)
    run.extracts_the_source(out, "branded")


def check_plain_defaults(run, scan):
    """No branding option: the stub's bytes go out as they are; a text alone keeps the icon."""
    done, out = run.build("semplice.exe")
    data = open(out, "rb").read()
    stub = open(run.stub, "rb").read()
    field = pefile.PE(data=stub, fast_load=True).OPTIONAL_HEADER.get_file_offset() + 64
    check(done.returncode == 0 and data[:field] + data[field + 4:scan] == stub[:field] + stub[field + 4:],
          "without branding options the stub is written as it is, but for its checksum")
    whole_file_checksum_ok(data, "plain")
    # A version that is not four numbers is an error naming the rule, unless --numeric-version gives
    # the numbers; then the text stands as written.
    for key in ("FileVersion", "ProductVersion"):
        done, out = run.build("rifiuto.exe", "--version-info", key + "=1.2")
        check(done.returncode == 2 and "four numbers of at most 65,535" in done.stderr and not os.path.exists(out),
              "%s=1.2 without --numeric-version is refused naming the rule: %r" % (key, done.stderr))
    done, out = run.build("rifiuto.exe", "--version-info", "FileVersion=1.2.3.65536")
    check(done.returncode == 2 and not os.path.exists(out), "a part above 65,535 is refused")
    done, out = run.build("rifiuto.exe", "--numeric-version", "1.2.3")
    check(done.returncode == 2 and "--numeric-version" in done.stderr, "--numeric-version takes four numbers")
    done, out = run.build("solo-testi.exe", "--version-info", "FileVersion=1.2 beta", "--numeric-version", "1.2.0.9")
    check(done.returncode == 0, "a version text with --numeric-version builds: " + done.stderr)
    if done.returncode == 0:
        pe = pefile.PE(data=open(out, "rb").read()[:image_end(open(out, "rb").read())])
        texts = version_texts(pe)
        plain = pefile.PE(data=open(run.stub, "rb").read())
        check(texts == {"FileVersion": "1.2 beta"}, "the text stands as written, alone: %r" % texts)
        fixed = pe.VS_FIXEDFILEINFO[0]
        check((fixed.FileVersionMS, fixed.FileVersionLS, fixed.ProductVersionMS, fixed.ProductVersionLS) ==
              (1 << 16 | 2, 9, 1 << 16 | 2, 9), "the numeric versions are --numeric-version's")
        groups = lambda p: [d for k, v in resources_of(p).items() if k[0] == RT_GROUP_ICON for _, d in v]
        check(groups(pe) == groups(plain), "without --icon the stub's icon stays")
        manifest = resources_of(pe)[(RT_MANIFEST, 1)][0][1]
        check(b"asInvoker" in manifest, "without --admin the manifest stays asInvoker")
        run.extracts_the_source(out, "version text only")


def check_refusals(run):
    good, _ = ico_files.make_icon(sizes=(16,), png_sizes=())
    bad_png = bytearray(ico_files.make_icon(sizes=(), png_sizes=(32,))[0])
    bad_png[6 + 16 + 12:6 + 16 + 16] = b"XXXX"  # the IHDR chunk's name
    # Two directory entries naming the same bytes: 256 such entries on one 16 MiB image would be 4 GiB.
    shared = bytearray(ico_files.make_icon(sizes=(16, 32), png_sizes=())[0])
    shared[6 + 16 + 8:6 + 16 + 16] = shared[6 + 8:6 + 16]
    many = ico_files.icon_file([(16, ico_files.bitmap_image(16, random.Random(2)), 32)] * 257)
    cases = [
        ("not an icon", b"questo non e' un'icona", "not an icon file"),
        ("no images", struct.pack("<HHH", 0, 1, 0), "no image"),
        ("directory cut", good[:20], "directory runs past"),
        ("image outside", good[:-10], "lies outside the file"),
        ("damaged png", bytes(bad_png), "damaged PNG"),
        ("cursor file", b"\0\0\2\0" + good[4:], "not an icon file"),
        ("images sharing bytes", bytes(shared), "overlap"),
        ("257 images", many, "more than 256"),
    ]
    for what, data, message in cases:
        path = os.path.join(run.work, "rifiuto.ico")
        open(path, "wb").write(data)
        done, out = run.build("rifiuto.exe", "--icon", path)
        check(done.returncode == 1 and message in done.stderr and not os.path.exists(out),
              "icon refused (%s): exit %d, %r" % (what, done.returncode, done.stderr.strip()))
    usage = [
        (["--version-info", "Translator=x"], "unknown key"),
        (["--version-info", "CompanyName"], "KEY=VALUE"),
        (["--version-info", "CompanyName="], "needs a value"),
        (["--version-info", b"Comments=\xff".decode("utf-8", "surrogateescape")], "not UTF-8"),
        (["--icon="], "needs a FILE.ico"),
    ]
    for options, message in usage:
        done, out = run.build("rifiuto.exe", *options)
        check(done.returncode == 2 and message in done.stderr and not os.path.exists(out),
              "usage refused %r: exit %d, %r" % (options, done.returncode, done.stderr.strip()))


def check_signed(run):
    """A branded file signed with a self-signed certificate verifies, and its archive still reads."""
    if not shutil.which("osslsigncode") or not shutil.which("openssl"):
        check(False, "osslsigncode and openssl are installed (./zavvo deps)")
        return
    icon, _ = ico_files.make_icon(sizes=(16, 32), png_sizes=(256,))
    icon_path = os.path.join(run.work, "firma.ico")
    open(icon_path, "wb").write(icon)
    done, out = run.build("da-firmare.exe", "--icon", icon_path, "--version-info", "CompanyName=Vellicor")
    check(done.returncode == 0, "branded build for signing")
    key, cert = os.path.join(run.work, "chiave.pem"), os.path.join(run.work, "cert.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "2", "-subj", "/CN=Vellicor prova"], check=True, capture_output=True)
    signed = os.path.join(run.work, "firmato.exe")
    done = subprocess.run(["osslsigncode", "sign", "-certs", cert, "-key", key, "-in", out, "-out", signed],
                          capture_output=True, text=True)
    check(done.returncode == 0, "osslsigncode signs the branded file: " + done.stdout + done.stderr)
    done = subprocess.run(["osslsigncode", "verify", "-CAfile", cert, "-in", signed], capture_output=True, text=True)
    check(done.returncode == 0 and "Signature verification: ok" in done.stdout,
          "osslsigncode verifies the signed branded file: " + done.stdout[-300:])
    data = open(signed, "rb").read()
    whole_file_checksum_ok(data, "signed (osslsigncode computes it again)")
    end = image_end(data)
    check(data[end:end + 3] == b"MPV", "the signed file keeps its block right behind the image")
    run.extracts_the_source(signed, "signed branded")


def main():
    native, win32 = sys.argv[1:3]
    stub = os.path.join(win32, "zavvo-sfx.exe")
    if not os.path.exists(stub):
        print("no stub in", win32, "yet: skipped")
        sys.exit(77)
    scan = scan_start()
    with tempfile.TemporaryDirectory() as work:
        run = Run(native, stub, work)
        check_branded(run, scan)
        check_plain_defaults(run, scan)
        check_refusals(run)
        check_signed(run)
    if failures:
        sys.exit("%d check(s) failed" % len(failures))
    print("branding: every check passed")


if __name__ == "__main__":
    main()
