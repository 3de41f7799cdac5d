// The stub the tools' tests build with: the Windows build's finished zavvo-sfx.exe, since the
// builder takes only a Zavvo SFX stub of its own version. ./zavvo test builds it before any test.
#ifndef ZAVVO_TESTS_TEST_STUB_H
#define ZAVVO_TESTS_TEST_STUB_H

#include <string>

// The path of the Windows build's stub.
std::string TestStubPath();
// Its bytes (empty when the Windows build has not made it: the caller asserts, naming the path).
std::string TestStubBytes();

// The stub part of a file the builder wrote, with its PE checksum field cleared: the builder stores
// the checksum of the whole output there, so only that field differs from the stub it was given.
std::string StubPartWithoutChecksum(const std::string& file);

#endif
