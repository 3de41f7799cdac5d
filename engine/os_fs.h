// File system facts of the operating-system layer (times, attributes, directories, volumes).
#ifndef ZAVVO_ENGINE_OS_FS_H
#define ZAVVO_ENGINE_OS_FS_H
#endif
