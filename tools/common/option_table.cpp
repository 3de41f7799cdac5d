#include "tools/common/option_table.h"

#include <string.h>

namespace {

const size_t kHelpColumn = 26;  // where the help texts begin, as help2man reads an option list

bool IsShown(const OptionSpec& row) {
    return row.name && !(row.flags & kOptionHidden);
}

std::string HelpLabel(const OptionSpec& row) {
    std::string label = "  ";
    label += row.letter ? std::string("-") + row.letter + (row.name[0] ? ", " : "") : "    ";
    if (row.name[0]) {
        label += std::string("--") + row.name;
    }
    if (row.valueName) {
        label += std::string(" ") + row.valueName;
    }
    return label;
}

// A glob matched without regard to letter case: "*.ico" as "*.[iI][cC][oO]".
std::string CaselessGlob(const char* glob) {
    std::string out;
    for (const char* p = glob; *p; p++) {
        char c = *p;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            out += std::string("[") + static_cast<char>(c | 0x20) + static_cast<char>(c & ~0x20) + "]";
        } else {
            out += c;
        }
    }
    return out;
}

// The words of a row, each followed by suffix.
std::string WordsWith(const char* words, const char* suffix) {
    std::string out;
    const char* p = words;
    while (*p) {
        size_t n = strcspn(p, " ");
        if (n > 0) {
            out += (out.empty() ? "" : " ") + std::string(p, n) + suffix;
        }
        p += n;
        p += *p == ' ';
    }
    return out;
}

// The bash code that completes the value of row; empty for a row that takes none.
std::string CompletionOfValue(const OptionSpec& row) {
    switch (row.kind) {
        case kOptionSwitch:
            return "";
        case kOptionText:
            return "return ;;";
        case kOptionNumber:
        case kOptionChoice:
            return row.words ? "COMPREPLY=($(compgen -W \"" + WordsWith(row.words, "") + "\" -- \"$cur\")); return ;;"
                             : "return ;;";
        case kOptionFile:
            if (row.words) {
                return "COMPREPLY=($(compgen -d -- \"$cur\") $(compgen -f -X '!" + CaselessGlob(row.words) +
                       "' -- \"$cur\")); return ;;";
            }
            return "COMPREPLY=($(compgen -f -- \"$cur\")); return ;;";
        case kOptionFolder:
            return "COMPREPLY=($(compgen -d -- \"$cur\")); return ;;";
        case kOptionKeyed:
            return "compopt -o nospace; COMPREPLY=($(compgen -W \"" + WordsWith(row.words ? row.words : "", "=") +
                   "\" -- \"$cur\")); return ;;";
    }
    return "";
}

}  // namespace

GetoptArrays MakeGetoptArrays(OptionTable table) {
    GetoptArrays arrays;
    arrays.shortOptions = ":";
    for (size_t i = 0; i < table.count; i++) {
        const OptionSpec& row = table.rows[i];
        if (!row.name) {
            continue;
        }
        int hasArgument = row.kind == kOptionSwitch ? no_argument : required_argument;
        if (row.name[0]) {
            arrays.longOptions.push_back({row.name, hasArgument, nullptr, row.code});
        }
        if (row.letter) {
            arrays.shortOptions += row.letter;
            arrays.shortOptions += hasArgument == required_argument ? ":" : "";
        }
    }
    arrays.longOptions.push_back({nullptr, 0, nullptr, 0});
    return arrays;
}

int PortableGetoptCode(int code, const char* given) {
    if (code == ':' && given[0] == '-' && given[1] == '-' && strchr(given, '=')) {
        return '?';
    }
    return code;
}

const OptionSpec* FindOptionByCode(OptionTable table, int code) {
    for (size_t i = 0; i < table.count; i++) {
        if (table.rows[i].name && table.rows[i].code == code) {
            return &table.rows[i];
        }
    }
    return nullptr;
}

const OptionSpec* FindOptionByName(OptionTable table, const std::string& name) {
    for (size_t i = 0; i < table.count; i++) {
        if (table.rows[i].name && table.rows[i].name[0] && name == table.rows[i].name) {
            return &table.rows[i];
        }
    }
    return nullptr;
}

std::vector<const OptionSpec*> FindOptionsByPrefix(OptionTable table, const std::string& prefix) {
    std::vector<const OptionSpec*> rows;
    for (size_t i = 0; i < table.count; i++) {
        const char* name = table.rows[i].name;
        if (name && name[0] && strncmp(name, prefix.c_str(), prefix.size()) == 0) {
            rows.push_back(&table.rows[i]);
        }
    }
    return rows;
}

std::string OptionSpelling(const OptionSpec& row) {
    return row.name[0] ? std::string("--") + row.name : std::string("-") + row.letter;
}

void PrintOptionHelp(FILE* out, OptionTable table) {
    for (size_t i = 0; i < table.count; i++) {
        const OptionSpec& row = table.rows[i];
        if (!row.name) {
            fprintf(out, "\n%s\n", row.help);
            continue;
        }
        if (row.flags & kOptionHidden) {
            continue;
        }
        std::string label = HelpLabel(row);
        label += label.size() + 2 > kHelpColumn ? std::string(2, ' ') : std::string(kHelpColumn - label.size(), ' ');
        const char* text = row.help;
        for (bool first = true; first || *text; first = false) {
            size_t n = strcspn(text, "\n");
            fprintf(out, "%s%.*s\n", first ? label.c_str() : std::string(kHelpColumn, ' ').c_str(), static_cast<int>(n),
                    text);
            text += n;
            text += *text == '\n';
        }
    }
}

void PrintBashCompletion(FILE* out, const char* program, OptionTable table) {
    std::string function = std::string("_") + program;
    for (char& c : function) {
        c = c == '-' ? '_' : c;
    }
    std::string all;
    fprintf(out, "# Bash completion of %s, written by %s from its option table.\n", program, program);
    fprintf(out, "%s() {\n", function.c_str());
    fputs("    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]} split=\n", out);
    fputs("    # \"--name=VALUE\" and \"KEY=VALUE\": bash splits the word at \"=\".\n", out);
    fputs("    if [[ $cur == = ]]; then\n        cur= split=1\n", out);
    fputs("    elif [[ $prev == = && $COMP_CWORD -ge 2 ]]; then\n", out);
    fputs("        prev=${COMP_WORDS[COMP_CWORD - 2]} split=1\n    fi\n", out);
    fputs("    if [[ $split && $prev != -* ]]; then\n        return  # the VALUE of a KEY=VALUE: a text\n    fi\n",
          out);
    fputs("    case $prev in\n", out);
    for (size_t i = 0; i < table.count; i++) {
        const OptionSpec& row = table.rows[i];
        if (!IsShown(row)) {
            continue;
        }
        std::string spellings;
        if (row.name[0]) {
            spellings = std::string("--") + row.name;
            all += (all.empty() ? "" : " ") + spellings;
        }
        if (row.letter) {
            std::string letter = std::string("-") + row.letter;
            spellings += (spellings.empty() ? "" : " | ") + letter;
            all += (all.empty() ? "" : " ") + letter;
        }
        std::string value = CompletionOfValue(row);
        if (!value.empty()) {
            fprintf(out, "        %s) %s\n", spellings.c_str(), value.c_str());
        }
    }
    fputs("    esac\n", out);
    fprintf(out, "    if [[ $cur == -* ]]; then\n        COMPREPLY=($(compgen -W \"%s\" -- \"$cur\"))\n", all.c_str());
    fputs("    else\n        COMPREPLY=($(compgen -f -- \"$cur\"))\n    fi\n}\n", out);
    fprintf(out, "complete -o filenames -F %s %s\n", function.c_str(), program);
}

void PrintManExamples(FILE* out, const char* examples) {
    fputs("[=EXAMPLES]\n.nf\n", out);
    for (const char* p = examples; *p; p++) {
        bool lineStart = p == examples || p[-1] == '\n';
        if (lineStart && (*p == '.' || *p == '\'')) {
            fputs("\\&", out);  // not a request
        }
        if (*p == '\\') {
            fputs("\\e", out);
        } else if (*p == '-') {
            fputs("\\-", out);
        } else {
            fputc(*p, out);
        }
    }
    fputs(".fi\n", out);
}
