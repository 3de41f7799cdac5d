// Planning, on the writing thread: the units of the archive, in its order, queued ahead of the
// writer within a bound on the file bytes held. A file up to a piece is one unit; a larger one is
// opened, its CRC read, and it is cut into pieces of the piece size, which depend on nothing else.
#ifndef ZAVVO_TOOLS_MKSFX_ZIP_PLANNER_H
#define ZAVVO_TOOLS_MKSFX_ZIP_PLANNER_H

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "tools/mksfx/zip_member_files.h"
#include "tools/mksfx/zip_pipeline.h"
#include "tools/mksfx/zip_writer.h"

struct ZipPlanner {
    const std::vector<ZipWriterMember>* members = nullptr;
    uint64_t pieceSize = 0;
    size_t nextMember = 0;
    std::shared_ptr<ZipSourceFile> plannedFile;  // the pieced member being planned
    uint64_t plannedOffset = 0;                  // its next piece's, in the file
    uint64_t plannedSize = 0;
    uint32_t plannedCrc = 0;
    bool stopped = false;        // a unit carries a member's error: nothing after it is planned
    size_t unitsInFlight = 0;    // planned and not yet written
    uint64_t bytesInFlight = 0;  // their file bytes
    uint64_t bytesInFlightPeak = 0;
    uint64_t bytesInFlightLimit = 0;
};

// Queues units while the bound on the bytes held allows (one unit always, so that a run goes on).
void PlanZipUnits(ZipPlanner* planner, ZipPipeline* p);

// The writer is done with u: its bytes are no longer held.
void ReleaseZipUnit(ZipPlanner* planner, const ZipUnit& u);

#endif
