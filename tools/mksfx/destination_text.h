// What the stub would meet in a --destination text: the builder's own check of it.
#ifndef ZAVVO_TOOLS_MKSFX_DESTINATION_TEXT_H
#define ZAVVO_TOOLS_MKSFX_DESTINATION_TEXT_H

#include <string>

// cp1252: the --destination text as the configuration block stores it. A control character is an
// error (no folder name holds one): false after its message. A %NAME% token that is neither a macro
// nor a variable that Windows defines gives a warning: the stub expands only a variable that is set
// where the file runs, and an unattended run refuses the destination when it is not.
bool CheckDestinationText(const std::string& cp1252);

#endif
