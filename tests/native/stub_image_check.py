#!/usr/bin/env python3
"""Checks the finished stub image, byte by byte, as Windows and MS-DOS will read it.

Usage: stub_image_check.py WIN32_BUILD_DIR
Reads WIN32_BUILD_DIR/zavvo-sfx.exe; exits 77 (skipped) when the Windows build has not made it.
The headers, imports and relocations are read with pefile, a reader the finishing step does not
use; the checks parse the rest themselves (the resource tree, dialog templates, the version block,
the icon and cursor images) and compare it with what the stub must be: the dialog templates below,
the size of exactly the scan start, the system DLLs only, the MS-DOS notice.
"""

import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

try:
    import pefile
except ImportError:
    # The distribution's interpreter has the distribution's pefile when another one runs the tests.
    if sys.executable != "/usr/bin/python3" and os.path.exists("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    sys.exit("stub_image_check: pefile is not installed (./zavvo deps installs python3-pefile)")

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tools"))
import finish_stub  # noqa: E402  (only its relocation step is tested here, never used to read the image)

SKIPPED = 77
# The project version (ZAVVO_VERSION, set by the test's CMake rule), as the version block's four parts
VERSION_QUAD = tuple(int(p) for p in os.environ.get("ZAVVO_VERSION", "0.0.0").split(".")) + (0,)
BUILD_DIR = None
STUB = None

RT_CURSOR, RT_ICON, RT_DIALOG, RT_GROUP_CURSOR, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 1, 3, 5, 12, 14, 16, 24
LANG_ITALIAN = 0x0410

# Window and control styles
WS_POPUP, WS_CHILD, WS_VISIBLE, WS_DISABLED = 0x80000000, 0x40000000, 0x10000000, 0x08000000
WS_CAPTION, WS_BORDER, WS_VSCROLL, WS_SYSMENU = 0x00C00000, 0x00800000, 0x00200000, 0x00080000
WS_GROUP, WS_TABSTOP = 0x00020000, 0x00010000
DS_MODALFRAME, DS_SETFONT, DS_CENTER, DS_CONTEXTHELP = 0x80, 0x40, 0x800, 0x2000
SS_LEFT, SS_CENTER, SS_ICON, SS_ETCHEDHORZ, SS_ETCHEDVERT = 0, 1, 3, 0x10, 0x11
ES_CENTER, ES_MULTILINE, ES_PASSWORD, ES_AUTOVSCROLL, ES_AUTOHSCROLL, ES_READONLY = 1, 4, 0x20, 0x40, 0x80, 0x800
BS_PUSHBUTTON, BS_DEFPUSHBUTTON, BS_AUTOCHECKBOX, BS_GROUPBOX, BS_AUTORADIOBUTTON = 0, 1, 3, 7, 9
BS_CENTER, BS_MULTILINE = 0x300, 0x2000
LBS_SORT, LBS_MULTIPLESEL, LBS_EXTENDEDSEL = 2, 8, 0x800
PBS_SMOOTH = 1
BUTTON, EDIT, STATIC, LISTBOX = "#128", "#129", "#130", "#131"  # predefined class atoms
SHOWN = WS_CHILD | WS_VISIBLE
HIDDEN = WS_CHILD

# The dialog templates: (id, class, style, x, y, cx, cy). Styles are complete: exactly these bits.
# Every control a user may change is a tab stop, and WS_GROUP closes the overwrite buttons' group.
DIALOGS = {
    "MAINDIALOG": {
        "style": DS_MODALFRAME | DS_CONTEXTHELP | DS_CENTER | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU,
        "size": (263, 142),
        "controls": [
            (106, STATIC, SHOWN | SS_ICON, 4, 10, 18, 20),
            (100, STATIC, SHOWN | SS_CENTER, 35, 6, 144, 8),
            (101, EDIT, SHOWN | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 32, 18, 150, 12),
            (775, BUTTON, SHOWN | BS_PUSHBUTTON | WS_TABSTOP, 184, 18, 15, 12),
            (104, STATIC, SHOWN | SS_CENTER, 9, 33, 188, 11),
            (303, "RichEdit", HIDDEN | ES_MULTILINE | ES_READONLY | WS_VSCROLL, 4, 36, 197, 51),
            (302, LISTBOX, SHOWN | LBS_SORT | WS_VSCROLL | WS_TABSTOP, 4, 45, 193, 43),
            (301, LISTBOX, SHOWN | LBS_SORT | LBS_MULTIPLESEL | LBS_EXTENDEDSEL | WS_VSCROLL | WS_TABSTOP, 4, 45, 193, 43),
            (509, BUTTON, SHOWN | BS_GROUPBOX, 4, 89, 193, 23),
            (503, BUTTON, SHOWN | BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 10, 100, 60, 9),
            (502, BUTTON, SHOWN | BS_AUTORADIOBUTTON, 70, 100, 60, 9),
            (501, BUTTON, SHOWN | BS_AUTORADIOBUTTON, 130, 100, 60, 9),
            (1007, BUTTON, SHOWN | BS_AUTOCHECKBOX | WS_DISABLED | WS_GROUP | WS_TABSTOP, 4, 114, 193, 12),
            (105, "ZEL_URLText", SHOWN | WS_GROUP | SS_CENTER, 5, 132, 254, 10),  # inside the client area
            (1, BUTTON, SHOWN | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 211, 6, 47, 16),
            (2, BUTTON, SHOWN | BS_PUSHBUTTON | WS_TABSTOP, 211, 26, 47, 16),
            (103, BUTTON, SHOWN | BS_PUSHBUTTON | WS_TABSTOP, 211, 49, 47, 16),
            (9, BUTTON, SHOWN | BS_PUSHBUTTON | WS_TABSTOP, 211, 72, 47, 16),
            (10, BUTTON, SHOWN | BS_PUSHBUTTON | BS_MULTILINE | BS_CENTER | WS_TABSTOP, 208, 93, 53, 24),
            (102, STATIC, SHOWN | SS_ETCHEDVERT, 204, 5, 2, 121),
        ],
    },
    "EXTRACTING": {
        # modeless, so WS_VISIBLE: CreateDialog shows it
        "style": DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU,
        "position": (61, 40),
        "size": (194, 81),
        "controls": [
            (103, STATIC, SHOWN | SS_CENTER, 4, 12, 188, 8),
            (101, EDIT, SHOWN | ES_READONLY | ES_CENTER | WS_BORDER | ES_AUTOHSCROLL, 10, 23, 177, 14),
            (102, "msctls_progress32", SHOWN | PBS_SMOOTH | WS_BORDER, 10, 41, 178, 14),
            (2, BUTTON, SHOWN | BS_DEFPUSHBUTTON | WS_TABSTOP, 67, 58, 50, 16),
            (401, BUTTON, HIDDEN | BS_AUTOCHECKBOX | WS_TABSTOP, 49, 42, 141, 12),
            (6, BUTTON, HIDDEN | BS_DEFPUSHBUTTON | WS_TABSTOP, 43, 60, 50, 14),
            (7, BUTTON, HIDDEN | BS_PUSHBUTTON | WS_TABSTOP, 101, 60, 50, 14),
            (105, STATIC, SHOWN | SS_LEFT | WS_DISABLED, 4, 1, 38, 8),
            (0xFFFF, STATIC, SHOWN | SS_ETCHEDHORZ, 5, 5, 187, 4),  # its edge inside the client area
            (0xFFFF, STATIC, SHOWN | SS_ETCHEDHORZ, 3, 77, 188, 4),
        ],
    },
    "PASSWD": {
        "style": DS_MODALFRAME | DS_CENTER | DS_SETFONT | WS_POPUP | WS_CAPTION,  # no system menu
        "position": (6, 15),
        "size": (225, 36),
        "controls": [
            (101, EDIT, SHOWN | WS_BORDER | WS_TABSTOP | ES_PASSWORD | ES_AUTOHSCROLL, 5, 2, 213, 12),
            (1, BUTTON, SHOWN | BS_PUSHBUTTON | WS_TABSTOP, 85, 20, 54, 13),
        ],
    },
    "DLGNEW": {
        "style": DS_MODALFRAME | DS_CENTER | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU,
        "position": (157, 71),
        "size": (163, 83),
        "controls": [
            (101, STATIC, SHOWN | SS_LEFT, 7, 5, 74, 9),
            (3001, STATIC, SHOWN | SS_LEFT | WS_BORDER, 3, 16, 156, 15),
            (102, STATIC, SHOWN | SS_LEFT, 7, 37, 114, 9),
            (3002, EDIT, SHOWN | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_AUTOVSCROLL, 3, 48, 156, 15),
            (1, BUTTON, SHOWN | BS_DEFPUSHBUTTON | WS_TABSTOP, 51, 67, 50, 14),
            (2, BUTTON, SHOWN | BS_PUSHBUTTON | WS_TABSTOP, 106, 67, 50, 14),
        ],
    },
}

# Template texts that are not replaced at run time
TEMPLATE_TEXTS = {("MAINDIALOG", 775): "...", ("MAINDIALOG", 106): "MNICON", ("PASSWD", 1): "ok"}


def scan_start():
    with open(os.path.join(SOURCE_DIR, "resources", "sfx_layout.h")) as f:
        return int(re.search(r"#define ZAVVO_SCAN_START (\d+)", f.read()).group(1))


def read_u16z(data, at):
    """A UTF-16 name or an ordinal (0xFFFF, value) as in templates; returns (text, next offset)."""
    if struct.unpack_from("<H", data, at)[0] == 0xFFFF:
        return "#%d" % struct.unpack_from("<H", data, at + 2)[0], at + 4
    end = at
    while struct.unpack_from("<H", data, end)[0]:
        end += 2
    return data[at:end].decode("utf-16-le"), end + 2


# The only DLLs the stub may import (compared without regard to letter case).
ALLOWED_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "comctl32.dll", "comdlg32.dll", "shell32.dll",
                "advapi32.dll", "msvcrt.dll"}
DIRECTORY_BASE_RELOCATIONS = 5
REL_BASED_ABSOLUTE, REL_BASED_HIGHLOW = 0, 3


class Image:
    """The headers, sections, imports and base relocations of a PE file, as pefile reads them."""

    def __init__(self, data):
        self.data = data
        self.file = pefile.PE(data=data)
        header = self.file.FILE_HEADER
        optional = self.file.OPTIONAL_HEADER
        self.pe = self.file.DOS_HEADER.e_lfanew
        self.machine = header.Machine
        self.characteristics = header.Characteristics
        self.opt = optional.get_file_offset()
        self.magic = optional.Magic
        self.subsystem = optional.Subsystem
        self.dll_characteristics = optional.DllCharacteristics
        self.image_base = optional.ImageBase
        self.size_of_image = optional.SizeOfImage
        self.sections = [
            {"name": s.Name.rstrip(b"\0").decode("ascii", "replace"), "vsize": s.Misc_VirtualSize,
             "rva": s.VirtualAddress, "raw_size": s.SizeOfRawData, "raw_ptr": s.PointerToRawData}
            for s in self.file.sections
        ]

    def directory(self, index):
        entry = self.file.OPTIONAL_HEADER.DATA_DIRECTORY[index]
        return entry.VirtualAddress, entry.Size

    def offset_of(self, rva):
        return self.file.get_offset_from_rva(rva)

    def section(self, name):
        return next((s for s in self.sections if s["name"] == name), None)

    def imported_dlls(self):
        return [entry.dll.decode("latin-1") for entry in getattr(self.file, "DIRECTORY_ENTRY_IMPORT", [])]

    def base_relocations(self):
        """The RVAs of the HIGHLOW base relocations, in table order; any other kind but padding fails."""
        found = []
        for block in getattr(self.file, "DIRECTORY_ENTRY_BASERELOC", []):
            for entry in block.entries:
                if entry.type == REL_BASED_HIGHLOW:
                    found.append(entry.rva)
                elif entry.type != REL_BASED_ABSOLUTE:
                    raise AssertionError(f"base relocation of type {entry.type} at RVA {entry.rva:#x}")
        return found

    def checksum_field(self):
        return self.opt + 64  # CheckSum in the optional header

    def computed_checksum(self):
        return self.file.generate_checksum()


def align4(at):
    return (at + 3) & ~3


class Resources:
    """The three-level resource tree: type -> name -> language -> data."""

    def __init__(self, image):
        self.image = image
        rsrc = image.section(".rsrc")
        self.base = rsrc["raw_ptr"]
        self.rva = rsrc["rva"]
        self.entries = {}
        for rtype, tdir in self._directory(0):
            for name, ndir in self._directory(tdir):
                for lang, leaf in self._directory(ndir):
                    rva, size = struct.unpack_from("<II", image.data, self.base + leaf)
                    at = image.offset_of(rva)
                    self.entries[(rtype, name)] = (lang, image.data[at : at + size])

    def _directory(self, offset):
        data = self.image.data
        named, ids = struct.unpack_from("<HH", data, self.base + offset + 12)
        for i in range(named + ids):
            key, target = struct.unpack_from("<II", data, self.base + offset + 16 + 8 * i)
            if key & 0x80000000:
                at = self.base + (key & 0x7FFFFFFF)
                length = struct.unpack_from("<H", data, at)[0]
                key = data[at + 2 : at + 2 + 2 * length].decode("utf-16-le")
            yield key, target & 0x7FFFFFFF

    def get(self, rtype, name):
        return self.entries.get((rtype, name), (None, None))


def parse_dialog(data):
    style, _exstyle, count, x, y, cx, cy = struct.unpack_from("<IIHhhhh", data, 0)
    at = 18
    menu, at = read_u16z(data, at)
    wclass, at = read_u16z(data, at)
    title, at = read_u16z(data, at)
    font = None
    if style & DS_SETFONT:
        points = struct.unpack_from("<H", data, at)[0]
        face, at = read_u16z(data, at + 2)
        font = (points, face)
    controls = []
    for _ in range(count):
        at = align4(at)
        cstyle, _cex, cx_, cy_, cw, ch, cid = struct.unpack_from("<IIhhhhH", data, at)
        at += 18
        cclass, at = read_u16z(data, at)
        text, at = read_u16z(data, at)
        extra = struct.unpack_from("<H", data, at)[0]
        at += 2 + extra
        controls.append({"id": cid, "class": cclass, "style": cstyle, "rect": (cx_, cy_, cw, ch), "text": text})
    return {"style": style, "rect": (x, y, cx, cy), "menu": menu, "class": wclass, "title": title, "font": font,
            "controls": controls}


def parse_version_strings(data):
    """Returns (fixed file version tuple, {block name: {key: value}}, translation words)."""

    def node(at):
        length, value_length, kind = struct.unpack_from("<HHH", data, at)
        key, body = read_u16z(data, at + 6)
        body = align4(body)
        value_bytes = value_length * 2 if kind == 1 else value_length
        value = data[body : body + value_bytes]
        children = []
        child = align4(body + value_bytes)
        while child < at + length:
            sub = node(child)
            children.append(sub)
            child = align4(child + sub["length"])
        return {"length": length, "key": key, "value": value, "kind": kind, "children": children}

    root = node(0)
    fixed = root["value"]
    ms, ls = struct.unpack_from("<II", fixed, 8)
    version = (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    tables, translation = {}, None
    for child in root["children"]:
        if child["key"] == "StringFileInfo":
            for table in child["children"]:
                tables[table["key"]] = {
                    s["key"]: s["value"].decode("utf-16-le").rstrip("\0") for s in table["children"]
                }
        elif child["key"] == "VarFileInfo":
            translation = struct.unpack("<HH", child["children"][0]["value"][:4])
    return version, tables, translation


class StubImageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(STUB, "rb") as f:
            cls.data = f.read()
        cls.image = Image(cls.data)
        cls.resources = Resources(cls.image)

    def test_pe32_i386_gui_of_exactly_the_scan_start(self):
        self.assertEqual(len(self.data), scan_start())
        self.assertEqual(self.image.machine, 0x14C)
        self.assertEqual(self.image.magic, 0x10B)
        self.assertEqual(self.image.subsystem, 2, "Windows GUI subsystem")
        self.assertTrue(self.image.characteristics & 0x0002, "executable image")
        # whatever follows the last section is padding, and the configuration block starts after it
        end = max(s["raw_ptr"] + s["raw_size"] for s in self.image.sections)
        self.assertLessEqual(end, scan_start())
        self.assertEqual(self.data[end:], bytes(len(self.data) - end))

    def test_relocatable_and_marked_for_aslr_dep_and_terminal_server(self):
        image = self.image
        self.assertFalse(image.characteristics & 0x0001, "IMAGE_FILE_RELOCS_STRIPPED must be clear")
        # DYNAMIC_BASE 0x40, NX_COMPAT 0x100, TERMINAL_SERVER_AWARE 0x8000; nothing else
        self.assertEqual(image.dll_characteristics, 0x8140)
        # Windows 95 and NT 4 load images of subsystem version 4.0; later flags are ignored there
        major, minor = struct.unpack_from("<HH", self.data, image.opt + 48)
        self.assertEqual((major, minor), (4, 0))
        # The table lies in the data section's tail, or in a .reloc section of its own at the end
        # (the only section the builder's branding lets follow the resources); never in the
        # resources, which branding replaces.
        rva, size = image.directory(DIRECTORY_BASE_RELOCATIONS)
        holder = next(s for s in image.sections if s["rva"] <= rva < s["rva"] + s["vsize"])
        self.assertIn(holder["name"], (".idata", ".reloc"))
        self.assertLessEqual(rva + size, holder["rva"] + holder["vsize"])
        if holder["name"] == ".reloc":
            self.assertIs(image.sections[-1], holder, "a .reloc section comes last")
        else:
            self.assertEqual(rva + size, holder["rva"] + holder["vsize"], "the table ends the data section")
            self.assertEqual(image.sections[-1]["name"], ".rsrc")
        rvas = image.base_relocations()
        self.assertGreater(len(rvas), 500, "the code addresses its data and imports absolutely")
        self.assertEqual(len(set(rvas)), len(rvas), "no address relocated twice")
        low, high = image.image_base, image.image_base + image.size_of_image
        code = image.section(".text")
        for at in rvas:
            section = next(s for s in image.sections if s["rva"] <= at < s["rva"] + s["vsize"])
            self.assertNotEqual(section["name"], ".rsrc", f"RVA {at:#x}: resources hold no addresses")
            self.assertLessEqual(at + 4 - section["rva"], section["raw_size"], f"RVA {at:#x} has file bytes")
            value = struct.unpack_from("<I", self.data, image.offset_of(at))[0]
            self.assertTrue(low <= value < high, f"RVA {at:#x} holds {value:#x}, outside the image")
        # the code calls through the import table and addresses its data absolutely
        self.assertTrue(any(code["rva"] <= at < code["rva"] + code["vsize"] for at in rvas))

    def test_imports_only_system_dlls(self):
        dlls = [d.lower() for d in self.image.imported_dlls()]
        self.assertIn("kernel32.dll", dlls)
        self.assertIn("msvcrt.dll", dlls)
        self.assertEqual(set(dlls) - ALLOWED_DLLS, set())
        for dll in dlls:
            self.assertNotRegex(dll, r"libgcc|libstdc|winpthread|ucrt|api-ms-")

    def test_dos_stub_prints_the_framed_notice_and_exits(self):
        d = self.data
        e_cblp, e_cp, e_crlc, e_cparhdr = struct.unpack_from("<HHHH", d, 2)
        e_ss, e_sp, _csum, e_ip, e_cs, e_lfarlc = struct.unpack_from("<HHHHHH", d, 14)
        e_lfanew = struct.unpack_from("<I", d, 0x3C)[0]
        self.assertEqual((e_crlc, e_cparhdr, e_cs, e_ip, e_lfarlc), (0, 4, 0, 0, 0x40))
        load_size = e_cp * 512 - (512 - e_cblp if e_cblp else 0)  # bytes the DOS loader reads
        self.assertLessEqual(load_size, e_lfanew)
        self.assertEqual(e_lfanew % 8, 0)
        module = d[64:load_size]
        # push cs; pop ds; mov dx, notice; mov ah, 09h; int 21h; mov ax, 4C01h; int 21h
        self.assertEqual(module[:3], b"\x0e\x1f\xba")
        self.assertEqual(module[5:14], b"\xb4\x09\xcd\x21\xb8\x01\x4c\xcd\x21")
        notice_at = struct.unpack_from("<H", module, 3)[0]
        end = module.index(b"$", notice_at)
        self.assertEqual(end, len(module) - 1, "the notice ends the load module")
        notice = module[notice_at:end].decode("cp437")
        lines = notice.split("\r\n")
        self.assertEqual(lines[-1], "", "the notice ends with CR LF")
        frame = lines[:-1]
        self.assertTrue(frame[0].startswith("\u2554") and frame[0].endswith("\u2557"))
        self.assertTrue(frame[-1].startswith("\u255a") and frame[-1].endswith("\u255d"))
        self.assertTrue(all(line.startswith("\u2551") and line.endswith("\u2551") for line in frame[1:-1]))
        self.assertEqual(len({len(line) for line in frame}), 1, "a rectangular frame")
        text = " ".join(" ".join(line.strip("\u2551").split()) for line in frame[1:-1])
        self.assertIn("deve essere eseguito in Windows a 32 bit", text)
        # the stack lies inside the memory the header asks for
        min_alloc = struct.unpack_from("<H", d, 10)[0]
        self.assertLessEqual(e_ss * 16 + e_sp, len(module) + min_alloc * 16)
        self.assertGreaterEqual(e_ss * 16 + e_sp, len(module) + 64)

    def test_time_stamp_is_fixed_and_checksum_correct(self):
        # Reproducible: the time stamp is SOURCE_DATE_EPOCH of the build, else 0; the checksum is
        # that of the finished, padded file.
        d = self.data
        stamp = struct.unpack_from("<I", d, self.image.pe + 8)[0]
        self.assertIn(stamp, {0, int(os.environ.get("SOURCE_DATE_EPOCH", "0") or 0)})
        stored = struct.unpack_from("<I", d, self.image.checksum_field())[0]
        self.assertNotEqual(stored, 0)
        self.assertEqual(stored, self.image.computed_checksum())

    def test_version_block_is_italian_and_names_only_zavvo_and_vellicor(self):
        lang, data = self.resources.get(RT_VERSION, 1)
        self.assertIsNotNone(data)
        self.assertEqual(lang, LANG_ITALIAN)
        version, tables, translation = parse_version_strings(data)
        self.assertEqual(version, VERSION_QUAD)
        self.assertEqual(translation, (0x0410, 1252))
        self.assertEqual(list(tables), ["041004E4"])
        strings = tables["041004E4"]
        self.assertEqual(strings["FileDescription"], "Zavvo SFX (SelF-eXtracting archive)")
        dotted = ".".join(map(str, VERSION_QUAD))
        self.assertEqual(strings["FileVersion"], dotted)
        self.assertEqual(strings["ProductVersion"], dotted)
        self.assertEqual(strings["Compression"], "ZIP (Deflate)")
        self.assertIn("Translator", strings)
        # the resource script is CP1252: its "à" must arrive as U+00E0
        self.assertIn("comunit\u00e0", strings["Translator"])
        for key in ("CompanyName", "LegalCopyright", "ProductName", "Translator"):
            self.assertRegex(strings[key], r"Zavvo|Vellicor", key)
        # no other name: every capitalised word is ours or plain Italian/English
        words = set(re.findall(r"\b[A-Z][A-Za-z]+", " ".join(strings.values())))
        self.assertEqual(words - {"Zavvo", "Vellicor", "SFX", "SelF", "ZIP", "Deflate", "Copyright", "C",
                                  "Traduzione"}, set())

    def test_manifest_as_invoker_windows_7_to_11_common_controls_6(self):
        _, data = self.resources.get(RT_MANIFEST, 1)
        self.assertIsNotNone(data)
        root = ET.fromstring(data)
        ns = {"v1": "urn:schemas-microsoft-com:asm.v1", "v3": "urn:schemas-microsoft-com:asm.v3",
              "c": "urn:schemas-microsoft-com:compatibility.v1"}
        level = root.find(".//v3:requestedExecutionLevel", ns)
        self.assertEqual(level.get("level"), "asInvoker")
        os_ids = {e.get("Id").lower() for e in root.findall(".//c:supportedOS", ns)}
        self.assertEqual(os_ids, {
            "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  # Windows 7
            "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  # Windows 8
            "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  # Windows 8.1
            "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  # Windows 10 and 11
        })
        identity = root.find("v1:assemblyIdentity", ns)
        self.assertEqual(identity.get("version"), ".".join(map(str, VERSION_QUAD)))
        deps = root.findall(".//v1:dependentAssembly/v1:assemblyIdentity", ns)
        self.assertEqual([(d.get("name"), d.get("version")) for d in deps],
                         [("Microsoft.Windows.Common-Controls", "6.0.0.0")])

    def test_manifest_declares_system_dpi_awareness(self):
        # Windows reads each setting only in its own namespace, inside asm.v3 application/windowsSettings:
        # dpiAware (Vista to 8.1) and dpiAwareness (10 and later, which then ignores dpiAware).
        _, data = self.resources.get(RT_MANIFEST, 1)
        root = ET.fromstring(data)
        settings = root.findall("{urn:schemas-microsoft-com:asm.v3}application/"
                                "{urn:schemas-microsoft-com:asm.v3}windowsSettings")
        self.assertEqual(len(settings), 1)
        aware = settings[0].findall("{http://schemas.microsoft.com/SMI/2005/WindowsSettings}dpiAware")
        awareness = settings[0].findall("{http://schemas.microsoft.com/SMI/2016/WindowsSettings}dpiAwareness")
        self.assertEqual([e.text for e in aware], ["true"])
        self.assertEqual([e.text for e in awareness], ["system"])

    def test_dialog_templates_follow_the_tables(self):
        for name, want in DIALOGS.items():
            with self.subTest(dialog=name):
                lang, data = self.resources.get(RT_DIALOG, name)
                self.assertIsNotNone(data, name)
                self.assertEqual(lang, LANG_ITALIAN)
                got = parse_dialog(data)
                self.assertEqual(got["style"], want["style"], f"{name} style {got['style']:#x}")
                self.assertEqual(got["rect"][2:], want["size"])
                if "position" in want:
                    self.assertEqual(got["rect"][:2], want["position"])
                self.assertEqual(got["font"], (8, "MS Sans Serif"))
                self.assertEqual((got["menu"], got["class"]), ("", ""))
                # class names are compared as Windows does, without regard to letter case
                rows = [(c["id"], c["class"].lower(), c["style"]) + c["rect"] for c in got["controls"]]
                self.assertEqual(rows, [(i, cls.lower()) + tuple(rest) for i, cls, *rest in want["controls"]])
                for c in got["controls"]:
                    self.assertEqual(c["text"], TEMPLATE_TEXTS.get((name, c["id"]), ""), (name, c["id"]))

    def test_icon_is_32x32(self):
        _, group = self.resources.get(RT_GROUP_ICON, "MNICON")
        self.assertIsNotNone(group)
        count = struct.unpack_from("<H", group, 4)[0]
        self.assertGreaterEqual(count, 1)
        width, height, _, _, planes, bits, _, icon_id = struct.unpack_from("<BBBBHHIH", group, 6)
        self.assertEqual((width, height), (32, 32))
        _, icon = self.resources.get(RT_ICON, icon_id)
        size, w, h = struct.unpack_from("<Iii", icon, 0)
        self.assertEqual((size, w, h), (40, 32, 64))

    def test_cursor_is_a_32x32_monochrome_hand_with_hot_spot_5_0(self):
        _, group = self.resources.get(RT_GROUP_CURSOR, "URLHAND")
        self.assertIsNotNone(group)
        self.assertEqual(struct.unpack_from("<HHH", group, 0), (0, 2, 1))
        width, height, _, _, size, cursor_id = struct.unpack_from("<HHHHIH", group, 6)
        self.assertEqual((width, height), (32, 64))  # a cursor group counts both masks in the height
        _, cursor = self.resources.get(RT_CURSOR, cursor_id)
        hot_x, hot_y = struct.unpack_from("<HH", cursor, 0)
        self.assertEqual((hot_x, hot_y), (5, 0))
        header, w, h, planes, bits = struct.unpack_from("<IiiHH", cursor, 4)
        self.assertEqual((header, w, h, planes, bits), (40, 32, 64, 1, 1))
        masks = cursor[4 + 40 + 8 :]  # after the two palette entries
        xor_mask, and_mask = masks[:128], masks[128:256]

        def pixel(mask, x, y):  # bottom-up rows of 4 bytes
            row = mask[(31 - y) * 4 : (31 - y) * 4 + 4]
            return (row[x // 8] >> (7 - x % 8)) & 1

        self.assertEqual(pixel(and_mask, hot_x, hot_y), 0, "the hot spot lies on the hand, not on the background")
        drawn = sum(1 - pixel(and_mask, x, y) for x in range(32) for y in range(32))
        white = sum(pixel(xor_mask, x, y) for x in range(32) for y in range(32))
        self.assertGreater(drawn, 100)
        self.assertGreater(white, 50)

    def test_texts_are_code_page_1252(self):
        # "Il programma verrà chiuso." of the internal-error message, in the shell's texts
        self.assertTrue(b"verr\xe0 chiuso" in self.data, "CP1252 byte 0xE0 for \u00e0")
        self.assertFalse("verr\u00e0".encode("utf-8") in self.data, "no UTF-8 texts")

    def test_finishing_refuses_a_stub_larger_than_the_scan_start(self):
        unpadded = os.path.join(BUILD_DIR, "zavvo-sfx-unpadded.exe")
        rebased = os.path.join(BUILD_DIR, "zavvo-sfx-rebased.exe")
        if not os.path.exists(unpadded) or not os.path.exists(rebased):
            self.skipTest("no unpadded stub")
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, "stub.exe")
            small = subprocess.run([sys.executable, os.path.join(SOURCE_DIR, "tools", "finish_stub.py"),
                                    unpadded, rebased, out, "4096"], capture_output=True, text=True)
            self.assertNotEqual(small.returncode, 0)
            self.assertIn("more than the scan start 4096", small.stderr)
            self.assertFalse(os.path.exists(out))
            again = subprocess.run([sys.executable, os.path.join(SOURCE_DIR, "tools", "finish_stub.py"),
                                    unpadded, rebased, out, str(scan_start())], capture_output=True, text=True)
            self.assertEqual(again.returncode, 0, again.stderr)
            self.assertIn("unpadded size", again.stdout)
            with open(out, "rb") as f:
                self.assertEqual(f.read(), self.data, "finishing is deterministic")

    def test_relocations_are_refused_when_the_two_links_differ_otherwise(self):
        unpadded = os.path.join(BUILD_DIR, "zavvo-sfx-unpadded.exe")
        rebased = os.path.join(BUILD_DIR, "zavvo-sfx-rebased.exe")
        if not os.path.exists(unpadded) or not os.path.exists(rebased):
            self.skipTest("no unpadded stub")
        with open(unpadded, "rb") as f:
            one = f.read()
        with open(rebased, "rb") as f:
            two = bytearray(f.read())
        self.assertEqual(len(finish_stub.derive_relocations(one, bytes(two))), len(self.image.base_relocations()))
        # a byte of code that is no address changed in the second link: the pair is refused
        code = Image(one).section(".text")
        at = next(i for i in range(code["raw_ptr"] + 64, code["raw_ptr"] + code["raw_size"]) if one[i] == two[i])
        two[at] ^= 0x55
        with self.assertRaises(finish_stub.StubError):
            finish_stub.derive_relocations(one, bytes(two))
        # two links at the same base have nothing to compare
        with self.assertRaises(finish_stub.StubError):
            finish_stub.derive_relocations(one, one)


def main():
    global BUILD_DIR, STUB
    if len(sys.argv) != 2:
        sys.exit("usage: stub_image_check.py WIN32_BUILD_DIR")
    BUILD_DIR = sys.argv[1]
    STUB = os.path.join(BUILD_DIR, "zavvo-sfx.exe")
    if not os.path.exists(STUB):
        print(f"stub image check: {STUB} not built; skipped")
        sys.exit(SKIPPED)
    program = unittest.main(argv=sys.argv[:1], exit=False, verbosity=2)
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
