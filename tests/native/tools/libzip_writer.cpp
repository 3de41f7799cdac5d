// Writes a ZIP archive with libzip, for the engine tests: traditional encryption and data descriptors
// as a real library writes them.
//   zavvo-libzip-writer OUT.zip [-p PASSWORD | -P] [-s | -d] NAME=SOURCE ...
// -p sets the password of the following members (traditional PKWARE), -P clears it; -s stores them,
// -d deflates them (the default).
#include <stdio.h>
#include <string.h>
#include <zip.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        return 2;
    }
    int error = 0;
    zip_t* z = zip_open(argv[1], ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) {
        return 1;
    }
    const char* password = nullptr;
    int method = ZIP_CM_DEFLATE;
    for (int i = 2; i < argc; ++i) {
        if (!strcmp(argv[i], "-p") && i + 1 < argc) {
            password = argv[++i];
        } else if (!strcmp(argv[i], "-P")) {
            password = nullptr;
        } else if (!strcmp(argv[i], "-s")) {
            method = ZIP_CM_STORE;
        } else if (!strcmp(argv[i], "-d")) {
            method = ZIP_CM_DEFLATE;
        } else {
            char* eq = strchr(argv[i], '=');
            if (!eq) {
                return 2;
            }
            *eq = 0;
            zip_source_t* s = zip_source_file(z, eq + 1, 0, -1);
            if (!s) {
                return 1;
            }
            zip_int64_t index = zip_file_add(z, argv[i], s, ZIP_FL_ENC_UTF_8);
            if (index < 0) {
                return 1;
            }
            if (zip_set_file_compression(z, (zip_uint64_t)index, method, 0) != 0) {
                return 1;
            }
            if (password && zip_file_set_encryption(z, (zip_uint64_t)index, ZIP_EM_TRAD_PKWARE, password) != 0) {
                return 1;
            }
        }
    }
    return zip_close(z) == 0 ? 0 : 1;
}
