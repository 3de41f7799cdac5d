// The stub that the builder puts in front of every output: where it is found, and the check that
// it is a Zavvo SFX stub of the builder's own version (a stub of another version may read another
// block layout, and any other program would never find the block at all).
#ifndef ZAVVO_TOOLS_MKSFX_STUB_SEARCH_H
#define ZAVVO_TOOLS_MKSFX_STUB_SEARCH_H

#include <stdint.h>

#include <string>
#include <vector>

// The file version of a stub's version block (VS_FIXEDFILEINFO) and its ProductName text.
struct StubVersion {
    unsigned major, minor, patch, build;
    std::string productName;  // UTF-16 narrowed to bytes; "Zavvo SFX" for ours
};

// Reads the version block of a PE image: true when the image has one that parses.
bool ReadStubVersion(const unsigned char* image, size_t size, StubVersion* version);

// The stub to use, in this order: the --stub path (explicitPath, when not empty), the ZAVVO_STUB
// environment variable, zavvo-sfx.exe beside this program, ../share/zavvo/zavvo-sfx.exe from this
// program's folder (an installed tree), ../win32/zavvo-sfx.exe (the build tree). The first of the
// searched places that holds a file is taken, even when it then fails the check: a bad installed
// stub is reported, never passed over for another. False with *error when none is found.
bool FindStub(const std::string& explicitPath, std::string* path, std::string* error);

// Reads the stub at path into *bytes after checking it: a regular file of exactly the scan start,
// a PE image whose version block names Zavvo SFX of this builder's version. False with *error.
bool LoadZavvoStub(const std::string& path, std::vector<unsigned char>* bytes, std::string* error);

#endif
