// The security layer of the operating-system layer (privileges, volume rights, applying descriptors and
// the queue of directory descriptors applied at the end of a run) and the console key: os_win32_security.cpp
// on Windows (inert in the stub), os_posix_security.cpp elsewhere, where there is no NT security.
#ifndef ZAVVO_ENGINE_OS_SECURITY_H
#define ZAVVO_ENGINE_OS_SECURITY_H

#include <stdint.h>

#include "engine/internal.h"

// One key from the console, no echo, no line editing (os_posix_fs.cpp, os_win32_security.cpp).
int ReadConsoleKey(void);

// A request to restore one security descriptor.
struct SecurityRequest {
    uint32_t attributes;   // the member's file attributes; 0x10 marks a directory
    int wantOwnerAndSacl;  // the restore option is 2 or more
    int endOfRunPass;      // applied by OsFlushDirectorySecurity, not queued again
    uint32_t fsFlags;      // file system flags of the volume; 0x8 = persistent ACLs
    int remoteProbed;      // the rights below were probed on a remote volume
    int ownerAllowed;      // remote probe: the owner may be set
    int saclAllowed;       // remote probe: the system list may be set
};

// The Windows NT family (GetVersion's top bit clear), tested once.
int OsIsNtFamily(void);
// Fills request's volume facts for the volume of root (or path); non-zero on success.
int OsQueryVolumeSecurity(const char* root, const char* path, SecurityRequest* request);
// Applies a self-relative descriptor, or queues it when the request names a directory outside the
// end-of-run pass. Non-zero on success.
int OsApplySecurityDescriptor(const char* path,
                              const SecurityRequest* request,
                              const void* descriptor,
                              uint32_t length);
// Applies and frees every queued directory descriptor; nothing when the layer was never used.
void OsFlushDirectorySecurity(void);

#endif
