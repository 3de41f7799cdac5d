// Where the related archiver Vellicor is installed.
#ifndef ZAVVO_SHELL_ARCHIVER_LOCATION_H
#define ZAVVO_SHELL_ARCHIVER_LOCATION_H

// Reads HKCU\Software\Vellicor\General "Directory" into buffer (size bytes, always terminated).
// Returns 1 when the text read is not empty, else 0.
int ReadArchiverLocation(char* buffer, unsigned size);

#endif
