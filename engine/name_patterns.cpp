// Name patterns of the include and exclude lists, each matched by the rule of engine/name_match.h.
#include "engine/name_patterns.h"

#include "engine/name_match.h"

namespace {

bool MatchesAny(const char* const* list, unsigned count, const char* name) {
    for (unsigned i = 0; i < count && list && list[i]; i++) {
        if (MatchNamePattern(list[i], name)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool IsNameSelected(const char* name) {
    const EngineOptions& o = gEngine.options;
    if (o.includeCount && !MatchesAny(o.includeList, o.includeCount, name)) {
        return false;
    }
    return !MatchesAny(o.excludeList, o.excludeCount, name);
}
