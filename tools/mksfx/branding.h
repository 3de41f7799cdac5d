// A publisher's own face for one self-extracting file: the stub's icon, version texts and requested
// execution level replaced in its resource section, every other byte of the stub kept.
#ifndef ZAVVO_TOOLS_MKSFX_BRANDING_H
#define ZAVVO_TOOLS_MKSFX_BRANDING_H

#include <string>
#include <utility>
#include <vector>

struct BrandingOptions {
    std::string iconPath;                                           // --icon, or empty
    std::vector<std::pair<std::string, std::string>> versionTexts;  // --version-info KEY=VALUE, UTF-8
    bool admin = false;                                             // --admin: requireAdministrator

    bool Any() const { return !iconPath.empty() || !versionTexts.empty() || admin; }
};

// Takes one --version-info argument. False, with the reason, for an unknown key, a missing "=",
// an empty value or a text that is not UTF-8.
bool AddVersionText(const std::string& argument, BrandingOptions* options, std::string* error);

// The keys --version-info takes, in the order the help gives them.
std::vector<std::string> VersionTextKeys();

// Checks that bytes are an icon file (.ico) whose every image is a bitmap or a PNG.
bool CheckIconFile(const std::vector<unsigned char>& bytes, std::string* error);

// Rewrites the resources of stub (a finished stub, padded to the scan start) as options ask, then
// pads it to the scan start when shorter and stores its PE checksum. The configuration block goes
// right behind the result, where the stub's reader looks. Warnings (a version text that the numeric
// version cannot follow) are appended to warnings.
bool BrandStub(const BrandingOptions& options,
               const std::vector<unsigned char>& icon,
               std::vector<unsigned char>* stub,
               std::vector<std::string>* warnings,
               std::string* error);

#endif
