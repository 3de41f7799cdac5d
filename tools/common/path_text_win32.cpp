#include "tools/common/path_text.h"

const char kPathSeparators[] = "/\\";
