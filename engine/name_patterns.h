// Member selection by name patterns: the include and exclude lists of the engine options. Only the
// Linux tools set them; in the stub the pattern counts are the constant 0 and the matching is not
// linked in. The rule of one pattern is name_match.h.
#ifndef ZAVVO_ENGINE_NAME_PATTERNS_H
#define ZAVVO_ENGINE_NAME_PATTERNS_H

#include "engine/engine_state.h"
#include "engine/internal.h"

// True when name matches one of the first includeCount patterns of the include list (or that count is
// 0) and none of the first excludeCount patterns of the exclude list.
bool IsNameSelected(const char* name);

// The tools' patterns; the stub (ZAVVO_LEAN) has none.
inline int HasNamePatterns(void) {
#if defined(ZAVVO_LEAN)
    return 0;
#else
    return gEngine.options.includeCount || gEngine.options.excludeCount;
#endif
}

#endif
