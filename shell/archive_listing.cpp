// ListArchiveMembers: the shell's own reads of the central directory, for the member lists. It reads
// the file's tail once, then the central directory in large pieces; member data are never touched. The
// records are taken apart by the engine's parser (engine/central_directory.h, which also says how the
// listing's entry numbers match the engine's). Every length from the archive is checked against the
// bytes actually read before it is used.
#include <windows.h>
#include <string.h>

#include "engine/central_directory.h"
#include "engine/name_charset.h"
#include "engine/zip_records.h"
#include "shell/archive_listing.h"
#include "shell/shell_globals.h"

enum : unsigned {
    kTailBufferSize = kEndSearchWindow + 2,  // the tail read and a terminator behind the comment
    kNameBufferSize = kListedNameSize,       // longer names are cut to 515 characters; the rest is skipped
};

static bool ReadExactly(HANDLE file, void* buffer, DWORD count) {
    DWORD got = 0;
    return ReadFile(file, buffer, count, &got, NULL) && got == count;
}

static bool SeekTo(HANDLE file, uint64_t position) {
    LONG high = (LONG)(position >> 32);
    SetLastError(NO_ERROR);  // INVALID_SET_FILE_POINTER is also a valid low half
    return SetFilePointer(file, (LONG)(uint32_t)position, &high, FILE_BEGIN) != INVALID_SET_FILE_POINTER ||
           GetLastError() == NO_ERROR;
}

// The central directory is read in pieces of the buffer's size (under Wine every file call costs
// more than the bytes it brings): each entry's header and name are taken from the bytes read.
struct DirectoryReader {
    HANDLE file;
    unsigned char* buffer;  // kTailBufferSize bytes
    DWORD next;             // the first byte not yet taken
    DWORD end;              // the bytes read into the buffer
};

// count bytes (at most kNameBufferSize) from the directory, or NULL when the file ends before them.
static const unsigned char* TakeBytes(DirectoryReader* r, DWORD count) {
    DWORD kept = r->end - r->next;
    if (kept < count) {
        memmove(r->buffer, r->buffer + r->next, kept);
        DWORD got = 0;
        if (!ReadFile(r->file, r->buffer + kept, kTailBufferSize - kept, &got, NULL) || kept + got < count) {
            return NULL;
        }
        r->next = 0;
        r->end = kept + got;
    }
    const unsigned char* bytes = r->buffer + r->next;
    r->next += count;
    return bytes;
}

static bool SkipBytes(DirectoryReader* r, DWORD count) {
    DWORD kept = r->end - r->next;
    if (count <= kept) {
        r->next += count;
        return true;
    }
    r->next = r->end = 0;
    return SetFilePointer(r->file, (LONG)(count - kept), NULL, FILE_CURRENT) != INVALID_SET_FILE_POINTER;
}

// The comment lies right behind the end record; only the bytes actually read are shown, however long
// the record says it is. The tail buffer has room for the terminator behind them.
static void ShowArchiveComment(HWND dialog,
                               unsigned char* tail,
                               unsigned tailSize,
                               unsigned endRecord,
                               const EndRecord& end) {
    unsigned length = end.commentLength;
    unsigned start = endRecord + kEndRecordSize;
    if (length > tailSize - start) {
        length = tailSize - start;
    }
    if (length == 0 || !gShell->showArchiveComment) {
        return;
    }
    tail[start + length] = 0;
    MessageBoxA(dialog, (const char*)tail + start, gShell->title, MB_OK | MB_ICONINFORMATION);
}

// One central header and its name into both lists.
static bool ListCentralEntry(DirectoryReader* reader, unsigned entry) {
    const unsigned char* bytes = TakeBytes(reader, kCentralHeaderSize);
    if (!bytes || !HasCentralSignature(bytes)) {
        return false;
    }
    CentralHeader header;
    UnpackCentralHeader(bytes, &header);
    gApp.totalMemberSize += header.uncompressedSize;
    unsigned nameLength = header.nameLength;
    unsigned skip = header.extraLength + header.commentLength;
    unsigned flags = header.flags;
    // The whole "version made by" field: names from NTFS hosts are OEM only when written by 5.0.
    unsigned madeBy = kNameMadeByField | (header.madeByHost << 8) | header.madeByVersion;
    if (nameLength == 0) {
        return false;
    }
    if (nameLength > kNameBufferSize - 1) {
        skip += nameLength - (kNameBufferSize - 1);
        nameLength = kNameBufferSize - 1;
    }
    bytes = TakeBytes(reader, nameLength);
    if (!bytes) {
        return false;
    }
    char name[kNameBufferSize];
    memcpy(name, bytes, nameLength);
    name[nameLength] = 0;
    ConvertArchiveName(name, kNameBufferSize, flags, madeBy);
    return AddMemberName(entry, name) && SkipBytes(reader, skip);
}

static int ListFromOpenArchive(HWND dialog, HANDLE file, uint32_t archiveOffset, unsigned char* tail) {
    DWORD sizeHigh = 0;
    DWORD sizeLow = GetFileSize(file, &sizeHigh);
    if (sizeLow == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
        return 0;
    }
    uint64_t length = ((uint64_t)sizeHigh << 32) | sizeLow;
    unsigned t = length < kEndSearchWindow ? (unsigned)length : kEndSearchWindow;
    if (!SeekTo(file, length - t) || !ReadExactly(file, tail, t)) {
        return 0;
    }
    int endRecord = FindEndRecordInTail(tail, t);
    if (endRecord < 0) {
        return 0;
    }
    EndRecord end;
    UnpackEndRecord(tail + endRecord, &end);
    if (end.diskNumber != end.directoryDisk) {
        return 0;
    }
    unsigned entries = end.totalEntries;
    uint64_t directory = (uint64_t)archiveOffset + end.directoryOffset;
    ShowArchiveComment(dialog, tail, t, (unsigned)endRecord, end);
    if (!SeekTo(file, directory)) {
        return 0;
    }
    PrepareMemberList(dialog, entries);
    DirectoryReader reader = {file, tail, 0, 0};
    for (unsigned i = 0; i < entries; i++) {
        if (!ListCentralEntry(&reader, i)) {
            return 0;
        }
    }
    OrderMemberList(entries);
    return 1;
}

int ListArchiveMembers(HWND dialog, const char* archivePath, uint32_t archiveOffset) {
    gApp.totalMemberSize = 0;
    HANDLE file = CreateFileA(archivePath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        return 0;
    }
    int listed = 0;
    // One buffer serves the tail, then the pieces of the central directory.
    unsigned char* tail = static_cast<unsigned char*>(HeapAlloc(GetProcessHeap(), 0, kTailBufferSize));
    if (tail) {
        listed = ListFromOpenArchive(dialog, file, archiveOffset, tail);
        HeapFree(GetProcessHeap(), 0, tail);
    }
    CloseHandle(file);
    return listed;
}
