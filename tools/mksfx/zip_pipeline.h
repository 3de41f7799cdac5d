// The compressing threads and the units of work they share with the writing thread. The writer
// queues units in the archive's order; each thread takes the first unit no thread has taken, reads
// its bytes, takes their CRC and compresses them with libdeflate at the level asked (deflate_piece.h);
// the writer takes the units back from the front, in order, each once it is done.
#ifndef ZAVVO_TOOLS_MKSFX_ZIP_PIPELINE_H
#define ZAVVO_TOOLS_MKSFX_ZIP_PIPELINE_H

#include <stddef.h>
#include <stdint.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/mksfx/zip_member_files.h"
#include "tools/mksfx/zip_writer.h"

// One piece of work in the archive's order: a folder entry (no file), a whole member, or one piece of
// a member larger than a piece.
struct ZipUnit {
    const ZipWriterMember* member = nullptr;
    std::shared_ptr<ZipSourceFile> file;  // a pieced member's, opened when planned; a whole one's while read
    uint64_t offset = 0;                  // of the piece in the file
    uint64_t length = 0;
    bool pieced = false;  // one of several pieces
    bool first = true;
    bool last = true;
    uint64_t memberSize = 0;  // the whole file's
    uint32_t memberCrc = 0;   // a pieced member's, from the read before its pieces
    std::string error;        // set when planned: the member cannot be packed
    // Set by the thread that took it.
    bool done = false;
    std::string failure;
    uint32_t crc = 0;  // of this unit's bytes
    bool deflated = false;
    std::vector<unsigned char> plain;   // the bytes as stored, when not deflated
    std::vector<unsigned char> packed;  // the Deflate data, when deflated
};

// The units queued and not yet taken back, shared by the writing thread and the compressing ones.
struct ZipPipeline {
    std::mutex lock;
    std::condition_variable planned;             // a unit was queued, or the run ends
    std::condition_variable finished;            // a unit was done
    std::deque<std::unique_ptr<ZipUnit>> units;  // the front is the next to write
    size_t taken = 0;                            // units from the front that a thread took
    bool ending = false;
    int level = 0;
    std::vector<std::thread> threads;  // the writing thread's alone
};

// Starts the given number of compressing threads at level (0: every unit is only read, to be stored).
void StartZipPipeline(ZipPipeline* p, int level, int threads);

void QueueZipUnit(ZipPipeline* p, std::unique_ptr<ZipUnit> u);

// The unit at the front once it is done, taken out of the pipeline; null when none is queued.
std::unique_ptr<ZipUnit> TakeNextZipUnit(ZipPipeline* p);

// Ends the threads once each has finished the unit it holds; units still queued stay untouched.
void EndZipPipeline(ZipPipeline* p);

#endif
