/*
 * Puts test files on disk, runs one extraction inside the test process and reads back what it left
 * behind. A folder from MakeFolder is filled by WriteBytes or a Python script, RunExtraction
 * unpacks an archive, ListTree, Exists and ReadBytes show the result, and RemoveFolder clears up.
 * RunExtraction works through the engine's shared options, so a run without resetEngine starts
 * from what the run before it left there.
 */
#include "engine_run.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "engine/driver.h"
#include "test_host.h"

namespace enginetest {

std::string MakeFolder(const char* tag) {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/zavvo-" + tag + "-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable copy with its own
    // closing zero.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    if (!mkdtemp(buffer.data())) {
        return "";
    }
    return buffer.data();
}

// lstat looks at a link itself, so a link is unlinked and its target, perhaps outside the tree,
// stays untouched.
static void RemoveBelow(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        // An extracted folder may lack the owner's permissions; without them it could be neither
        // listed nor emptied.
        chmod(path.c_str(), 0700);
        if (DIR* d = opendir(path.c_str())) {
            while (dirent* e = readdir(d)) {
                if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) {
                    RemoveBelow(path + "/" + e->d_name);
                }
            }
            closedir(d);
        }
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

void RemoveFolder(const std::string& path) {
    if (!path.empty()) {
        RemoveBelow(path);
    }
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), (std::streamsize)bytes.size());
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A link counts as existing even when its target does not.
bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Links to folders are listed like files and not entered, so a link back to a parent cannot cause
// endless recursion.
static void ListInto(const std::string& root, const std::string& relative, std::vector<std::string>* out) {
    DIR* d = opendir((root + "/" + relative).c_str());
    if (!d) {
        return;
    }
    while (dirent* e = readdir(d)) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) {
            continue;
        }
        std::string rel = relative.empty() ? e->d_name : relative + "/" + e->d_name;
        struct stat st;
        if (lstat((root + "/" + rel).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            out->push_back(rel + "/");
            ListInto(root, rel, out);
        } else {
            out->push_back(rel);
        }
    }
    closedir(d);
}

std::vector<std::string> ListTree(const std::string& root) {
    std::vector<std::string> out;
    ListInto(root, "", &out);
    std::sort(out.begin(), out.end());
    return out;
}

std::string Quote(const std::string& text) {
    std::string q = "'";
    for (char c : text) {
        // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
        // added and a new one opened: it's becomes 'it'\''s'.
        if (c == '\'') {
            q += "'\\''";
        } else {
            q += c;
        }
    }
    return q + "'";
}

int RunCommand(const std::string& command) {
    int status = system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunPython(const std::string& script, const std::string& cwd) {
    std::string file = cwd + "/.script.py";
    WriteBytes(file, script);
    int r = RunCommand("cd " + Quote(cwd) + " && python3 " + Quote(file) + " >/dev/null");
    // Removed before returning, so the script does not turn up in a later ListTree of cwd.
    unlink(file.c_str());
    return r;
}

int RunExtraction(const std::string& archive, const std::string& destination, const RunOptions& options) {
    // Static because the engine's options hold pointers to these buffers after this function has
    // returned.
    static char archiveName[1024];
    static char messageName[1024];
    static char folder[1024];
    if (options.resetEngine) {
        ResetEngine(&kTestHostCallbacks);
    }
    snprintf(archiveName, sizeof archiveName, "%s", archive.c_str());
    snprintf(messageName, sizeof messageName, "%s", archive.c_str());
    snprintf(folder, sizeof folder, "%s/", destination.c_str());
    EngineOptions& o = *EngineRunOptions();
    // An empty destination must not become "/", the root folder.
    o.destinationFolder = destination.empty() ? nullptr : folder;
    o.archiveFileName = archiveName;
    o.messageArchiveName = messageName;
    o.extract = 1;
    o.quietLevel += 1;
    o.processAll = options.processAll ? 1 : 0;
    if (options.neverOverwrite) {
        o.neverOverwrite = 1;
    }
    o.alwaysOverwrite += options.alwaysOverwrite;
    return ExtractArchive();
}

}  // namespace enginetest
