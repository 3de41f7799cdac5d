// The archive part of a self-extracting file: a .zip source checked before it is copied byte for
// byte, or a directory packed into a new archive.
#ifndef ZAVVO_TOOLS_MKSFX_ZIP_INPUT_H
#define ZAVVO_TOOLS_MKSFX_ZIP_INPUT_H

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

// Checks that the file is a ZIP archive the stub can carry as it is: it starts with a local header
// (or is an empty archive), its offsets count from its own first byte, it is neither spanned nor
// ZIP64, and its directory and local headers are where the records say. Members the engine cannot
// extract (methods other than stored and Deflate, version needed above 2.0) add warnings.
bool CheckZipSource(const std::string& path, std::vector<std::string>* warnings, std::string* error);

struct DirectorySourceOptions {
    std::string password;  // code page 1252; empty: no encryption
    std::string comment;   // archive comment, code page 1252; may be empty
    int level = 9;         // 0 stores every member, 1-12 Deflate (higher: smaller)
    // Files left out when met inside the directory: the existing output (with a warning) and the
    // builder's own temporary files (silently).
    std::vector<std::pair<dev_t, ino_t>> outputFiles;
    std::vector<std::pair<dev_t, ino_t>> temporaryFiles;
};

// Packs the contents of directory into a new ZIP archive at zipPath: members in name order with
// directory entries, Deflate (stored when it would not shrink a file), DOS times plus an extended timestamp, external
// attributes with the DOS bits in the low byte (0x01 read-only when the owner may not write, 0x02 hidden, 0x04 system
// and 0x20 archive as a FAT file system reports them, 0x10 for directories) and the Unix mode in the
// high half (host Unix), traditional PKWARE encryption when a password is given.
bool ZipDirectorySource(const std::string& directory,
                        const std::string& zipPath,
                        const DirectorySourceOptions& options,
                        std::vector<std::string>* warnings,
                        std::string* error);

#endif
