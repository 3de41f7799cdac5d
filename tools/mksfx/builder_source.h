// SOURCE: its kind checked against the options, a folder walked and packed, or a .zip copied byte
// for byte behind the stub and the block.
#ifndef ZAVVO_TOOLS_MKSFX_BUILDER_SOURCE_H
#define ZAVVO_TOOLS_MKSFX_BUILDER_SOURCE_H

#include <stdint.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "tools/mksfx/builder_options.h"
#include "tools/mksfx/zip_input.h"

// Refuses the combinations that do not fit the source's kind; *folder tells which kind it is.
bool CheckSourceKind(const BuilderOptions& o, bool* folder);

// Walks and checks a folder SOURCE; entries are what will be packed.
bool PrepareFolder(const BuilderOptions& o, std::vector<SourceEntry>* entries);

// Prints the entries a dry run would pack.
void ListEntries(const std::vector<SourceEntry>& entries);

// Writes the archive part at base: the folder's entries packed, or the .zip copied.
bool WriteArchivePart(const BuilderOptions& o,
                      const std::vector<SourceEntry>& entries,
                      const std::string& password,
                      int64_t epoch,
                      int fd,
                      int64_t base);

// SOURCE_DATE_EPOCH: -1 when unset; false for a value that is not a number of seconds.
bool ReadSourceDateEpoch(int64_t* epoch);

// A progress line on standard error while it is a terminal and the work is large enough to wait for.
bool WantsProgressLine(const BuilderOptions& o, uint64_t bytes, size_t entries);

bool WriteAllAt(int fd, const void* bytes, size_t count, off_t at);

#endif
