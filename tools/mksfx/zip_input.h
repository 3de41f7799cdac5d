// The archive part of a self-extracting file: a .zip source copied byte for byte and checked where it
// lands, or a folder walked, checked against the stub's limits and packed into the output's temporary
// file behind the stub and the configuration block.
#ifndef ZAVVO_TOOLS_MKSFX_ZIP_INPUT_H
#define ZAVVO_TOOLS_MKSFX_ZIP_INPUT_H

#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "tools/common/zip_directory.h"
#include "tools/mksfx/zip_writer.h"

// --- Folder sources ------------------------------------------------------------------------------

struct FolderWalkOptions {
    std::vector<std::string> excludes;  // fnmatch patterns on the path relative to the folder ("*" spans "/")
    bool excludeVcs = false;            // leave out version-control folders and files (.git, .svn, CVS ...)
    bool followOutsideLinks = false;    // follow symbolic links that lead outside the folder
};

struct SourceEntry {
    std::string path;    // on disk
    std::string name;    // member name, "/" separated, folders with a closing "/"
    struct stat status;  // of what the path leads to
    uint32_t dosAttributes;
};

// Walks the folder in name order. A symbolic link that leads outside it (unless followOutsideLinks)
// or nowhere is an error naming the link; the walk goes on, so that the error names every such link,
// one a line. A link back to a folder that contains it is left out with a warning.
bool WalkSourceFolder(const std::string& folder,
                      const FolderWalkOptions& options,
                      std::vector<SourceEntry>* entries,
                      std::vector<std::string>* warnings,
                      std::string* error);

// The stub's limits, before anything is packed: at most 65,535 entries, members under 4 GiB. *error
// names the limit and the first file beyond it.
bool CheckFolderLimits(const std::vector<SourceEntry>& entries, std::string* error);

struct PackOptions {
    std::string password;                                  // code page 1252; empty: no encryption
    std::string comment;                                   // archive comment, code page 1252; may be empty
    int64_t sourceDateEpoch = -1;                          // member times are clamped to it; -1: not set
    int level = kZipLevelDefault;                          // 0 stores every member, 1-12 Deflate (higher: smaller)
    int threads = 0;                                       // compression threads; 0: one per processor
    std::function<void(const SourceEntry&)> onMember;      // told of each member as it is added (-v)
    std::function<void(const ZipWriterReport&)> onPacked;  // told the threads and memory used (-v)
};

// Packs the entries into a ZIP archive written into fd (a regular file) from offset base on; the
// archive's offsets count from its own first byte. Members in the order given,
// folder entries included, Deflate (stored when it would not shrink a file); DOS date and
// time in UTC and an extended timestamp, both of the (clamped) modification time; external attributes
// with the DOS bits in the low byte and a normalised Unix mode in the high half (0644 or 0755, write
// bits cleared for read-only files: nothing of the packing machine's umask); traditional PKWARE
// encryption when a password is given.
bool PackFolderEntries(const std::vector<SourceEntry>& entries,
                       int fd,
                       int64_t base,
                       const PackOptions& options,
                       std::vector<std::string>* warnings,
                       std::string* error);

// --- Archive checks ------------------------------------------------------------------------------

// Reads the archive that starts at offset base of file and checks its layout: a local header (or an
// empty archive's end record) at base, offsets counting from there, one disk, no data between the
// directory and the end record. source names the archive in messages.
bool ReadPlacedArchive(FILE* file, int64_t base, const std::string& source, ZipDirectoryInfo* info, std::string* error);

// Why the stub would not extract the member, from its directory entry alone (method, encryption,
// version needed, ZIP64, size); empty when nothing stands in the way.
std::string ReasonStubRefusesMember(const ZipMemberInfo& m);

// "member "NAME"" with the name made fit for the terminal.
std::string DescribeMember(const ZipMemberInfo& m);

#endif
