// The engine state record: the one global record every engine routine works on, its groups in a fixed
// order (options first, the extraction loop's counters last), and the in-memory ZIP records. The
// options, the callback table and the result codes are the driver's side (driver.h); fields the
// decoder, the decryption, the name builder and the extraction loop own come from codec_state.h,
// names_state.h and loop_state.h so those files never include each other. The record and the
// signatures are defined in driver.cpp.
#ifndef ZAVVO_ENGINE_ENGINE_STATE_H
#define ZAVVO_ENGINE_ENGINE_STATE_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "engine/central_directory.h"
#include "engine/codec_state.h"
#include "engine/driver.h"
#include "engine/internal.h"
#include "engine/loop_state.h"
#include "engine/names_state.h"

enum {
    kBatchSize = 64,          // member records per directory pass
    kSlideSize = 32768,       // output / history window
    kInputSize = 8192,        // one archive block
    kInputAllocation = 8196,  // the block, the 3-byte hold area and a spare byte
    kOutputAllocation = 65537,
    kAnswerSize = 10,
    kAnswerReadLength = 8,  // console answers are read up to this many characters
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
    CentralHeader central;  // the header read last
    EndRecord end;
    FileStatus fileStatus;  // filled by GetFileInfo

    // 8. Output.
    uint8_t* outputBuffer;      // kOutputAllocation bytes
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

    // 13. The extraction loop's counters. A field of the record rather than a file's own static: the
    // stub reaches them through the record's register (EngineRecordBase), not by absolute addresses.
    LoopCounters loop;
};

extern ZAVVO_IN_BSS EngineState gEngine;

// In the stub the engine's routines reach the record through a register: an absolute address costs
// a 4-byte displacement and a 2-byte base relocation at every use, a register and an 8-bit
// displacement 1 byte and no relocation. EngineRecordBase is const (the address never changes), so a routine
// calls it once and keeps the result; noipa keeps the compiler from seeing through it back to the
// constant address. The base points into the reader's, the records' and the output's fields, the most
// used ones, of which the short form reaches 256 bytes around it. The decoder, the CRC and the
// decryption keep the absolute form (ZAVVO_ENGINE_ABSOLUTE, set by the stub's build with their -Os):
// their per-byte loops need every register. driver.cpp, which defines the record, does too.
#if defined(ZAVVO_LEAN) && defined(__i386__)
enum { kEngineBaseOffset = offsetof(EngineState, inputBuffer) + 124 };
__attribute__((const, noipa)) char* EngineRecordBase(void);
#ifndef ZAVVO_ENGINE_ABSOLUTE
#define gEngine (*(EngineState*)(EngineRecordBase() - kEngineBaseOffset))
#endif
#endif

// Signature constants: the image keeps only their last two bytes; ExtractArchive completes them.
extern uint8_t gCentralSignature[4];
extern uint8_t gLocalSignature[4];
extern uint8_t gEndSignature[4];

#endif
