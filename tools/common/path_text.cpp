#include "tools/common/path_text.h"

namespace {

// The length of the path's root ("/", or "C:\" and "C:" on Windows): never taken off as a folder.
size_t RootLength(const std::string& path) {
    if (path.size() >= 2 && path[1] == ':' && kPathSeparators[1] != 0) {
        return path.size() >= 3 && (path[2] == '/' || path[2] == '\\') ? 3 : 2;
    }
    return !path.empty() && std::string(kPathSeparators).find(path[0]) != std::string::npos ? 1 : 0;
}

}  // namespace

std::string FolderOfPath(const std::string& path) {
    size_t slash = path.find_last_of(kPathSeparators);
    size_t root = RootLength(path);
    if (slash == std::string::npos || slash < root) {
        // "C:NAME" is in the current folder of drive C, which "C:." names; "C:" and a separator
        // would be the drive's root.
        return root == 2 && path.size() > 2 ? path.substr(0, 2) + "." : root > 0 ? path.substr(0, root) : ".";
    }
    return slash + 1 == root ? path.substr(0, root) : path.substr(0, slash);
}

std::string BaseNameOfPath(const std::string& path) {
    size_t slash = path.find_last_of(kPathSeparators);
    size_t root = RootLength(path);
    if (slash == std::string::npos) {
        return path.substr(root);
    }
    return path.substr(slash + 1);
}

bool IsRootedPath(const std::string& path) {
    return RootLength(path) > 0;
}
