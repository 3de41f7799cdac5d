// Where the builder's output goes, written so that nothing is ever half-replaced: the file is built in
// a temporary file created exclusively in the output's own folder, flushed to disk and renamed over the
// output only when everything worked. Standard output ("-") gets a copy of an anonymous temporary file.
// A failure, or a signal, removes the temporary file and leaves the old output as it was.
#ifndef ZAVVO_TOOLS_MKSFX_OUTPUT_FILE_H
#define ZAVVO_TOOLS_MKSFX_OUTPUT_FILE_H

#include <sys/stat.h>

#include <string>
#include <vector>

// A file the run reads (the stub, the password file, the source), by device and inode.
struct RunInput {
    std::string role;  // "the stub", "the password file", ...
    std::string path;  // as given
    dev_t device;
    ino_t inode;
};

// The file the OUTPUT operand names, checked before any work is done.
struct OutputTarget {
    std::string path;  // as given; "-" is standard output
    bool toStandardOutput;
    bool exists;  // a regular file is there (it will be replaced)
};

// Refuses an OUTPUT that is not a regular file (a symbolic link, a device, a FIFO, a folder), that is
// read-only without force, that is one of the inputs, or that lies inside the source folder; and
// standard output when it is a terminal. *error names the reason.
bool CheckOutputTarget(const std::string& path,
                       bool force,
                       const std::vector<RunInput>& inputs,
                       const std::string& sourceFolder,
                       OutputTarget* target,
                       std::string* error);

// Removes the temporary files of earlier builds of the same output that no build holds (a build
// killed by SIGKILL leaves its temporary file): those of this user named as this output's, each
// checked under its lock. Answers their paths.
std::vector<std::string> RemoveAbandonedTemporaries(const OutputTarget& target);

// Creates the temporary file: beside the output, or an anonymous one for standard output and dry runs
// (anonymous: in $TMPDIR, removed from its folder at once), holding its lock until the process ends.
// Answers the descriptor or -1. From here
// until FinishOutput or DiscardOutput, SIGINT, SIGTERM, SIGHUP and SIGPIPE remove the file first.
int CreateOutputTemporary(const OutputTarget& target, bool anonymous, std::string* error);

// The builder's output is a PE file: its checksum is that of the whole file, stub, block and archive,
// as a checking tool computes it over the file it reads (a signing tool computes it again over the
// signed file). Reads the file back through fd and stores the sum in the headers' field.
bool StoreOutputChecksum(int fd, std::string* error);

// Flushes the temporary file to disk, gives it the mode a new file gets (0777 less the umask), and
// renames it over the output, or copies it to standard output. Answers false with *error set; the
// temporary file is then gone as well.
bool FinishOutput(const OutputTarget& target, std::string* error);

// Removes the temporary file, if any.
void DiscardOutput(void);

// A path the user can read for the temporary file's descriptor ("/proc/self/fd/N"), for the engine.
std::string OutputTemporaryPath(void);

#endif
