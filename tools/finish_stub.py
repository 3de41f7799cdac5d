#!/usr/bin/env python3
"""Finishes the linked stub: drops its dead unwind tables, gives it its base relocations, puts our
MS-DOS program in place of the linker's, checks the imports, checks the size against the scan start,
pads the file with zeros to exactly the scan start, and seals it: the PE time stamp fixed
(SOURCE_DATE_EPOCH, else 0) and the PE checksum computed over the final bytes, so that two builds of
the same sources are the same bytes. Prints the unpadded size and the size of each section.

Usage: finish_stub.py [--oversize=warn] UNPADDED.exe REBASED.exe OUTPUT.exe SCAN_START
  REBASED.exe      the same link at another image base (a multiple of 64 KiB away)
  --oversize=warn  a stub larger than the scan start is written unpadded with a warning instead of
                   failing (for development builds only: such a stub is not a valid product)

Base relocations: the linker of the toolchain crashes when it writes them for this link (LTO with
a lean start-up), so the stub is linked twice without them, at two image bases, and every 32-bit
word of the section data that differs between the two by exactly the distance of the bases is an
absolute address. The list is proved before it is used: applying it to the first image must give
the second byte for byte, and placed (add_relocations says where); the image is then marked
DYNAMIC_BASE (NX_COMPAT and TERMINAL_SERVER_AWARE come from the link).

The configuration block is looked for at the stub's own file size, so the padded size is part of
the file format: a stub that does not fit fails the build rather than moving the block.
The PE headers move to just behind the new MS-DOS stub (e_lfanew); they stay inside SizeOfHeaders,
which is grown by whole file-alignment units (and every section's raw data moved) only when needed.
"""

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dos_stub  # noqa: E402

# The only DLLs the stub may import (compared without regard to letter case).
ALLOWED_DLLS = {
    "kernel32.dll",
    "user32.dll",
    "gdi32.dll",
    "comctl32.dll",
    "comdlg32.dll",
    "shell32.dll",
    "advapi32.dll",
    "msvcrt.dll",
}

IMAGE_FILE_MACHINE_I386 = 0x14C
PE32_MAGIC = 0x10B
COFF_SIZE = 20
SECTION_SIZE = 40
# Offsets inside the PE32 optional header
OPT_SIZE_OF_INITIALIZED_DATA = 8
OPT_IMAGE_BASE = 28
OPT_SECTION_ALIGNMENT = 32
OPT_FILE_ALIGNMENT = 36
OPT_SIZE_OF_IMAGE = 56
OPT_SIZE_OF_HEADERS = 60
OPT_CHECKSUM = 64
OPT_SUBSYSTEM = 68
OPT_DLL_CHARACTERISTICS = 70
OPT_DATA_DIRECTORIES = 96
DIR_IMPORT = 1
DIR_SECURITY = 4  # the one directory whose address is a file offset
DIR_BASE_RELOCATIONS = 5
DIR_DEBUG = 6
IMAGE_FILE_RELOCS_STRIPPED = 0x0001
IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE = 0x0040
IMAGE_REL_BASED_ABSOLUTE = 0  # padding entry
IMAGE_REL_BASED_HIGHLOW = 3  # a 32-bit address
RELOC_CHARACTERISTICS = 0x42000040  # initialised data, discardable, readable
PAGE = 0x1000  # one relocation block per page


class StubError(Exception):
    pass


def u16(data, offset):
    return struct.unpack_from("<H", data, offset)[0]


def u32(data, offset):
    return struct.unpack_from("<I", data, offset)[0]


class PeImage:
    """The parts of a PE32 file that the finishing step and the image tests read."""

    def __init__(self, data):
        self.data = data
        if len(data) < 64 or data[:2] != b"MZ":
            raise StubError("not an MZ executable")
        self.pe = u32(data, 0x3C)
        if self.pe + 24 > len(data) or data[self.pe : self.pe + 4] != b"PE\0\0":
            raise StubError("no PE signature at e_lfanew")
        coff = self.pe + 4
        self.machine = u16(data, coff)
        self.section_count = u16(data, coff + 2)
        self.characteristics = u16(data, coff + 18)
        optional_size = u16(data, coff + 16)
        self.opt = coff + COFF_SIZE
        self.magic = u16(data, self.opt)
        if self.machine != IMAGE_FILE_MACHINE_I386 or self.magic != PE32_MAGIC:
            raise StubError("not a PE32 i386 image")
        self.image_base = u32(data, self.opt + OPT_IMAGE_BASE)
        self.section_alignment = u32(data, self.opt + OPT_SECTION_ALIGNMENT)
        self.file_alignment = u32(data, self.opt + OPT_FILE_ALIGNMENT)
        self.size_of_image = u32(data, self.opt + OPT_SIZE_OF_IMAGE)
        self.dll_characteristics = u16(data, self.opt + OPT_DLL_CHARACTERISTICS)
        self.size_of_headers = u32(data, self.opt + OPT_SIZE_OF_HEADERS)
        self.subsystem = u16(data, self.opt + OPT_SUBSYSTEM)
        self.directory_count = u32(data, self.opt + OPT_DATA_DIRECTORIES - 4)
        self.section_table = self.opt + optional_size
        self.headers_end = self.section_table + SECTION_SIZE * self.section_count
        self.sections = []
        for i in range(self.section_count):
            at = self.section_table + SECTION_SIZE * i
            name = data[at : at + 8].rstrip(b"\0").decode("ascii", "replace")
            vsize, rva, raw_size, raw_ptr = struct.unpack_from("<IIII", data, at + 8)
            self.sections.append(
                {"name": name, "vsize": vsize, "rva": rva, "raw_size": raw_size, "raw_ptr": raw_ptr, "at": at}
            )

    def directory(self, index):
        if index >= self.directory_count:
            return 0, 0
        return struct.unpack_from("<II", self.data, self.opt + OPT_DATA_DIRECTORIES + 8 * index)

    def offset_of(self, rva):
        for s in self.sections:
            if s["rva"] <= rva < s["rva"] + max(s["vsize"], s["raw_size"]):
                return rva - s["rva"] + s["raw_ptr"]
        raise StubError(f"RVA {rva:#x} lies in no section")

    def c_string(self, rva):
        at = self.offset_of(rva)
        end = self.data.index(b"\0", at)
        return self.data[at:end].decode("latin-1")

    def imported_dlls(self):
        rva, _ = self.directory(DIR_IMPORT)
        dlls = []
        if rva == 0:
            return dlls
        at = self.offset_of(rva)
        while True:
            descriptor = struct.unpack_from("<IIIII", self.data, at)
            if not any(descriptor):
                return dlls
            dlls.append(self.c_string(descriptor[3]))
            at += 20

    def section(self, name):
        return next((s for s in self.sections if s["name"] == name), None)

    def base_relocations(self):
        """The RVAs of the image's HIGHLOW base relocations, in table order."""
        rva, size = self.directory(DIR_BASE_RELOCATIONS)
        found = []
        if rva == 0:
            return found
        at = self.offset_of(rva)
        end = at + size
        while at + 8 <= end:
            page, block = struct.unpack_from("<II", self.data, at)
            if block < 8 or at + block > end:
                raise StubError(f"base relocation block at RVA {page:#x} has size {block}")
            for (entry,) in struct.iter_unpack("<H", self.data[at + 8 : at + block]):
                kind = entry >> 12
                if kind == IMAGE_REL_BASED_HIGHLOW:
                    found.append(page + (entry & 0xFFF))
                elif kind != IMAGE_REL_BASED_ABSOLUTE:
                    raise StubError(f"base relocation of type {kind} at RVA {page:#x}")
            at += block
        return found


def drop_unwind_tables(data):
    """Returns the image without the file bytes of its unwind tables (.eh_frame, which a stripped
    image names ".eh_fram"). The stub is linked without the C runtime's start-up code, so nothing
    registers these tables, and the stub uses no exceptions: they are dead weight that libgcc and
    libmsvcrt objects bring along. The section header stays, with no raw data, so the virtual
    layout is unchanged (the loader maps zeros there); the data of later sections moves down."""
    image = PeImage(data)
    if u32(data, image.pe + 4 + 8):
        raise StubError("the image has a COFF symbol table; link the stub with -s")
    out = bytearray(data)
    removed = 0
    for s in image.sections:
        if not s["name"].startswith(".eh_fram") or not s["raw_size"]:
            continue
        start = s["raw_ptr"] - removed
        del out[start : start + s["raw_size"]]
        removed += s["raw_size"]
        struct.pack_into("<II", out, s["at"] + 16, 0, 0)  # SizeOfRawData, PointerToRawData
        for later in image.sections:
            if later["raw_ptr"] > s["raw_ptr"]:
                field = later["at"] + 20
                struct.pack_into("<I", out, field, u32(out, field) - s["raw_size"])
    return bytes(out)


def align_up(value, alignment):
    return (value + alignment - 1) // alignment * alignment


def derive_relocations(data, rebased):
    """Returns the RVAs of the absolute addresses in image DATA, found by comparing it with the
    same link at another base. The distance must be a multiple of 64 KiB with a non-zero third
    byte, so the first byte of an address that differs is always its third one."""
    a, b = PeImage(data), PeImage(rebased)
    delta = (b.image_base - a.image_base) & 0xFFFFFFFF
    if delta & 0xFFFF or not delta & 0xFF0000:
        raise StubError(f"the rebased image is {delta:#x} away; needs a multiple of 64 KiB with a non-zero third byte")
    layout = lambda image: [(s["name"], s["rva"], s["vsize"], s["raw_size"]) for s in image.sections]
    if layout(a) != layout(b) or len(data) != len(rebased):
        raise StubError("the rebased link has another layout; it must differ only in its image base")
    rvas = []
    for sa, sb in zip(a.sections, b.sections):
        one = data[sa["raw_ptr"] : sa["raw_ptr"] + sa["raw_size"]]
        two = rebased[sb["raw_ptr"] : sb["raw_ptr"] + sb["raw_size"]]
        at = 0
        while True:
            at = next((i for i in range(at, len(one)) if one[i] != two[i]), -1)
            if at < 0:
                break
            start = at - 2
            if start < 0 or start + 4 > len(one) or (u32(two, start) - u32(one, start)) & 0xFFFFFFFF != delta:
                raise StubError(f"{sa['name']}+{at:#x} differs between the links but holds no address")
            rvas.append(sa["rva"] + start)
            at = start + 4
    check = bytearray(data)
    for rva in rvas:
        at = a.offset_of(rva)
        struct.pack_into("<I", check, at, (u32(check, at) + delta) & 0xFFFFFFFF)
    for s in a.sections:  # outside the sections only the header's base and checksum may differ
        lo, hi = s["raw_ptr"], s["raw_ptr"] + s["raw_size"]
        if check[lo:hi] != rebased[lo:hi]:
            raise StubError(f"the relocations do not turn {s['name']} into the rebased link's")
    return rvas


def relocation_blocks(rvas):
    """The .reloc data: one block per 4 KiB page, each of a 4-byte multiple."""
    out = bytearray()
    pages = {}
    for rva in sorted(rvas):
        pages.setdefault(rva & ~(PAGE - 1), []).append(rva & (PAGE - 1))
    for page, offsets in sorted(pages.items()):
        entries = [IMAGE_REL_BASED_HIGHLOW << 12 | o for o in offsets]
        if len(entries) % 2:
            entries.append(IMAGE_REL_BASED_ABSOLUTE << 12)
        out += struct.pack("<II", page, 8 + 2 * len(entries))
        out += struct.pack(f"<{len(entries)}H", *entries)
    return bytes(out)


def add_relocations(data, rvas):
    """Returns the image with the base relocations of RVAS, marked as an image that may be loaded
    anywhere. The table goes behind the data of the data section (.idata) when it fits there in
    the pages the section has already, and the sections behind it move down in the file only: that
    costs on average 256 bytes less than a .reloc section of its own, padded to 512 by itself. The
    loader finds it through its directory entry, whatever section holds it. When it does not fit,
    it becomes a .reloc section after the last one (the builder's branding, which replaces the
    resources, moves such a section along)."""
    image = PeImage(data)
    if image.directory(DIR_BASE_RELOCATIONS)[0] or image.section(".reloc"):
        raise StubError("the image has relocations already; link it with --disable-reloc-section")
    if image.directory_count <= DIR_BASE_RELOCATIONS:
        raise StubError("the image has no base relocation directory entry")
    blocks = relocation_blocks(rvas)
    index = next((i for i, s in enumerate(image.sections) if s["name"] == ".idata"), None)
    if index is not None and index + 1 < len(image.sections):
        host, following = image.sections[index], image.sections[index + 1]
        at = align_up(host["vsize"], 4)
        if host["vsize"] <= host["raw_size"] and host["rva"] + at + len(blocks) <= following["rva"]:
            out = inside_section(data, image, index, at, blocks)
            close_gap(out, image, index)
            return mark_relocatable(out, image, host["rva"] + at, len(blocks), None)
        out = bytearray(data)
        close_gap(out, image, index)
        data = bytes(out)
    return own_section(data, image, blocks)


def close_gap(out, image, index):
    """Grows the virtual size of section INDEX up to the next section in OUT: the linker script leaves
    room for the relocations behind the data section, and the loader takes no hole between sections
    (the grown tail is memory the loader zeroes; the file does not hold it)."""
    host, following = image.sections[index], image.sections[index + 1]
    vsize = u32(out, host["at"] + 8)
    if host["rva"] + align_up(vsize, image.section_alignment) < following["rva"]:
        struct.pack_into("<I", out, host["at"] + 8, following["rva"] - host["rva"])


def inside_section(data, image, index, at, blocks):
    """DATA with BLOCKS at offset AT of section INDEX's data, the file data of later sections moved."""
    host = image.sections[index]
    vsize = at + len(blocks)
    raw_size = align_up(vsize, image.file_alignment)
    shift = raw_size - host["raw_size"]
    end = host["raw_ptr"] + host["raw_size"]
    body = bytearray(data[host["raw_ptr"] : host["raw_ptr"] + at].ljust(at, b"\0")) + blocks
    out = bytearray(data[: host["raw_ptr"]]) + body.ljust(raw_size, b"\0") + data[end:]
    struct.pack_into("<I", out, host["at"] + 8, vsize)
    struct.pack_into("<I", out, host["at"] + 16, raw_size)
    for later in image.sections[index + 1 :]:
        if later["raw_ptr"]:
            struct.pack_into("<I", out, later["at"] + 20, later["raw_ptr"] + shift)
    initialised = u32(out, image.opt + OPT_SIZE_OF_INITIALIZED_DATA)
    struct.pack_into("<I", out, image.opt + OPT_SIZE_OF_INITIALIZED_DATA, initialised + shift)
    return out


def own_section(data, image, blocks):
    """DATA with a .reloc section after its last one holding BLOCKS."""
    first_raw = min((s["raw_ptr"] for s in image.sections if s["raw_size"]), default=len(data))
    if image.headers_end + SECTION_SIZE > min(first_raw, image.size_of_headers):
        raise StubError("no room for one more section header")
    last = image.sections[-1]
    rva = align_up(last["rva"] + max(last["vsize"], last["raw_size"]), image.section_alignment)
    raw_ptr = align_up(len(data), image.file_alignment)
    raw_size = align_up(len(blocks), image.file_alignment)
    out = bytearray(data.ljust(raw_ptr, b"\0"))
    out += blocks.ljust(raw_size, b"\0")
    header = struct.pack("<8sIIIIIIHHI", b".reloc", len(blocks), rva, raw_size, raw_ptr, 0, 0, 0, 0,
                         RELOC_CHARACTERISTICS)
    out[image.headers_end : image.headers_end + SECTION_SIZE] = header
    struct.pack_into("<H", out, image.pe + 4 + 2, image.section_count + 1)
    initialised = u32(out, image.opt + OPT_SIZE_OF_INITIALIZED_DATA)
    struct.pack_into("<I", out, image.opt + OPT_SIZE_OF_INITIALIZED_DATA, initialised + raw_size)
    return mark_relocatable(out, image, rva, len(blocks), align_up(rva + len(blocks), image.section_alignment))


def mark_relocatable(out, image, rva, size, size_of_image):
    """Points the base relocation directory at the table, clears RELOCS_STRIPPED and sets
    DYNAMIC_BASE; SIZE_OF_IMAGE when the image grew."""
    struct.pack_into("<H", out, image.pe + 4 + 18, image.characteristics & ~IMAGE_FILE_RELOCS_STRIPPED)
    opt = image.opt
    if size_of_image:
        struct.pack_into("<I", out, opt + OPT_SIZE_OF_IMAGE, size_of_image)
    struct.pack_into("<H", out, opt + OPT_DLL_CHARACTERISTICS,
                     image.dll_characteristics | IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE)
    struct.pack_into("<II", out, opt + OPT_DATA_DIRECTORIES + 8 * DIR_BASE_RELOCATIONS, rva, size)
    return bytes(out)


def place_dos_stub(data):
    """Returns the image with our MS-DOS stub at its head and the PE headers right behind it."""
    image = PeImage(data)
    if image.directory(DIR_SECURITY)[0]:
        raise StubError("a signed image cannot be finished (the signature would break)")
    stub = dos_stub.dos_stub(dos_stub.stub_length())
    headers = data[image.pe : image.headers_end]
    needed = len(stub) + len(headers)
    first_raw = min((s["raw_ptr"] for s in image.sections if s["raw_size"]), default=len(data))
    old_headers = image.size_of_headers
    align = image.file_alignment
    new_headers = max(old_headers, (needed + align - 1) // align * align)
    shift = new_headers - old_headers
    if shift and first_raw < old_headers:
        raise StubError("section data overlaps the headers; cannot move it")

    out = bytearray(stub + headers)
    pe = len(stub)
    opt = pe + 4 + COFF_SIZE
    if shift:
        # Grow the header area and move every section's raw data (and what points at it) along.
        struct.pack_into("<I", out, opt + OPT_SIZE_OF_HEADERS, new_headers)
        for i, s in enumerate(image.sections):
            if s["raw_ptr"]:
                struct.pack_into("<I", out, pe + (s["at"] - image.pe) + 20, s["raw_ptr"] + shift)
        symbols = u32(out, pe + 4 + 8)
        if symbols:
            struct.pack_into("<I", out, pe + 4 + 8, symbols + shift)
        debug_rva, debug_size = image.directory(DIR_DEBUG)
        if debug_rva:
            raise StubError("the image has a debug directory; link the stub with -s")
    out = out.ljust(new_headers, b"\0")
    out += data[old_headers:]
    return bytes(out)


def time_stamp():
    """The PE time stamp of a reproducible build: SOURCE_DATE_EPOCH when it is set, else 0 (the
    linker's own is the time of the link)."""
    value = os.environ.get("SOURCE_DATE_EPOCH", "")
    if not value:
        return 0
    if not value.isdigit() or int(value) > 0xFFFFFFFF:
        raise StubError(f"SOURCE_DATE_EPOCH={value!r} is not a time the PE header holds (0 to 2^32-1)")
    return int(value)


def seal(padded):
    """Returns the padded stub with its fixed time stamp and then its checksum, computed over the
    final bytes (the checksum counts the file's length)."""
    image = PeImage(padded)
    out = bytearray(padded)
    struct.pack_into("<I", out, image.pe + 4 + 4, time_stamp())  # COFF TimeDateStamp
    set_checksum(out, image.opt + OPT_CHECKSUM)
    return bytes(out)


def set_checksum(out, field):
    """The PE image checksum: 16-bit one's-complement style sum with the field itself counted as
    zero, plus the file length."""
    struct.pack_into("<I", out, field, 0)
    padded = bytes(out) + b"\0" * (len(out) & 1)
    total = 0
    for (word,) in struct.iter_unpack("<H", padded):
        total += word
        total = (total & 0xFFFF) + (total >> 16)
    total = (total & 0xFFFF) + (total >> 16)
    struct.pack_into("<I", out, field, (total + len(out)) & 0xFFFFFFFF)


def check_imports(image):
    bad = [dll for dll in image.imported_dlls() if dll.lower() not in ALLOWED_DLLS]
    if bad:
        raise StubError("the stub imports DLLs that are not part of Windows: " + ", ".join(bad))


def describe(name, image, size, scan_start):
    parts = ", ".join(f"{s['name']} {s['raw_size']}" for s in image.sections)
    return (
        f"{name}: unpadded size {size} bytes of {scan_start} (headroom {scan_start - size}); "
        f"headers {image.size_of_headers}, {parts}; {len(image.base_relocations())} relocations "
        f"({image.directory(DIR_BASE_RELOCATIONS)[1]} bytes), "
        f"DllCharacteristics {image.dll_characteristics:#06x}"
    )


def finish(unpadded_path, rebased_path, output_path, scan_start, oversize_fails=True):
    with open(unpadded_path, "rb") as f:
        data = f.read()
    with open(rebased_path, "rb") as f:
        rebased = f.read()
    rvas = derive_relocations(data, rebased)
    trimmed = drop_unwind_tables(data)
    # Addresses inside the dropped tables are dead with them: the loader would patch zeros.
    kept = [s for s in PeImage(trimmed).sections if s["raw_size"]]
    rvas = [r for r in rvas if any(s["rva"] <= r < s["rva"] + s["raw_size"] for s in kept)]
    finished = place_dos_stub(add_relocations(trimmed, rvas))
    image = PeImage(finished)
    check_imports(image)
    print(describe(os.path.basename(output_path), image, len(finished), scan_start))
    if len(finished) > scan_start:
        problem = (
            f"the stub is {len(finished)} bytes, {len(finished) - scan_start} more than the scan start "
            f"{scan_start}: make it smaller (the configuration block is looked for at that offset)"
        )
        if oversize_fails:
            if os.path.exists(output_path):
                os.remove(output_path)  # never leave an old, valid-looking stub behind
            raise StubError(problem)
        print(f"finish_stub: WARNING: {problem}; written unpadded", file=sys.stderr)
    temporary = output_path + ".tmp"
    with open(temporary, "wb") as f:
        f.write(seal(finished.ljust(scan_start, b"\0")))
    os.replace(temporary, output_path)


def main():
    args = sys.argv[1:]
    oversize_fails = True
    if args and args[0].startswith("--oversize="):
        if args[0] not in ("--oversize=warn", "--oversize=fail"):
            sys.exit("finish_stub: --oversize takes warn or fail")
        oversize_fails = args.pop(0) == "--oversize=fail"
    if len(args) != 4:
        sys.exit("usage: finish_stub.py [--oversize=warn] UNPADDED.exe REBASED.exe OUTPUT.exe SCAN_START")
    try:
        finish(args[0], args[1], args[2], int(args[3]), oversize_fails)
    except (StubError, OSError, ValueError) as error:
        sys.exit(f"finish_stub: {args[0]}: {error}")


if __name__ == "__main__":
    main()
