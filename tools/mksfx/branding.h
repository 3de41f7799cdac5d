// A publisher's own face for one self-extracting file: the stub's icon, version block, manifest
// identity and requested execution level replaced in its resource section, every other byte of the
// stub kept. A branded file holds only the texts the publisher gave.
#ifndef ZAVVO_TOOLS_MKSFX_BRANDING_H
#define ZAVVO_TOOLS_MKSFX_BRANDING_H

#include <string>
#include <utility>
#include <vector>

struct BrandingOptions {
    std::string iconPath;                                           // --icon, or empty
    std::vector<std::pair<std::string, std::string>> versionTexts;  // --version-info KEY=VALUE, UTF-8
    std::string numericVersion;                                     // --numeric-version a.b.c.d, or empty
    bool admin = false;                                             // --admin: requireAdministrator

    // The publisher names the file: the stub's version texts and manifest identity give way.
    bool Branded() const { return !iconPath.empty() || !versionTexts.empty() || !numericVersion.empty(); }
    bool Any() const { return Branded() || admin; }
};

// Takes one --version-info argument. False, with the reason, for a key that is not one of the
// standard version texts, a missing "=", an empty value or a text that is not UTF-8.
bool AddVersionText(const std::string& argument, BrandingOptions* options, std::string* error);

// The keys --version-info takes, in the order the help gives them.
std::vector<std::string> VersionTextKeys();

// Takes --numeric-version: four numbers of at most 65,535 ("a.b.c.d").
bool SetNumericVersionOption(const std::string& value, BrandingOptions* options, std::string* error);

// Once every option is read: a FileVersion or ProductVersion text must be four numbers of at most
// 65,535, which become the numeric version, unless --numeric-version gives that.
bool CheckVersionNumbers(const BrandingOptions& options, std::string* error);

// Checks that bytes are an icon file (.ico) whose every image is a bitmap or a PNG.
bool CheckIconFile(const std::vector<unsigned char>& bytes, std::string* error);

// Rewrites the resources of stub (a finished stub, padded to the scan start) as options ask, then
// pads it to the scan start when shorter. The configuration block goes right behind the result,
// where the stub's reader looks. Warnings (a product name that gives no assembly name) are appended.
bool BrandStub(const BrandingOptions& options,
               const std::vector<unsigned char>& icon,
               std::vector<unsigned char>* stub,
               std::vector<std::string>* warnings,
               std::string* error);

#endif
