// On Windows what this header declares comes from tools/win32/posix_layer.h, put in front of
// every source of the tools.
