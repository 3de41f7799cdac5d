#include "tools/common/path_text.h"

#include "tools/win32/wide_text.h"

const char kPathSeparators[] = "/\\";

bool SystemReadsPathAsWritten(const std::string& path) {
    return ReadsAsWrittenWithoutPrefix(path);
}
