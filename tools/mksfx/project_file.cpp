#include "tools/mksfx/project_file.h"

#include <errno.h>
#include <stdio.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <vector>

#include <toml++/toml.h>

#include "tools/common/path_text.h"
#include "tools/common/version_block.h"
#include "tools/mksfx/builder_messages.h"
#include "tools/mksfx/builder_option_table.h"

namespace {

const long kProjectFileMax = 1 << 20;  // far above any real project; a bound on what is read

// "FILE:LINE: " for messages about the project file.
std::string Where(const std::string& path, const toml::source_region& at) {
    return path + ":" + std::to_string(at.begin.line) + ": ";
}

std::string FolderOf(const std::string& path) {
    return FolderOfPath(path);
}

// A path of the project file as the builder opens it: relative to the file's folder.
std::string FromProjectFolder(const std::string& folder, const std::string& path) {
    if (path.empty() || path == "-" || IsRootedPath(path) || folder == ".") {
        return path;
    }
    return folder + (folder.back() == '/' ? "" : "/") + path;
}

// A path the builder opens, as the project file in folder writes it. Both are taken as the system
// resolves them, their symbolic links followed: the project's folder may be reached through a link,
// and a ".." read from it leads to the parent of the folder the link points to. The path's last name
// stays as given (a link the builder reads itself), and so does a closing "/".
std::string ToProjectFolder(const std::string& folder, const std::string& path) {
    namespace fs = std::filesystem;
    if (path.empty() || path == "-") {
        return path;
    }
    std::error_code failed;
    // UTF-8 in and out, "/" between the components on every system: a project file written on
    // Windows reads on Linux.
    fs::path from = fs::weakly_canonical(fs::absolute(fs::u8path(folder), failed), failed);
    fs::path to = fs::absolute(fs::u8path(path), failed);
    fs::path name = to.filename();
    bool resolvedWhole = name.empty() || name == "." || name == "..";
    to = resolvedWhole ? fs::weakly_canonical(to, failed) : fs::weakly_canonical(to.parent_path(), failed) / name;
    std::string relative = to.lexically_relative(from).generic_u8string();
    if (relative.empty()) {
        relative = to.generic_u8string();
    }
    bool closingSlash = path.back() == '/' && relative.back() != '/';
    return closingSlash ? relative + "/" : relative;
}

bool IsPathKind(const OptionSpec& row) {
    return row.kind == kOptionFile || row.kind == kOptionFolder;
}

bool ReadProjectText(const std::string& path, std::string* text) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        PrintError("cannot read the project file " + path + ": " + strerror(errno));
        return false;
    }
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0 && static_cast<long>(text->size()) <= kProjectFileMax) {
        text->append(buffer, n);
    }
    bool failed = ferror(f) != 0;
    fclose(f);
    if (failed) {
        PrintError("cannot read the project file " + path + ": " + strerror(errno));
        return false;
    }
    if (static_cast<long>(text->size()) > kProjectFileMax) {
        PrintError(path + " is larger than 1 MiB: not a project file");
        return false;
    }
    return true;
}

// The project's reading of one value: its place, for messages, and what the option takes.
struct ProjectReader {
    std::string path;
    std::string folder;
    BuilderOptions* options;
};

// Applies one value of row found at the node; an option's refusal is given with the place.
int ApplyProjectValue(const ProjectReader& r, const OptionSpec& row, const toml::node& node, std::string value) {
    if (IsPathKind(row)) {
        value = FromProjectFolder(r.folder, value);
    }
    std::string error;
    int status = ApplyBuilderOption(row, value, r.options, &error);
    if (status != kExitOk) {
        std::string spelling = OptionSpelling(row);
        if (error.compare(0, spelling.size(), spelling) == 0) {
            error = row.name + error.substr(spelling.size());
        }
        PrintError(Where(r.path, node.source()) + error);
    }
    return status;
}

int FailType(const ProjectReader& r, const toml::node& node, const std::string& key, const std::string& takes) {
    PrintError(Where(r.path, node.source()) + key + " takes " + takes);
    return kExitUsage;
}

// TOML may write a NUL ("\u0000"), which no command line can give: the stub and the system would
// read the text or the path only up to it.
int FailNul(const ProjectReader& r, const toml::node& node, const std::string& key) {
    PrintError(Where(r.path, node.source()) + key + " holds a NUL character, where a text or a path would end");
    return kExitUsage;
}

// A string value, for the option or for the array and table items.
int ApplyStringNode(const ProjectReader& r, const OptionSpec& row, const toml::node& node, const std::string& key) {
    const toml::value<std::string>* text = node.as_string();
    if (!text) {
        return FailType(r, node, key, row.kind == kOptionKeyed ? "a table of strings" : "a string");
    }
    if (text->get().find('\0') != std::string::npos) {
        return FailNul(r, node, key);
    }
    return ApplyProjectValue(r, row, node, text->get());
}

int ApplyProjectKey(const ProjectReader& r, const OptionSpec& row, const toml::node& node) {
    const std::string key = row.name;
    if (row.kind == kOptionSwitch) {
        const toml::value<bool>* on = node.as_boolean();
        if (!on) {
            return FailType(r, node, key, "true or false");
        }
        return on->get() ? ApplyProjectValue(r, row, node, "") : kExitOk;
    }
    if (row.kind == kOptionNumber) {
        const toml::value<int64_t>* number = node.as_integer();
        if (!number) {
            return FailType(r, node, key, "a whole number");
        }
        return ApplyProjectValue(r, row, node, std::to_string(number->get()));
    }
    if (row.kind == kOptionKeyed) {
        const toml::table* table = node.as_table();
        if (!table) {
            return FailType(r, node, key, "a table of strings ([" + key + "] KEY = \"VALUE\")");
        }
        for (auto&& [name, item] : *table) {
            const toml::value<std::string>* text = item.as_string();
            if (!text) {
                return FailType(r, item, key + "." + std::string(name.str()), "a string");
            }
            if (text->get().find('\0') != std::string::npos) {
                return FailNul(r, item, key + "." + std::string(name.str()));
            }
            int status = ApplyProjectValue(r, row, item, std::string(name.str()) + "=" + text->get());
            if (status != kExitOk) {
                return status;
            }
        }
        return kExitOk;
    }
    if (row.flags & kOptionRepeatable) {
        const toml::array* items = node.as_array();
        if (!items) {
            return FailType(r, node, key, "an array of strings");
        }
        for (const toml::node& item : *items) {
            int status = ApplyStringNode(r, row, item, key);
            if (status != kExitOk) {
                return status;
            }
        }
        return kExitOk;
    }
    return ApplyStringNode(r, row, node, key);
}

// A TOML basic string: quotes, backslashes and control characters escaped, UTF-8 as it stands.
std::string QuotedText(const std::string& text) {
    std::string out = "\"";
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\u%04X", c);
            out += escaped;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

// The lines of the project file: SOURCE and OUTPUT, each option of the table given (in the table's
// order, the last value of an option given twice), and the KEY=VALUE options as tables at the end.
std::string ProjectText(const std::string& folder, const BuilderOptions& o) {
    std::string text = "# Project file of zavvo-mksfx: \"zavvo-mksfx --project FILE\" builds the file it describes.\n";
    if (!o.source.empty()) {
        text += "source = " + QuotedText(ToProjectFolder(folder, o.source)) + "\n";
        text += "output = " + QuotedText(ToProjectFolder(folder, o.output)) + "\n";
    }
    std::string tables;
    OptionTable table = BuilderOptionTable();
    for (size_t i = 0; i < table.count; i++) {
        const OptionSpec& row = table.rows[i];
        std::vector<std::string> values;
        for (const GivenOption& g : o.given) {
            if (g.row == &row) {
                values.push_back(IsPathKind(row) ? ToProjectFolder(folder, g.value) : g.value);
            }
        }
        if (values.empty()) {
            continue;
        }
        std::string key = row.name;
        if (row.kind == kOptionKeyed) {
            std::map<std::string, std::string> byKey;  // the last text of a key counts
            std::vector<std::string> order;
            for (const std::string& v : values) {
                std::string name = v.substr(0, v.find('='));
                if (!byKey.count(name)) {
                    order.push_back(name);
                }
                byKey[name] = v.substr(v.find('=') + 1);
            }
            tables += "\n[" + key + "]\n";
            for (const std::string& name : order) {
                tables += name + " = " + QuotedText(byKey[name]) + "\n";
            }
        } else if (row.kind == kOptionSwitch) {
            text += key + " = true\n";
        } else if (row.kind == kOptionNumber) {
            // As TOML writes an integer: "010" or "+3" were read by strtol, which TOML refuses or keeps.
            text += key + " = " + std::to_string(strtol(values.back().c_str(), nullptr, 10)) + "\n";
        } else if (row.flags & kOptionRepeatable) {
            std::string items;
            for (const std::string& v : values) {
                items += (items.empty() ? "" : ", ") + QuotedText(v);
            }
            text += key + " = [" + items + "]\n";
        } else {
            text += key + " = " + QuotedText(values.back()) + "\n";
        }
    }
    return text + tables;
}

// The first value of o a project file cannot hold: TOML's strings are UTF-8, and Linux paths and
// patterns may be any bytes. Its key in *key; false when every value can be written.
bool FindValueNotUtf8(const BuilderOptions& o, std::string* key) {
    std::vector<std::pair<std::string, std::string>> values = {{"source", o.source}, {"output", o.output}};
    for (const GivenOption& g : o.given) {
        values.emplace_back(g.row->name, g.value);
    }
    std::u16string unused;
    for (const auto& v : values) {
        if (!ConvertUtf8ToUtf16(v.second, &unused)) {
            *key = v.first;
            return true;
        }
    }
    return false;
}

// The process's umask, which a new file's mode leaves out.
mode_t CurrentUmask() {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

}  // namespace

int LoadProjectFile(const std::string& path, BuilderOptions* o, ProjectOperands* operands) {
    std::string text;
    if (!ReadProjectText(path, &text)) {
        return kExitError;
    }
    toml::parse_result parsed = toml::parse(text, path);
    if (!parsed) {
        const toml::parse_error& e = parsed.error();
        PrintError(Where(path, e.source()) + std::string(e.description()));
        return kExitUsage;
    }
    ProjectReader reader{path, FolderOf(path), o};
    OptionTable table = BuilderOptionTable();
    for (auto&& [name, node] : parsed.table()) {
        std::string key(name.str());
        if (key == "source" || key == "output") {
            const toml::value<std::string>* value = node.as_string();
            if (!value || value->get().empty()) {
                return FailType(reader, node, key, "a path (a string)");
            }
            if (value->get().find('\0') != std::string::npos) {
                return FailNul(reader, node, key);
            }
            (key == "source" ? operands->source : operands->output) = FromProjectFolder(reader.folder, value->get());
            continue;
        }
        const OptionSpec* row = FindOptionByName(table, key);
        if (!row || (row->flags & kOptionHidden)) {
            PrintError(Where(path, name.source()) + "unknown key \"" + key + "\"");
            return kExitUsage;
        }
        if (!(row->flags & kOptionInProject)) {
            PrintError(Where(path, name.source()) + key + " is an option of one run, not of a project file");
            return kExitUsage;
        }
        int status = ApplyProjectKey(reader, *row, node);
        if (status != kExitOk) {
            return status;
        }
    }
    return kExitOk;
}

int WriteProjectFile(const std::string& path, const BuilderOptions& o) {
    std::string notUtf8;
    if (FindValueNotUtf8(o, &notUtf8)) {
        PrintError(notUtf8 + " is not UTF-8 text, which is all a project file (TOML) can hold; nothing written");
        return kExitError;
    }
    if (o.askPassword || !o.passwordFile.empty()) {
        // The password's source is of one run: a build from the project alone would not be encrypted.
        PrintWarning(std::string(o.askPassword ? "--password" : "--password-file") +
                     " is not written to the project file; give it again with --project, or the file is "
                     "built without encryption");
    }
    bool toStandardOutput = path == "-";
    std::string text = ProjectText(toStandardOutput ? "." : FolderOf(path), o);
    if (toStandardOutput) {
        bool ok = fwrite(text.data(), 1, text.size(), stdout) == text.size() && fflush(stdout) == 0;
        if (!ok) {
            PrintError(std::string("cannot write to standard output: ") + strerror(errno));
        }
        return ok ? kExitOk : kExitError;
    }
    struct stat st;
    bool exists = stat(path.c_str(), &st) == 0;
    if (path.back() == '/' || (exists && S_ISDIR(st.st_mode))) {
        PrintError("cannot write " + path + ": it is a folder; give the project file's name");
        return kExitError;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or a FIFO (/dev/null, /dev/stdout, NUL) is written into, as a shell's redirection
        // writes: a file renamed over it would take its place.
        int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        bool ok = fd >= 0;
        for (size_t done = 0; ok && done < text.size();) {
            ssize_t n = write(fd, text.data() + done, text.size() - done);
            ok = n > 0 || (n < 0 && errno == EINTR);
            done += n > 0 ? static_cast<size_t>(n) : 0;
        }
        int failure = ok ? 0 : errno;
        if (fd >= 0 && close(fd) != 0 && ok) {
            failure = errno;
            ok = false;
        }
        if (!ok) {
            PrintError("cannot write " + path + ": " + strerror(failure));
        }
        return ok ? kExitOk : kExitError;
    }
    // Written beside it and renamed over it: an old project file is replaced whole or not at all.
    std::string temporary = FolderOf(path) + "/." + BaseNameOfPath(path) + ".part-XXXXXX";
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back(0);
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        PrintError("cannot write " + path + ": " + strerror(errno));
        return kExitError;
    }
    int failure = 0;
    for (size_t done = 0; done < text.size() && !failure;) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        failure = n < 0 && errno != EINTR ? errno : 0;
        done += n > 0 ? static_cast<size_t>(n) : 0;
    }
    if (!failure && fchmod(fd, 0666 & ~CurrentUmask()) != 0) {
        failure = errno;
    }
    if (close(fd) != 0 && !failure) {
        failure = errno;
    }
    if (!failure && rename(name.data(), path.c_str()) != 0) {
        failure = errno;
    }
    if (failure) {
        unlink(name.data());
        PrintError("cannot write " + path + ": " + strerror(failure));
        return kExitError;
    }
    return kExitOk;
}
