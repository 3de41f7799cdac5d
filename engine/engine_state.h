// The engine state record: the one global record every engine routine works on, its groups in a fixed
// order (options first, path-building state last). Also the callback table, the message flags, the result
// codes and the in-memory ZIP records. Fields the decoder, the decryption and the name builder own come
// from codec_state.h and names_state.h so those files never include each other.
#ifndef ZAVVO_ENGINE_ENGINE_STATE_H
#define ZAVVO_ENGINE_ENGINE_STATE_H

#include <stdint.h>
#include <stdio.h>

#include "engine/codec_state.h"
#include "engine/names_state.h"

// Result codes of a run or of one member: 0 is success, larger values are worse where combined.
enum ResultCode {
    kResultOk = 0,
    kResultWarning = 1,         // empty archive, cut name, some wrong passwords, write failure answered "y"
    kResultError = 2,           // the run went on: locator corrections, bad local header, data/CRC errors
    kResultSevere = 3,          // directory signature missing, negative position, header unreadable
    kResultNoMemory = 4,        // input or output buffer or CRC table
    kResultPasswordMemory = 5,  // out of memory in the password handling
    kResultInflateMemory = 6,   // the Deflate decoder ran out of memory
    kResultNotFound = 9,        // archive missing, a folder, unopenable, or a wildcard name
    kResultRootMemory = 10,     // out of memory while setting up the destination root
    kResultNothingSelected = 11,
    kResultCreateFailed = 50,     // output file not created/replaced, or a write failed
    kResultEarlyEnd = 51,         // the archive ended early, or a read of it failed
    kResultArchiveIsFolder = 76,  // internal; reported as 9
    kResultDirectoryEntry = 77,   // internal; the loop skips the member
    kResultVolumeLabel = 78,      // internal; the loop skips the member
    kResultCancelled = 80,
    kResultUnsupported = 81,
    kResultWrongPassword = 82,
    kResultBadMethod = 220,
};

// Message flags passed with every message; PrintMessage ignores the others (0x80 questions, 0x400).
enum MessageFlags {
    kMsgError = 0x01,  // goes to the standard error stream
    kMsgNewLineBefore = 0x20,
    kMsgNewLineAfter = 0x40,
    kMsgQuestion = 0x80,
    kMsgDiagnostic = 0x400,
};

enum {
    kBatchSize = 64,          // member records per directory pass
    kSlideSize = 32768,       // output / history window
    kInputSize = 8192,        // one archive block
    kInputAllocation = 8196,  // the block, the 3-byte hold area and a spare byte
    kOutputAllocation = 65537,
    kNameSize = 260,  // name buffer: at most 259 characters and the terminator
    kAnswerSize = 10,
    kAnswerReadLength = 8,  // console answers are read up to this many characters
    kPasswordSize = 81,     // 80 characters and the terminator
};

struct EngineState;

// The callback table: the one record of what the engine asks of whoever drives it (the Windows shell,
// the terminal host of zavvo-unsfx, the test hosts). A driver hands its record to ResetEngine, which
// copies it; the engine never reads standard input and calls no routine a driver defines by name.
// Every entry is required. Entries 1 to 4 receive the engine state record first; the engine's own
// routines for them are PrintMessage, ReadInput, PauseOutput and QueryPassword (engine.h).
typedef int (*MessageCallback)(EngineState* engine, char* text, unsigned length, int flags);
// Console answers: stores at most *count - 1 characters of one answer line, terminated, without its
// line end, and their number in *count. Answers 1 when a line was read; 0 when nothing could be read,
// with 0 in *count and the buffer unchanged.
typedef int (*InputCallback)(EngineState* engine, char* buffer, int* count, int flags);
typedef void (*PauseCallback)(EngineState* engine, const char* prompt, int flags);
typedef int (*PasswordCallback)(EngineState* engine,
                                int* retries,
                                char* password,
                                int size,
                                const char* archiveName,
                                const char* memberName);
// Once per flushed block, before it is written. Non-zero: the user cancelled.
typedef int (*ProgressCallback)(const char* outputPath);
// Before an existing file would be replaced under the ask policy. Non-zero: replace it.
typedef int (*OverwriteCallback)(const char* outputPath);
// Leaves at most size - 1 characters, terminated, in password (QueryPassword's prompt).
typedef void (*AskPasswordCallback)(char* password, unsigned size, const char* memberName);
// The selectable member list (the main dialog's list 301 on Windows): one item for every central
// directory entry, listed in the directory's order. entry counts the entries from 0 in that order, so
// the driver reaches an entry's item without searching the list by name. Selection: above 0 when the
// entry's item is selected; 0 when it is not, or the entry has no item. Delete: the entry's item
// leaves the list (nothing when it has none); ExtractedMemberPath (engine.h) tells the member's path.
typedef int (*MemberSelectionCallback)(unsigned entry);
typedef void (*DeleteMemberCallback)(unsigned entry);

struct CallbackTable {
    MessageCallback message;                        // PrintMessage: diagnostics and console questions
    InputCallback input;                            // ReadInput: the answers to console questions
    PauseCallback pause;                            // PauseOutput
    PasswordCallback password;                      // QueryPassword
    ProgressCallback progress;                      // ShowProgress, from FlushOutput
    OverwriteCallback overwrite;                    // AskOverwrite, from the extraction loop
    AskPasswordCallback askPassword;                // AskPassword, from QueryPassword
    MemberSelectionCallback listedMemberSelection;  // ListedMemberSelection: is the entry wanted
    DeleteMemberCallback deleteListedMember;        // DeleteListedMember, after an error-free member
};

// The driver's run state that the engine touches directly; the driver clears it before a run.
struct HostShared {
    uint32_t outputByteCounter;  // bytes passed to FlushOutput's progress step this run
    int cancelFlag;              // set by FlushOutput when the progress entry reports a cancel
    char textBuffer[772];        // shared scratch text of the driver's dialogs
};

// Group 1. Fields the host does not set stay 0 from ResetEngine.
struct EngineOptions {
    char* destinationFolder;      // "/" separators, one closing "/" that SetRoot removes in place; null = none
    const char* advancePassword;  // never set by the hosts: always prompt
    int neverOverwrite;           // skip existing files without asking
    int alwaysOverwrite;          // counter: replace existing files without asking; VMS question skipped
    int quietLevel;               // counter, at least 1 for every run
    unsigned includeCount;        // name patterns: always 0 here (selection through the host's member list)
    unsigned excludeCount;
    int processAll;                  // 0: the host's member list decides which members are wanted
    int extract;                     // with a destination folder, makes ProcessArchive set up the root
    const char* const* includeList;  // null-terminated; ResetEngine installs { "*", null }
    const char* const* excludeList;  // null-terminated; ResetEngine installs { null }
    const char* messageArchiveName;  // replaces the archive file name in the not-found diagnostic
    const char* archiveFileName;     // the file ProcessArchive opens as the archive
    int restoreSecurity;             // NT security descriptors from extra fields; never set here
    int testOnly;                    // decode every member and check its CRC-32; create nothing on disk
};

// End-of-central-directory record as unpacked.
struct EndRecord {
    uint16_t diskNumber;
    uint16_t directoryDisk;
    uint16_t entriesOnDisk;
    uint16_t totalEntries;
    uint32_t directorySize;
    uint32_t directoryOffset;  // from the archive's first byte
    uint16_t commentLength;
};

// Central directory header as unpacked (the header read last).
struct CentralHeader {
    uint8_t madeByVersion;
    uint8_t madeByHost;
    uint8_t neededVersion;
    uint8_t neededHost;
    uint16_t flags;
    uint16_t method;
    uint32_t dosDateTime;
    uint32_t crc32;
    uint32_t compressedSize;
    uint32_t uncompressedSize;
    uint16_t nameLength;
    uint16_t extraLength;
    uint16_t commentLength;
    uint16_t diskStart;
    uint16_t internalAttributes;
    uint32_t externalAttributes;
    uint32_t localHeaderOffset;
};

// Local file header as unpacked (the member being extracted).
struct LocalHeader {
    uint8_t neededVersion;
    uint8_t neededHost;
    uint16_t flags;
    uint16_t method;
    uint32_t dosDateTime;
    uint32_t crc32;
    uint32_t compressedSize;
    uint32_t uncompressedSize;
    uint16_t nameLength;
    uint16_t extraLength;
};

// One selected central directory entry.
struct MemberRecord {
    int32_t localHeaderOffset;  // from the archive's first byte
    uint32_t crc32;
    uint32_t compressedSize;
    uint32_t uncompressedSize;
    int hostNumber;                 // host byte of version-made-by, above 18 stored as 18
    uint8_t madeByVersion;          // version byte of version-made-by (OEM rule for host 11)
    unsigned fileAttributes;        // low byte of the external attributes, 0x20 added unless 0x10 is set
    unsigned entry;                 // place in the central directory, from 0: the member's list item
    uint8_t encrypted : 1;          // general purpose bit 0
    uint8_t sizesInDescriptor : 1;  // general purpose bit 3
    uint8_t text : 1;               // internal attributes bit 0
    uint8_t convertLineEnds : 1;    // always 0
    uint8_t lowerCaseName : 1;      // always 0
    uint8_t volumeLabel : 1;
    uint8_t utf8Name : 1;  // general purpose bit 11: the stored name is UTF-8
};

struct EngineState {
    // 1. Options.
    EngineOptions options;

    // 2. Working flags of a run.
    int createDirectories;        // set by ProcessArchive, read by the name builder
    int newArchive;               // 1 at the start of the extraction loop, consumed by the password handling
    int32_t realEndOffset;        // file offset where the end signature was found
    int32_t expectedEndOffset;    // central directory offset + size
    int32_t remainingCompressed;  // member bytes not yet loaded into the input buffer; may go below 0
    uint32_t uncompressedSize;    // of the member being extracted

    // 3. Signature and console answer buffers.
    uint8_t signature[4];      // filled by ReadArchiveBytes before every signature test
    char answer[kAnswerSize];  // the last console answer; kept across runs

    // 4. The batch.
    MemberRecord members[kBatchSize];
    MemberRecord* member;  // the record being filled or extracted

    // 5. Output and history window; diagnostics are formatted at its start, DisplayName writes its upper half.
    uint8_t slide[kSlideSize];

    // 6. Archive reader.
    uint8_t* inputBuffer;   // kInputAllocation bytes
    uint8_t* inputPointer;  // next unread byte (the fill pointer)
    int inputCount;         // unread bytes; 0 or less = empty (may be -1 after the fast path)
    int archiveFd;          // open only inside ProcessArchive; -1 otherwise
    int32_t archiveLength;
    int32_t blockStart;    // file offset of inputBuffer[0]
    int32_t leadingBytes;  // added to every offset read from the records
    uint8_t* extraField;   // copy of the last extra field read (heap), or null
    unsigned extraFieldLength;
    uint8_t* holdArea;         // inputBuffer + kInputSize: first bytes of the following block
    const uint32_t* crcTable;  // the run's CRC table, for the key schedule

    // 7. Records and the file status record.
    LocalHeader local;
    CentralHeader central;
    EndRecord end;
    FileStatus fileStatus;  // filled by GetFileInfo

    // 8. Output.
    uint8_t* outputBuffer;      // kOutputAllocation bytes
    uint8_t* outputBuffer2;     // never obtained here; released if present
    uint8_t* outputPointer;     // next free byte of slide
    uint32_t outputCount;       // bytes collected by the stored copy; in memory mode bytes delivered
    uint32_t runningCrc;        // CRC-32 of everything given to FlushOutput for the member
    int diskFull;               // 0 writing, 1 skip the rest of this member, 2 stop the run
    FILE* outputFile;           // "wb" stream of the member being written
    int lineStart;              // 1 when the last message character written ended a line
    uint8_t* remainderPointer;  // input bytes beyond the member, set aside by LimitInputToMember
    int remainderCount;
    int memoryMode;  // ExtractMemoryBlock: decode into memory, never read the file
    uint8_t* memoryTarget;
    uint32_t memoryRoom;
    int readFailed;        // an archive read error ended a member's data early: stop the run
    char name[kNameSize];  // the member's name, later its output path

    // 9. Decryption.
    DecryptState decrypt;

    // 10. Deflate decoder.
    InflateState inflate;

    // 11. Callbacks.
    CallbackTable callbacks;

    // 12. Path building.
    PathState paths;
};

// With -fdata-sections a zero-initialised object lands in .data$ (file bytes) on PE targets; as a common
// symbol it goes to .bss and costs the stub nothing. The declaration must carry the attribute as well.
#if defined(_WIN32) && defined(__GNUC__)
#define ZAVVO_IN_BSS __attribute__((common))
#else
#define ZAVVO_IN_BSS
#endif

extern ZAVVO_IN_BSS EngineState gEngine;
extern ZAVVO_IN_BSS HostShared gHost;

// Signature constants: the image keeps only their last two bytes; ExtractArchive completes them.
extern uint8_t gCentralSignature[4];
extern uint8_t gLocalSignature[4];
extern uint8_t gEndSignature[4];

#endif
