// The folder calls of the tools on Windows: a folder's entries read by a search of the folder. Part
// of the POSIX layer (posix_layer.h).
#ifndef ZAVVO_TOOLS_WIN32_POSIX_FOLDERS_H
#define ZAVVO_TOOLS_WIN32_POSIX_FOLDERS_H

#include <dirent.h>

#ifdef __cplusplus
extern "C++" {
#endif

// --- Folders -------------------------------------------------------------------------------------

struct zavvo_dirent {
    char d_name[1024];  // 255 UTF-16 units are at most 765 bytes of UTF-8
};
struct zavvo_DIR;
zavvo_DIR* zavvo_opendir(const char* path);
struct zavvo_dirent* zavvo_readdir(zavvo_DIR* dir);
int zavvo_closedir(zavvo_DIR* dir);
int zavvo_dirfd(zavvo_DIR* dir);
#define DIR zavvo_DIR
#define dirent zavvo_dirent
#define opendir zavvo_opendir
#define readdir zavvo_readdir
#define closedir zavvo_closedir
#define dirfd zavvo_dirfd

#ifdef __cplusplus
}
#endif

#endif
