// Path-building state and the file status record: groups of the engine state record that belong to
// output_names.cpp and file_finish.cpp.
#ifndef ZAVVO_ENGINE_NAMES_STATE_H
#define ZAVVO_ENGINE_NAMES_STATE_H

#include <stdint.h>

struct FileStatus {
    int placeholder;  // filled in by the existing-file checks
};

struct PathState {
    int placeholder;  // filled in by the output-name builder
};

#endif
