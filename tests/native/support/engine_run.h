// Helpers of the engine tests: temporary folders, files, archives written by real tools, and one call
// that runs ExtractArchive on a file into a folder the way the hosts set the options.
#ifndef ZAVVO_TESTS_ENGINE_RUN_H
#define ZAVVO_TESTS_ENGINE_RUN_H

#include <string>
#include <vector>

namespace enginetest {

// A fresh folder below $TMPDIR (or /tmp); removed with everything in it by RemoveFolder.
std::string MakeFolder(const char* tag);
void RemoveFolder(const std::string& path);

void WriteBytes(const std::string& path, const std::string& bytes);
std::string ReadBytes(const std::string& path);  // empty when it cannot be read
bool Exists(const std::string& path);
// Every file and folder below root, as "a/b" paths relative to it (folders end with "/"), sorted.
std::vector<std::string> ListTree(const std::string& root);

// Runs python3 with the script; answers its exit status. The script's working folder is cwd.
int RunPython(const std::string& script, const std::string& cwd);
// Runs a shell command line; answers its exit status.
int RunCommand(const std::string& command);
// A path quoted for the shell.
std::string Quote(const std::string& text);

struct RunOptions {
    bool processAll = true;  // false: the test host's member list decides
    int neverOverwrite = 0;
    int alwaysOverwrite = 0;
    bool resetEngine = true;  // the hosts reset once per process; tests reset before every run
};

// ResetEngine (optionally), options as the hosts set them (destination with a closing "/", extract on,
// quiet level raised), then ExtractArchive. Answers its result code. The test host is not reset.
int RunExtraction(const std::string& archive, const std::string& destination, const RunOptions& options = {});

}  // namespace enginetest

#endif
