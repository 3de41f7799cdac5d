// Finds and reads the configuration block of the running executable. The block is searched for in a
// fixed window behind the stub's own image, re-read from its offset together with the archive's "PK",
// and handed to the portable parser; every failure has its message box, with "Errore.." as caption
// except the last, which names the archive title just read.
#include <windows.h>

#include <stdlib.h>
#include <string.h>

#include "resources/sfx_layout.h"
#include "shell/config_block.h"
#include "shell/image_extent.h"
#include "shell/shell_globals.h"
#include "shell/config_reader.h"
#include "shell/texts.h"

namespace {

enum : unsigned {
    kWorkBufferSize = 32768,
    kModulePathSize = 256,
    kBlockVersionOffset = 5,
    kBlockLengthOffset = 6,
    kSignatureSize = 2,  // "PK" read together with the block
    kGrowthMargin = 5,   // the grown buffer holds block length + 5 bytes
};

struct BlockReading {
    HANDLE file;
    unsigned char* buffer;
    char path[kModulePathSize];
    DWORD blockOffset;
    unsigned archiveStart;  // position of "PK" in the block
};

// Bytes read at offset: fewer than count at the end of the file, 0 when nothing could be read.
DWORD ReadAt(HANDLE file, DWORD offset, void* buffer, DWORD count) {
    DWORD got = 0;
    if (SetFilePointer(file, static_cast<LONG>(offset), NULL, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !ReadFile(file, buffer, count, &got, NULL)) {
        return 0;
    }
    return got;
}

// The block's file offset from the scan window behind the stub's own image, or 0 (the window never
// starts at offset 0). Damaged headers give no scan start and so no block.
DWORD LocateBlock(BlockReading* reading) {
    DWORD headLength = ReadAt(reading->file, 0, reading->buffer, kImageHeadSize);
    DWORD scanStart = FindScanStart(reading->buffer, headLength);
    memset(reading->buffer, 0, ZAVVO_SCAN_WINDOW);
    if (scanStart == 0 || ReadAt(reading->file, scanStart, reading->buffer, ZAVVO_SCAN_WINDOW) == 0) {
        return 0;  // the file ends at or before the scan start
    }
    int position = FindBlockMagic(reading->buffer, ZAVVO_SCAN_WINDOW);
    return position < 0 ? 0 : scanStart + static_cast<DWORD>(position);
}

const char* ParseFailureText(int result) {
    if (result == kBlockWrongVersion) {
        return kTextWrongBlockVersion;
    }
    return result == kBlockNoArchive ? kTextUnknownCompression : kTextWrongFileSize;
}

// Opens the executable, finds the block and parses it into gShell. Returns null, or the failure text.
const char* LoadBlock(BlockReading* reading) {
    GetModuleFileNameA(gApp.instance, reading->path, kModulePathSize);
    reading->path[kModulePathSize - 1] = 0;  // not terminated when cut
    reading->file = CreateFileA(reading->path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, NULL);
    if (reading->file == INVALID_HANDLE_VALUE) {
        return kTextArchiveReadError;
    }
    DWORD offset = LocateBlock(reading);
    reading->blockOffset = offset;
    unsigned char* header = reading->buffer;
    // The header read here starts with the "MPV" just found; the parser checks it again on the full image.
    if (offset == 0 || ReadAt(reading->file, offset, header, kBlockHeaderSize) != kBlockHeaderSize) {
        return kTextWrongFileSize;
    }
    if (header[kBlockVersionOffset] != kBlockFormatVersion) {
        return kTextWrongBlockVersion;
    }
    unsigned imageSize = (header[kBlockLengthOffset] | (header[kBlockLengthOffset + 1] << 8)) + kSignatureSize;
    void* grown = realloc(reading->buffer, imageSize + kGrowthMargin - kSignatureSize);
    if (!grown) {
        return kTextOutOfMemory;  // the old buffer is still there and freed by the caller
    }
    reading->buffer = static_cast<unsigned char*>(grown);
    if (ReadAt(reading->file, offset, reading->buffer, imageSize) != imageSize) {
        return kTextWrongFileSize;
    }
    int result = ParseConfigurationBlock(reading->buffer, imageSize, gShell, &reading->archiveStart);
    return result == kBlockOk ? NULL : ParseFailureText(result);
}

}  // namespace

int ReadConfigurationBlock(void) {
    BlockReading reading;
    reading.file = INVALID_HANDLE_VALUE;
    reading.buffer = static_cast<unsigned char*>(malloc(kWorkBufferSize));
    const char* failure = reading.buffer ? LoadBlock(&reading) : kTextOutOfMemory;
    if (reading.file != INVALID_HANDLE_VALUE) {
        CloseHandle(reading.file);
    }
    free(reading.buffer);
    if (failure) {
        // Only the compression failure comes after the title is known.
        const char* caption = failure == kTextUnknownCompression ? gShell->title : kTextErrorCaption;
        if (!gApp.command.silent) {
            MessageBoxA(NULL, failure, caption, MB_OK | MB_ICONSTOP);
        }
        return 0;
    }
    lstrcpyA(gApp.archivePath, reading.path);
    gApp.archiveOffset = reading.blockOffset + reading.archiveStart;
    return 1;
}
