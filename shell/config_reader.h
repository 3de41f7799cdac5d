// The configuration block of the running executable, read from the file for start-up.
#ifndef ZAVVO_SHELL_CONFIG_READER_H
#define ZAVVO_SHELL_CONFIG_READER_H

// Reads the configuration block of the running executable into gShell and sets gApp.archivePath and
// gApp.archiveOffset. Returns 1, or 0 after it has shown its failure message.
int ReadConfigurationBlock(void);

#endif
