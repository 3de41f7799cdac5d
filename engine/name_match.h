// One name pattern matched against a member name: the rule of the include and exclude lists, which a
// driver uses too to tell what its patterns select. Portable, without state.
#ifndef ZAVVO_ENGINE_NAME_MATCH_H
#define ZAVVO_ENGINE_NAME_MATCH_H

// Matches name (code page 1252, as the engine converted it) against pattern, as the include and exclude
// lists are matched: "*" matches any run of characters, "/" included; "?" any one character; "[set]"
// one character of the set ("a-z" a range, "!" or "^" first negates it, "]" first is a member); "\"
// makes the next character plain. Bytes are compared exactly, letter case included. An unclosed "["
// is a plain character.
bool MatchNamePattern(const char* pattern, const char* name);

#endif
