// Each thread has a compressor of its own. A whole member that Deflate does not shrink keeps its
// plain bytes to be stored; a pieced one keeps its Deflate data, since only all its pieces together
// tell whether it shrinks (the writer stores it anew when it does not).
#include "tools/mksfx/zip_pipeline.h"

#include <errno.h>
#include <string.h>

#include <libdeflate.h>

#include "tools/mksfx/deflate_piece.h"

namespace {

// Reads the unit's bytes, takes their CRC and compresses them.
void CompressUnit(ZipUnit* u, libdeflate_compressor* compressor, int level) {
    if (u->member->path.empty() || !u->error.empty()) {
        return;  // a folder entry, or a member whose error the writer reports
    }
    if (!u->pieced) {
        uint64_t size = 0;
        if (!OpenZipMemberFile(*u->member, &u->file, &size, &u->failure)) {
            return;
        }
        if (size != u->length) {
            u->failure = ChangedWhilePacked(*u->member);
            return;
        }
    }
    u->plain.resize(u->length);
    size_t got = 0;
    if (!ReadFileAt(u->file->fd, u->plain.data(), u->plain.size(), u->offset, &got)) {
        u->failure = "cannot read " + u->member->path + ": " + strerror(errno);
        return;
    }
    unsigned char probe;
    size_t more = 0;
    if (got != u->length || (!u->pieced && (!ReadFileAt(u->file->fd, &probe, 1, u->length, &more) || more != 0))) {
        u->failure = ChangedWhilePacked(*u->member);
        return;
    }
    if (!u->pieced) {
        u->file.reset();  // a pieced member's file stays open for the writer, which may store it anew
    }
    u->crc = libdeflate_crc32(0, u->plain.data(), u->plain.size());
    if (level == 0 || u->length == 0) {
        return;
    }
    if (!compressor) {
        u->failure = "out of memory for the compressor";
        return;
    }
    if (!CompressPiece(compressor, u->plain.data(), u->plain.size(), u->last, &u->packed)) {
        u->failure = "the compressor's output for " + u->member->path + " does not read back";
        return;
    }
    // A pieced member is stored only when all its pieces together do not shrink it.
    u->deflated = u->pieced || u->packed.size() < u->plain.size();
    std::vector<unsigned char>().swap(u->deflated ? u->plain : u->packed);
    u->packed.shrink_to_fit();  // the bound's room back, while the unit waits for its turn
}

void RunCompressingThread(ZipPipeline* p) {
    libdeflate_compressor* compressor = p->level > 0 ? libdeflate_alloc_compressor(p->level) : nullptr;
    std::unique_lock<std::mutex> hold(p->lock);
    for (;;) {
        p->planned.wait(hold, [p] { return p->ending || p->taken < p->units.size(); });
        if (p->ending) {
            break;
        }
        ZipUnit* u = p->units[p->taken++].get();
        hold.unlock();
        CompressUnit(u, compressor, p->level);
        hold.lock();
        u->done = true;
        p->finished.notify_all();
    }
    hold.unlock();
    if (compressor) {
        libdeflate_free_compressor(compressor);
    }
}

}  // namespace

void StartZipPipeline(ZipPipeline* p, int level, int threads) {
    p->level = level;
    for (int i = 0; i < threads; i++) {
        p->threads.emplace_back(RunCompressingThread, p);
    }
}

void QueueZipUnit(ZipPipeline* p, std::unique_ptr<ZipUnit> u) {
    std::lock_guard<std::mutex> hold(p->lock);
    p->units.push_back(std::move(u));
    p->planned.notify_one();
}

std::unique_ptr<ZipUnit> TakeNextZipUnit(ZipPipeline* p) {
    std::unique_lock<std::mutex> hold(p->lock);
    if (p->units.empty()) {
        return nullptr;
    }
    p->finished.wait(hold, [p] { return p->units.front()->done; });
    std::unique_ptr<ZipUnit> u = std::move(p->units.front());
    p->units.pop_front();
    p->taken--;
    return u;
}

void EndZipPipeline(ZipPipeline* p) {
    {
        std::lock_guard<std::mutex> hold(p->lock);
        p->ending = true;
    }
    p->planned.notify_all();
    for (std::thread& t : p->threads) {
        t.join();
    }
    p->threads.clear();
}
