#!/usr/bin/env python3
"""The stub's MS-DOS program: an MZ header and 14 bytes of real-mode code that print a framed
Italian notice through INT 21h AH=09h and end with INT 21h AH=4Ch (exit code 1).

The notice is written in code page 437 (the frame uses its double-line box characters, which
code page 850 has at the same places); it holds no '$', the terminator of AH=09h.

Usage: dos_stub.py OUTPUT   (writes the stub alone, for inspection; finish_stub.py imports it)
"""

import struct
import sys

NOTICE_LINES = [
    "Zavvo SFX - archivio autoestraente",
    "",
    "Questo programma deve essere eseguito",
    "in Windows a 32 bit.",
]

HEADER_SIZE = 64  # e_cparhdr = 4 paragraphs; e_lfanew is the last field
E_LFANEW_OFFSET = 0x3C
STACK_BYTES = 256


def notice_text():
    """The framed notice as printed: CR LF line ends, code page 437 box characters."""
    width = max(len(line) for line in NOTICE_LINES) + 4
    top = "\u2554" + "\u2550" * width + "\u2557"
    bottom = "\u255a" + "\u2550" * width + "\u255d"
    body = ["\u2551  " + line.ljust(width - 2) + "\u2551" for line in NOTICE_LINES]
    return "\r\n".join([top] + body + [bottom]) + "\r\n"


def code(message_offset):
    """Real-mode code at the start of the load module (CS:IP = load segment:0)."""
    return bytes(
        [
            0x0E,  # push cs
            0x1F,  # pop ds            ; DS = CS: the notice follows the code
            0xBA,  # mov dx, message_offset
        ]
    ) + struct.pack("<H", message_offset) + bytes(
        [
            0xB4, 0x09,  # mov ah, 09h      ; print the '$'-terminated string at DS:DX
            0xCD, 0x21,  # int 21h
            0xB8, 0x01, 0x4C,  # mov ax, 4C01h  ; end the program with exit code 1
            0xCD, 0x21,  # int 21h
        ]
    )


CODE_SIZE = len(code(0))


def dos_stub(e_lfanew=0):
    """The whole MS-DOS stub, padded to a multiple of 8 bytes (where the PE header may start).
    e_lfanew is written into the header; pass the stub's own length to place the PE header right
    behind it (stub_length() gives it)."""
    message = notice_text().encode("cp437") + b"$"
    if b"$" in message[:-1]:
        raise ValueError("the notice must not contain '$'")
    module = code(CODE_SIZE) + message
    image_size = HEADER_SIZE + len(module)  # what the DOS loader reads
    stack_top = (len(module) + STACK_BYTES + 1) & ~1
    min_alloc = (stack_top - len(module) + 15) // 16  # paragraphs beyond the load module
    header = struct.pack(
        "<2sHHHHHHHHHHHHH",
        b"MZ",
        image_size % 512,  # e_cblp: bytes in the last page
        (image_size + 511) // 512,  # e_cp: pages
        0,  # e_crlc: no relocations
        HEADER_SIZE // 16,  # e_cparhdr
        min_alloc,  # e_minalloc
        0xFFFF,  # e_maxalloc
        0,  # e_ss (relative to the load segment)
        stack_top,  # e_sp
        0,  # e_csum
        0,  # e_ip
        0,  # e_cs
        0x40,  # e_lfarlc: a new-executable header follows (Windows looks for it)
        0,  # e_ovno
    )
    header = header.ljust(E_LFANEW_OFFSET, b"\0") + struct.pack("<I", e_lfanew)
    stub = header + module
    return stub.ljust((len(stub) + 7) & ~7, b"\0")


def stub_length():
    return len(dos_stub())


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: dos_stub.py OUTPUT")
    with open(sys.argv[1], "wb") as f:
        f.write(dos_stub(stub_length()))


if __name__ == "__main__":
    main()
