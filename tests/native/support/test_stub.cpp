/*
 * Finds and reads the stub at the build-time path ZAVVO_TEST_STUB.
 */
#include "test_stub.h"

#include "tool_process.h"

std::string TestStubPath() {
    return ZAVVO_TEST_STUB;
}

std::string TestStubBytes() {
    return ReadFileBytes(TestStubPath());
}
