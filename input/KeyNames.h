#pragma once

#include <ois/OISKeyboard.h>

// The key a script names, by the names LÖVE's love.keyboard.isDown takes:
// "a".."z", "0".."9", "space", "return", "up", "lshift", "f1", "kp5" and
// the rest. KC_UNASSIGNED for a name that is not one of them, and for the
// few names of that list that no key of the input library carries ("mode",
// "help", "f16").
OIS::KeyCode keyNamed(const char* name);

// The name keyNamed takes for the key, the first of the list where two
// name one key ("www" and "apphome"); null for a key without one. A string
// literal.
const char* keyName(OIS::KeyCode code);
