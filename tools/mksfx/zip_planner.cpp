// A whole member's size is found by its name and its file opened only by the thread that reads it,
// so no file is held open while it waits; a pieced member's file stays open from here to its last
// piece, shared by its units.
#include "tools/mksfx/zip_planner.h"

namespace {

// The next unit in the archive's order: a piece of the member being planned, else the next member.
std::unique_ptr<ZipUnit> PlanNextUnit(ZipPlanner* planner) {
    auto u = std::make_unique<ZipUnit>();
    if (planner->plannedFile) {
        const ZipWriterMember& m = (*planner->members)[planner->nextMember - 1];
        u->member = &m;
        u->file = planner->plannedFile;
        u->pieced = true;
        u->first = false;
    } else {
        const ZipWriterMember& m = (*planner->members)[planner->nextMember++];
        u->member = &m;
        if (m.path.empty()) {
            return u;  // a folder entry
        }
        uint64_t size = 0;
        if (!FindZipMemberSize(m, &size, &u->error)) {
            return u;
        }
        planner->plannedSize = size;
        planner->plannedOffset = 0;
        if (size > planner->pieceSize) {
            std::shared_ptr<ZipSourceFile> file;
            if (!OpenZipMemberFile(m, &file, &size, &u->error) ||
                (size != planner->plannedSize && !(u->error = ChangedWhilePacked(m)).empty()) ||
                !ReadZipMemberCrc(m, file->fd, size, &planner->plannedCrc, &u->error)) {
                return u;
            }
            u->file = file;
            planner->plannedFile = file;
            u->pieced = true;
        }
    }
    u->offset = planner->plannedOffset;
    u->length = planner->plannedSize - planner->plannedOffset;
    u->memberSize = planner->plannedSize;
    if (u->pieced) {
        u->memberCrc = planner->plannedCrc;
        if (u->length > planner->pieceSize) {
            u->length = planner->pieceSize;
            u->last = false;
        }
        planner->plannedOffset += u->length;
        if (u->last) {
            planner->plannedFile.reset();
        }
    }
    return u;
}

bool MorePlanned(const ZipPlanner& planner) {
    return !planner.stopped && (planner.plannedFile || planner.nextMember < planner.members->size());
}

}  // namespace

void PlanZipUnits(ZipPlanner* planner, ZipPipeline* p) {
    while (MorePlanned(*planner)) {
        uint64_t next = planner->plannedFile ? planner->plannedSize - planner->plannedOffset : 0;
        if (!planner->plannedFile && !(*planner->members)[planner->nextMember].path.empty()) {
            next = planner->pieceSize;  // at most; its size is not known yet
        }
        if (next > planner->pieceSize) {
            next = planner->pieceSize;
        }
        if (planner->unitsInFlight > 0 && planner->bytesInFlight + next > planner->bytesInFlightLimit) {
            return;
        }
        std::unique_ptr<ZipUnit> u = PlanNextUnit(planner);
        if (!u->error.empty()) {
            planner->stopped = true;  // reported when the writer reaches it
        }
        planner->unitsInFlight++;
        planner->bytesInFlight += u->length;
        if (planner->bytesInFlight > planner->bytesInFlightPeak) {
            planner->bytesInFlightPeak = planner->bytesInFlight;
        }
        QueueZipUnit(p, std::move(u));
    }
}

void ReleaseZipUnit(ZipPlanner* planner, const ZipUnit& u) {
    planner->unitsInFlight--;
    planner->bytesInFlight -= u.length;
}
