#include "tools/common/path_text.h"

const char kPathSeparators[] = "/";

bool SystemReadsPathAsWritten(const std::string&) {
    return true;
}
