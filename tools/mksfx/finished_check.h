// The finished file checked as the stub will see it: the archive's records, then the stub's engine
// over every member with the password; what the stub would refuse, and the names it would change.
#ifndef ZAVVO_TOOLS_MKSFX_FINISHED_CHECK_H
#define ZAVVO_TOOLS_MKSFX_FINISHED_CHECK_H

#include <stdint.h>

#include <string>
#include <vector>

#include "tools/common/zip_directory.h"
#include "tools/mksfx/builder_options.h"

enum FinishedFileVerdict {
    kFileAccepted,
    kMembersRefused,  // refusals name each member (or record) the stub would not extract, and why
    kNoArchive,       // the one refusal says why there is no archive the stub could read
};

// Checks the finished file in fd (the archive at base) with password (code page 1252, empty for
// none).
FinishedFileVerdict CheckFinishedFile(const BuilderOptions& o,
                                      int fd,
                                      int64_t base,
                                      const std::string& password,
                                      ZipDirectoryInfo* info,
                                      std::vector<std::string>* refusals,
                                      std::vector<std::string>* warnings);

// A code page 1252 name in UTF-8, control characters shown as "?".
std::string ShowableName(const std::string& cp1252);

#endif
