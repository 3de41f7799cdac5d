// ListArchiveMembers: the shell's own small reader of the central directory, for the member lists.
// It reads the file's tail once, then one fixed header and one name per entry; member data are never
// touched. Every length from the archive is checked against the bytes actually read before it is used.
#include <windows.h>

#include "engine/name_charset.h"
#include "engine/zip_records.h"
#include "shell/archive_tail.h"
#include "shell/archive_listing.h"
#include "shell/shell_globals.h"

enum : unsigned {
    kTailBufferSize = kMaxTailRead + 2,  // the tail read and a terminator behind the comment
    kNameBufferSize = 516,               // longer names are cut to 515 characters; the rest is skipped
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

static bool SkipBytes(HANDLE file, DWORD count) {
    return SetFilePointer(file, (LONG)count, NULL, FILE_CURRENT) != INVALID_SET_FILE_POINTER;
}

// The comment lies right behind the end record; only the bytes actually read are shown, however long
// the record says it is. The tail buffer has room for the terminator behind them.
static void ShowArchiveComment(HWND dialog, unsigned char* tail, unsigned tailSize, unsigned endRecord) {
    unsigned length = GetU16(tail + endRecord + kEndCommentLength);
    unsigned start = endRecord + kEndRecordSize;
    if (length > tailSize - start)
        length = tailSize - start;
    if (length == 0 || !gShell->showArchiveComment)
        return;
    tail[start + length] = 0;
    MessageBoxA(dialog, (const char*)tail + start, gShell->title, MB_OK | MB_ICONINFORMATION);
}

// One central header and its name into both lists. The buffer holds at least kNameBufferSize bytes.
static bool ListCentralEntry(HANDLE file, unsigned entry, unsigned char* buffer) {
    if (!ReadExactly(file, buffer, kCentralHeaderSize) || buffer[0] != 'P' || buffer[1] != 'K' ||
        buffer[2] != kSigCentral3 || buffer[3] != kSigCentral4)
        return false;
    gApp.totalMemberSize += GetU32(buffer + kCentralUncompressedSize);
    unsigned nameLength = GetU16(buffer + kCentralNameLength);
    unsigned skip = GetU16(buffer + kCentralExtraLength) + GetU16(buffer + kCentralCommentLength);
    unsigned flags = GetU16(buffer + kCentralFlags);
    // The whole "version made by" field: names from NTFS hosts are OEM only when written by 5.0.
    unsigned madeBy = kNameMadeByField | (buffer[kCentralMadeByHost] << 8) | buffer[kCentralMadeByVersion];
    if (nameLength == 0)
        return false;
    if (nameLength > kNameBufferSize - 1) {
        skip += nameLength - (kNameBufferSize - 1);
        nameLength = kNameBufferSize - 1;
    }
    char* name = (char*)buffer;
    if (!ReadExactly(file, name, nameLength))
        return false;
    name[nameLength] = 0;
    ConvertArchiveName(name, kNameBufferSize, flags, madeBy);
    return AddMemberName(entry, name) && SkipBytes(file, skip);
}

static int ListFromOpenArchive(HWND dialog, HANDLE file, uint32_t archiveOffset, unsigned char* tail) {
    DWORD sizeHigh = 0;
    DWORD sizeLow = GetFileSize(file, &sizeHigh);
    if (sizeLow == INVALID_FILE_SIZE && GetLastError() != NO_ERROR)
        return 0;
    uint64_t length = ((uint64_t)sizeHigh << 32) | sizeLow;
    unsigned t = length < kMaxTailRead ? (unsigned)length : kMaxTailRead;
    if (!SeekTo(file, length - t) || !ReadExactly(file, tail, t))
        return 0;
    int endRecord = FindListingEndRecord(tail, t);
    if (endRecord < 0)
        return 0;
    const unsigned char* end = tail + endRecord;
    if (GetU16(end + kEndDiskNumber) != GetU16(end + kEndDirectoryDisk))
        return 0;
    unsigned entries = GetU16(end + kEndTotalEntries);
    uint64_t directory = (uint64_t)archiveOffset + GetU32(end + kEndDirectoryOffset);
    ShowArchiveComment(dialog, tail, t, (unsigned)endRecord);
    if (!SeekTo(file, directory))
        return 0;
    PrepareMemberList(dialog);
    for (unsigned i = 0; i < entries; i++) {
        if (!ListCentralEntry(file, i, tail))
            return 0;
    }
    OrderMemberList(entries);
    return 1;
}

int ListArchiveMembers(HWND dialog, const char* archivePath, uint32_t archiveOffset) {
    gApp.totalMemberSize = 0;
    HANDLE file = CreateFileA(archivePath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    int listed = 0;
    // One buffer serves the tail, then each central header and name (both far smaller).
    unsigned char* tail = static_cast<unsigned char*>(HeapAlloc(GetProcessHeap(), 0, kTailBufferSize));
    if (tail) {
        listed = ListFromOpenArchive(dialog, file, archiveOffset, tail);
        HeapFree(GetProcessHeap(), 0, tail);
    }
    CloseHandle(file);
    return listed;
}
