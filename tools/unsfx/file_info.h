// zavvo-unsfx --info: what a self-extracting file will do before it runs. The configuration block is
// found and read as the stub finds and reads it (the shell's own parser), the branding from the PE
// resources, the archive from its central directory; nothing of the file is run or written.
#ifndef ZAVVO_TOOLS_UNSFX_FILE_INFO_H
#define ZAVVO_TOOLS_UNSFX_FILE_INFO_H

#include <string>

// Prints the facts of the file at path, as text or as one JSON object, on standard output. Answers
// 0; 9 when the file cannot be opened; 2 when it is neither a self-extracting file nor a ZIP archive.
int PrintFileInfo(const std::string& path, bool json);

#endif
