// The engine's front door: everything a driver (the Windows shell, zavvo-unsfx's terminal host, the
// builder's check, the test hosts and whole-run fuzz targets and benchmarks) may touch, and nothing
// else. A driver includes this header only; the engine's other headers refuse to be read by a target
// built with ZAVVO_ENGINE_DRIVER. Every channel between the engine and its driver:
//
//   object                  written by                            read by                     when
//   CallbackTable           the driver, handed to ResetEngine;    the engine                  during ExtractArchive
//                           ResetEngine fills empty entries 1-4
//                           with the engine's own routines
//   EngineOptions           the driver, after ResetEngine and     the engine                  ExtractArchive
//   (EngineRunOptions)      before each run; ExtractArchive puts
//                           messageArchiveName in archiveFileName
//                           when the archive is not found
//   HostShared gHost        the driver clears it before a run;    the driver's dialogs; the   during a run
//                           FlushOutput adds to the byte counter  engine stops at the cancel
//                           and sets the cancel flag; textBuffer  flag
//                           is the driver's own scratch
//   ExtractedMemberPath     the engine                            the driver                  inside the callbacks
//   CurrentMemberOffset     the engine                            the builder's check         inside the callbacks
//   LastWriteFailure        the engine's file layer (not the      zavvo-unsfx                 after a run
//                           stub's)
//   the result code         ExtractArchive                        the driver                  after a run
//
// A run: ResetEngine (once, or before each run), the options, ExtractArchive; ExtractArchive releases
// what the run obtained (ReleaseEngine), so a driver calls ReleaseEngine only to drop a run it never
// made. The routines of this header are defined in driver.cpp.
#ifndef ZAVVO_ENGINE_DRIVER_H
#define ZAVVO_ENGINE_DRIVER_H

#include <stdint.h>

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
    kNameSize = 260,     // a member's output path: at most 259 characters and the terminator
    kPasswordSize = 81,  // 80 characters and the terminator
};

// The engine state record, opaque to a driver: the message, input, pause and password entries
// receive it and hand it back to nothing but the engine.
struct EngineState;

// The callback table: the one record of what the engine asks of whoever drives it. A driver hands its
// record to ResetEngine, which copies it; the engine never reads standard input and calls no routine a
// driver defines by name. Entries 5 to 9 are required; entries 1 to 4 may be left empty (null), and
// ResetEngine puts the engine's own routines there: messages to the standard streams, no console
// answer, the page pause on the console, and the password asked through askPassword.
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
// Leaves at most size - 1 characters, terminated, in password (the engine's password query's prompt).
typedef void (*AskPasswordCallback)(char* password, unsigned size, const char* memberName);
// The selectable member list (the main dialog's list 301 on Windows): one item for every central
// directory entry, listed in the directory's order. entry counts the entries from 0 in that order, so
// the driver reaches an entry's item without searching the list by name. Selection: above 0 when the
// entry's item is selected; 0 when it is not, or the entry has no item. Delete: the entry's item
// leaves the list (nothing when it has none); ExtractedMemberPath tells the member's path.
typedef int (*MemberSelectionCallback)(unsigned entry);
typedef void (*DeleteMemberCallback)(unsigned entry);

struct CallbackTable {
    MessageCallback message;                        // diagnostics and console questions; empty: the standard streams
    InputCallback input;                            // the answers to console questions; empty: no answer
    PauseCallback pause;                            // the page pause; empty: the console's
    PasswordCallback password;                      // the password query; empty: through askPassword
    ProgressCallback progress;                      // ShowProgress, from FlushOutput
    OverwriteCallback overwrite;                    // AskOverwrite, from the extraction loop
    AskPasswordCallback askPassword;                // AskPassword, from the password query
    MemberSelectionCallback listedMemberSelection;  // ListedMemberSelection: is the entry wanted
    DeleteMemberCallback deleteListedMember;        // DeleteListedMember, after an error-free member
};

// The driver's run state that the engine touches directly; the driver clears it before a run.
struct HostShared {
    uint32_t outputByteCounter;  // bytes passed to FlushOutput's progress step this run
    int cancelFlag;              // set by FlushOutput when the progress entry reports a cancel
    char textBuffer[772];        // shared scratch text of the driver's dialogs
};

// The options of a run. Fields the driver does not set stay 0 from ResetEngine; the counters
// (alwaysOverwrite, quietLevel) are raised by the driver and never reset between runs.
struct EngineOptions {
    char* destinationFolder;      // "/" separators, one closing "/" that SetRoot removes in place; null = none
    const char* advancePassword;  // never set by the hosts: always prompt
    int neverOverwrite;           // skip existing files without asking
    int alwaysOverwrite;          // counter: replace existing files without asking; VMS question skipped
    int quietLevel;               // counter, at least 1 for every run
    unsigned includeCount;        // name patterns of the Linux tools (name_match.h); 0 in the stub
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

// With -fdata-sections a zero-initialised object lands in .data$ (file bytes) on PE targets; as a common
// symbol it goes to .bss and costs the stub nothing. The declaration must carry the attribute as well.
#if defined(_WIN32) && defined(__GNUC__)
#define ZAVVO_IN_BSS __attribute__((common))
#else
#define ZAVVO_IN_BSS
#endif

extern ZAVVO_IN_BSS HostShared gHost;

// Zeroes the engine state record and installs the driver's callback table, with the engine's own
// routines in the entries it leaves empty.
void ResetEngine(const CallbackTable* driver);
// The options of the next run, in the engine state record.
EngineOptions* EngineRunOptions(void);
// One run over options.archiveFileName; answers its result code.
int ExtractArchive(void);
// Frees what a run obtained (buffers, tables, the root, the stored password).
void ReleaseEngine(void);

// The current member's output path below the extraction folder (the destination folder option),
// or the whole path when it does not lie below it: what a host shows for an extracted member.
const char* ExtractedMemberPath(void);
// The local header offset of the member in hand as its central directory entry gives it (without the
// leading-bytes correction): what the builder's check knows each member by.
uint32_t CurrentMemberOffset(void);

// The engine's POSIX layer keeps the last failed creation or write; its Windows layer keeps it in the
// Windows tools' build alone (ZAVVO_WRITE_FAILURES), never in the stub, whose shell names no cause.
#if !defined(_WIN32) || defined(ZAVVO_WRITE_FAILURES)
#define ZAVVO_KEEPS_WRITE_FAILURES 1
#endif

#ifdef ZAVVO_KEEPS_WRITE_FAILURES
// The last failure of a call that created or wrote something (a file, a folder, a write), so that a
// driver can name the real cause (disk or inode table full, a name over the file system's limit, a
// link in the way): its errno and native path on POSIX systems, its system error code (GetLastError;
// ERROR_CANT_RESOLVE_FILENAME for a link the engine refuses) and code page 1252 path on Windows.
// 0 when nothing failed since ClearWriteFailure.
int LastWriteFailure(const char** nativePath);
void ClearWriteFailure(void);
#endif

#endif
