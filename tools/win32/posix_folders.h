// The folder calls of the tools on Windows: a folder's entries read by a search of the folder, and the
// current folder. Part of the POSIX layer (posix_layer.h).
#ifndef ZAVVO_TOOLS_WIN32_POSIX_FOLDERS_H
#define ZAVVO_TOOLS_WIN32_POSIX_FOLDERS_H

#include <dirent.h>
#include <stddef.h>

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

// The current folder, named in UTF-8 as every path of the layer ("/" separators from getcwd).
int zavvo_chdir(const char* path);
char* zavvo_getcwd(char* buffer, size_t size);
#define chdir zavvo_chdir
#define getcwd zavvo_getcwd

#ifdef __cplusplus
}
#endif

#endif
