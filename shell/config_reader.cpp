// Finds and reads the configuration block of the running executable. The block is searched for in a
// fixed window behind the stub's own size, re-read from its offset together with the archive's "PK",
// and handed to the portable parser; every failure has its message box, with "Errore.." as caption
// except the last, which names the archive title just read.
#include <windows.h>

#include <stdlib.h>
#include <string.h>

#include "resources/sfx_layout.h"
#include "shell/config_block.h"
#include "shell/shell_globals.h"
#include "shell/startup.h"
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
};

// Closes the file, frees the work buffer and shows the failure. Returns 0.
int FailReading(BlockReading* reading, const char* text, const char* caption) {
    if (reading->file != INVALID_HANDLE_VALUE) {
        CloseHandle(reading->file);
    }
    free(reading->buffer);
    MessageBoxA(NULL, text, caption, MB_OK | MB_ICONSTOP);
    return 0;
}

// Bytes read at offset: fewer than count at the end of the file, 0 when nothing could be read.
DWORD ReadAt(HANDLE file, DWORD offset, void* buffer, DWORD count) {
    DWORD got = 0;
    if (SetFilePointer(file, static_cast<LONG>(offset), NULL, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !ReadFile(file, buffer, count, &got, NULL)) {
        return 0;
    }
    return got;
}

// The block's file offset from the scan window, or 0 (the window never starts at offset 0).
DWORD LocateBlock(BlockReading* reading) {
    memset(reading->buffer, 0, ZAVVO_SCAN_WINDOW);
    if (ReadAt(reading->file, ZAVVO_SCAN_START, reading->buffer, ZAVVO_SCAN_WINDOW) == 0) {
        return 0;  // the file ends at or before the scan start
    }
    int position = FindBlockMagic(reading->buffer, ZAVVO_SCAN_WINDOW);
    return position < 0 ? 0 : ZAVVO_SCAN_START + static_cast<DWORD>(position);
}

const char* FailureText(int result) {
    if (result == kBlockWrongVersion) {
        return kTextWrongBlockVersion;
    }
    return result == kBlockNoArchive ? kTextUnknownCompression : kTextWrongFileSize;
}

}  // namespace

int ReadConfigurationBlock(void) {
    BlockReading reading = {INVALID_HANDLE_VALUE, static_cast<unsigned char*>(malloc(kWorkBufferSize))};
    if (!reading.buffer) {
        return FailReading(&reading, kTextOutOfMemory, kTextErrorCaption);
    }
    char path[kModulePathSize];
    GetModuleFileNameA(gApp.instance, path, sizeof path);
    path[sizeof path - 1] = 0;  // not terminated when cut
    reading.file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, NULL);
    if (reading.file == INVALID_HANDLE_VALUE) {
        return FailReading(&reading, kTextArchiveReadError, kTextErrorCaption);
    }
    DWORD blockOffset = LocateBlock(&reading);
    if (blockOffset == 0 || ReadAt(reading.file, blockOffset, reading.buffer, kBlockHeaderSize) != kBlockHeaderSize ||
        memcmp(reading.buffer, "MPV", 3) != 0) {
        return FailReading(&reading, kTextWrongFileSize, kTextErrorCaption);
    }
    if (reading.buffer[kBlockVersionOffset] != kBlockFormatVersion) {
        return FailReading(&reading, kTextWrongBlockVersion, kTextErrorCaption);
    }
    unsigned blockLength = reading.buffer[kBlockLengthOffset] | (reading.buffer[kBlockLengthOffset + 1] << 8);
    void* grown = realloc(reading.buffer, blockLength + kGrowthMargin);
    if (!grown) {
        return FailReading(&reading, kTextOutOfMemory, kTextErrorCaption);
    }
    reading.buffer = static_cast<unsigned char*>(grown);
    unsigned imageSize = blockLength + kSignatureSize;
    if (ReadAt(reading.file, blockOffset, reading.buffer, imageSize) != imageSize) {
        return FailReading(&reading, kTextWrongFileSize, kTextErrorCaption);
    }
    unsigned archiveStart = 0;
    int result = ParseConfigurationBlock(reading.buffer, imageSize, gShell, &archiveStart);
    if (result != kBlockOk) {
        return FailReading(&reading, FailureText(result),
                           result == kBlockNoArchive ? gShell->title : kTextErrorCaption);
    }
    CloseHandle(reading.file);
    free(reading.buffer);
    lstrcpyA(gApp.archivePath, path);
    gApp.archiveOffset = blockOffset + archiveStart;
    return 1;
}
