// Every engine routine shared between engine files, in one list, whoever implements it:
// entry, reader, loop and member output (engine_entry, archive_reader, extract_loop, member_output);
// the Deflate decoder (inflate); CRC-32 and decryption (crc32, zip_crypt); output names, file finishing
// and security (output_names, file_finish, security). Routines work on gEngine; few take arguments.
#ifndef ZAVVO_ENGINE_ENGINE_H
#define ZAVVO_ENGINE_ENGINE_H

#include <stdint.h>

#include "engine/engine_state.h"

// Entry, options, callbacks (engine_entry.cpp).
// Zeroes the engine state record and installs the driver's callback table (see CallbackTable).
EngineState* ResetEngine(const CallbackTable* driver);
int ExtractArchive(void);
void ReleaseEngine(void);
int PrintMessage(EngineState* engine, char* text, unsigned length, int flags);
int ReadInput(EngineState* engine, char* buffer, int* count, int flags);
void PauseOutput(EngineState* engine, const char* prompt, int flags);
int QueryPassword(EngineState* engine,
                  int* retries,
                  char* password,
                  int size,
                  const char* archiveName,
                  const char* memberName);
// Sends text (may be empty) through the message callback; the text buffer must have room for one more byte.
int SendMessageText(char* text, unsigned length, int flags);
// Sends an empty diagnostic: the failure points of the engine whose texts are empty.
void SendDiagnostic(int flags);
// Reads the answer to a console question through the input callback into the answer buffer, which
// keeps its previous content when nothing could be read. Non-zero when an answer was read.
int ReadConsoleAnswer(void);

// Archive locator and central directory reader (archive_reader.cpp).
enum StringMode { kStringSkip = 0, kStringName = 2, kStringExtra = 3 };
int ProcessArchive(void);
int FindEndRecord(int searchLength);
int SeekArchive(int32_t offset);
// Positions the reader at file offset r (no leading-bytes correction), reading its block unless it is
// the one loaded. 0, or 51 when the block read gives no data.
int LoadArchivePosition(int32_t r);
unsigned ReadArchiveBytes(void* destination, unsigned count);
int ReadArchiveString(unsigned length, int mode);
int ProcessCentralHeader(void);
int ReadCentralHeader(void);
int ReadLocalHeader(void);
// Result bits of ScanExtraTimes.
enum { kExtraModTime = 1, kExtraAccessTime = 2, kExtraCreateTime = 4, kExtraIds = 0x100 };
struct UnixTimes {
    int32_t access;
    int32_t modification;
    int32_t creation;
};
struct OwnerIds {
    uint16_t user;
    uint16_t group;
};
unsigned ScanExtraTimes(const uint8_t* extra,
                        unsigned length,
                        int central,
                        uint32_t dosDateTime,
                        UnixTimes* times,
                        OwnerIds* ids);
// Frees the extra-field copy (null is fine).
void ReleaseExtraField(void);

// Member selection and extraction loop (extract_loop.cpp).
int ExtractSelectedMembers(void);
// The current member's output path below the extraction folder (the destination folder option),
// or the whole path when it does not lie below it: what a host shows for an extracted member.
const char* ExtractedMemberPath(void);
int StoreMemberInfo(void);

// Member decoding and output stream (member_output.cpp).
int ExtractMember(void);
int FlushOutput(const uint8_t* bytes, uint32_t count);
int ReadInputByte(void);
// Outside memory-target mode, with the input buffer used up, room at least one archive block and the
// member holding one more: whole archive blocks of the member, at most room bytes, read straight to
// target (decrypted), the reader left as refills of the buffer would leave it. Answers the bytes read,
// or 0 (the archive's end) or -1 (a read error) where a refill would end. The stub does not use it.
int ReadStoredRun(uint8_t* target, unsigned room);
void LimitInputToMember(void);
void RestoreInputRemainder(void);
// Open the archive (kResultNotFound when it cannot be opened) or the member's output file, replacing
// an existing one (kResultCreateFailed when that fails).
ResultCode OpenArchiveFile(void);
ResultCode OpenOutputFile(void);
int HandleWriteFailure(void);
char* DisplayName(const char* name, char* buffer);
bool HasWildcard(const char* name);
// HasWildcard, counting only names with an unescaped-wildcard "*" or "?": the archive and output
// names, where "[" is an ordinary character of a real file name.
bool HasFileWildcard(const char* name);
int ExtractMemoryBlock(uint8_t* target, uint32_t targetSize, const uint8_t* block, uint32_t blockSize);
int WriteMemoryOutput(const uint8_t* bytes, uint32_t count);

// A test run (options.testOnly): members are decoded and checked, nothing is created. Only the
// Linux tools test; in the stub the answer is the constant 0 and the branches cost nothing.
inline int IsTestOnlyRun(void) {
#if defined(_WIN32)
    return 0;
#else
    return gEngine.options.testOnly;
#endif
}

// The inline fast path of the member byte input: bytes already in the buffer are taken (and were
// decrypted) once; an empty buffer calls ReadInputByte. Answers 0..255, or -1 at the member's end.
inline int NextInputByte(void) {
    if (--gEngine.inputCount >= 0)
        return *gEngine.inputPointer++;
    return ReadInputByte();
}

// Deflate decoder (inflate.cpp): decodes the member's whole stream; ResultOfDecode gives the member's
// result code for each decoder result (0, 2, 6 or 80).
DecodeResult DecodeDeflate(void);
int ResultOfDecode(DecodeResult r);
int ReleaseFixedTables(void);

// CRC-32 and traditional decryption (crc32.cpp, zip_crypt.cpp).
uint32_t UpdateCrc32(uint32_t crc, const uint8_t* bytes, unsigned count);
const uint32_t* AcquireCrcTable(void);
void ReleaseCrcTable(void);
void SeedKeys(const char* password);
int StepKeys(int plain);
int KeystreamByte(void);
int CheckMemberPassword(const char* advancePassword);
int TryPassword(const uint8_t* header);
int TestPasswordHeader(const uint8_t* header, const char* password);

// Output names and directories (output_names.cpp).
enum PathMode {
    kPathSetRoot = 0,
    kPathBegin = 1,
    kPathAddDirectory = 2,
    kPathAddFileName = 3,
    kPathTake = 4,
    kPathFreeRoot = 5
};
int MapOutputName(void);
int BuildOutputPath(char* text, int mode);
int SetRoot(char* folder);
int FreeRoot(void);

// Output file finishing and existing-file checks (file_finish.cpp).
// The current member's times from its local extra field or its DOS time, for the output path in the
// name buffer. Answers which were filled: 1 modification, 2 access, 4 creation.
unsigned GetMemberFileTimes(uint64_t* modification, uint64_t* access, uint64_t* creation);
void CloseOutputFile(void);
int GetFileInfo(const char* path, FileStatus* status);
int CheckExistingFile(const char* name);

// Security descriptors and console input (security.cpp).
int RestoreSecurity(const char* path, const uint8_t* extra, unsigned length);
void FlushDirectorySecurity(void);
int ReadConsoleKey(void);

#endif
