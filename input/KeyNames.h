#pragma once

#include <ois/OISKeyboard.h>

#include <cstddef>

// The key a script names, by the names LÖVE's love.keyboard.isDown takes:
// "a".."z", "0".."9", "space", "return", "up", "lshift", "f1", "kp5" and
// the rest. KC_UNASSIGNED for a name that is not one of them, and for the
// few names of that list that no key of the input library carries ("mode",
// "help", "f16").
OIS::KeyCode keyNamed(const char* name);

// Whether the name is one of the table's.
bool keyNameKnown(const char* name);

// The table's names nearest a name that is none of them, for a refusal to
// offer: those equal to it but for case ("Left": "left") when there are
// any, else those at the least edit distance within a slip of a key or two
// ("lshft": "lshift"), and those it begins ("esc": "escape"). At most `most`
// into out, in the table's order; how many. The names are the table's own
// and last as long as the program.
std::size_t nearestKeyNames(const char* name, const char** out, std::size_t most);

// The name keyNamed takes for the key, the first of the list where two
// name one key ("www" and "apphome"); null for a key without one. A string
// literal.
const char* keyName(OIS::KeyCode code);
