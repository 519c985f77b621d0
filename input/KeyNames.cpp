#include "KeyNames.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace
{
// Rows lead from name to code only. Two names may share a code, as "printscreen" and "sysreq" both
// give KC_SYSRQ, so a code cannot be turned back into a single name.
struct KeyName
{
    // Points at a string literal, which lives as long as the program, so no row owns or frees
    // anything. Keep names unique: a second row with the same name would never be reached.
    const char* name;
    // Not to be KC_UNASSIGNED, which keyNamed returns for a name it does not find; such a row
    // would look to callers like no row.
    OIS::KeyCode code;
};

// The keys are the keyboard's own (on X11 the input library finds them by
// the layout's symbols, as a user reads the caps); names that need Shift on
// a US keyboard ("!", "$") have no key of their own and are left out.
const KeyName kKeyNames[] = {
    {"a", OIS::KC_A},
    {"b", OIS::KC_B},
    {"c", OIS::KC_C},
    {"d", OIS::KC_D},
    {"e", OIS::KC_E},
    {"f", OIS::KC_F},
    {"g", OIS::KC_G},
    {"h", OIS::KC_H},
    {"i", OIS::KC_I},
    {"j", OIS::KC_J},
    {"k", OIS::KC_K},
    {"l", OIS::KC_L},
    {"m", OIS::KC_M},
    {"n", OIS::KC_N},
    {"o", OIS::KC_O},
    {"p", OIS::KC_P},
    {"q", OIS::KC_Q},
    {"r", OIS::KC_R},
    {"s", OIS::KC_S},
    {"t", OIS::KC_T},
    {"u", OIS::KC_U},
    {"v", OIS::KC_V},
    {"w", OIS::KC_W},
    {"x", OIS::KC_X},
    {"y", OIS::KC_Y},
    {"z", OIS::KC_Z},
    {"0", OIS::KC_0},
    {"1", OIS::KC_1},
    {"2", OIS::KC_2},
    {"3", OIS::KC_3},
    {"4", OIS::KC_4},
    {"5", OIS::KC_5},
    {"6", OIS::KC_6},
    {"7", OIS::KC_7},
    {"8", OIS::KC_8},
    {"9", OIS::KC_9},
    {"space", OIS::KC_SPACE},
    {"-", OIS::KC_MINUS},
    {"=", OIS::KC_EQUALS},
    {"[", OIS::KC_LBRACKET},
    {"]", OIS::KC_RBRACKET},
    {"\\", OIS::KC_BACKSLASH},
    {";", OIS::KC_SEMICOLON},
    {"'", OIS::KC_APOSTROPHE},
    {"`", OIS::KC_GRAVE},
    {",", OIS::KC_COMMA},
    {".", OIS::KC_PERIOD},
    {"/", OIS::KC_SLASH},
    {"@", OIS::KC_AT},
    {":", OIS::KC_COLON},
    {"_", OIS::KC_UNDERLINE},
    // The keypad
    {"kp0", OIS::KC_NUMPAD0},
    {"kp1", OIS::KC_NUMPAD1},
    {"kp2", OIS::KC_NUMPAD2},
    {"kp3", OIS::KC_NUMPAD3},
    {"kp4", OIS::KC_NUMPAD4},
    {"kp5", OIS::KC_NUMPAD5},
    {"kp6", OIS::KC_NUMPAD6},
    {"kp7", OIS::KC_NUMPAD7},
    {"kp8", OIS::KC_NUMPAD8},
    {"kp9", OIS::KC_NUMPAD9},
    {"kp.", OIS::KC_DECIMAL},
    {"kp,", OIS::KC_NUMPADCOMMA},
    {"kp/", OIS::KC_DIVIDE},
    {"kp*", OIS::KC_MULTIPLY},
    {"kp-", OIS::KC_SUBTRACT},
    {"kp+", OIS::KC_ADD},
    {"kpenter", OIS::KC_NUMPADENTER},
    {"kp=", OIS::KC_NUMPADEQUALS},
    // Moving and editing
    {"up", OIS::KC_UP},
    {"down", OIS::KC_DOWN},
    {"right", OIS::KC_RIGHT},
    {"left", OIS::KC_LEFT},
    {"home", OIS::KC_HOME},
    {"end", OIS::KC_END},
    {"pageup", OIS::KC_PGUP},
    {"pagedown", OIS::KC_PGDOWN},
    {"insert", OIS::KC_INSERT},
    {"backspace", OIS::KC_BACK},
    {"tab", OIS::KC_TAB},
    {"return", OIS::KC_RETURN},
    {"delete", OIS::KC_DELETE},
    // Function keys
    {"f1", OIS::KC_F1},
    {"f2", OIS::KC_F2},
    {"f3", OIS::KC_F3},
    {"f4", OIS::KC_F4},
    {"f5", OIS::KC_F5},
    {"f6", OIS::KC_F6},
    {"f7", OIS::KC_F7},
    {"f8", OIS::KC_F8},
    {"f9", OIS::KC_F9},
    {"f10", OIS::KC_F10},
    {"f11", OIS::KC_F11},
    {"f12", OIS::KC_F12},
    {"f13", OIS::KC_F13},
    {"f14", OIS::KC_F14},
    {"f15", OIS::KC_F15},
    // Modifiers
    {"numlock", OIS::KC_NUMLOCK},
    {"capslock", OIS::KC_CAPITAL},
    {"scrolllock", OIS::KC_SCROLL},
    {"rshift", OIS::KC_RSHIFT},
    {"lshift", OIS::KC_LSHIFT},
    {"rctrl", OIS::KC_RCONTROL},
    {"lctrl", OIS::KC_LCONTROL},
    {"ralt", OIS::KC_RMENU},
    {"lalt", OIS::KC_LMENU},
    {"rgui", OIS::KC_RWIN},
    {"lgui", OIS::KC_LWIN},
    // Application and other keys
    {"www", OIS::KC_WEBHOME},
    {"mail", OIS::KC_MAIL},
    {"calculator", OIS::KC_CALCULATOR},
    {"computer", OIS::KC_MYCOMPUTER},
    {"appsearch", OIS::KC_WEBSEARCH},
    {"apphome", OIS::KC_WEBHOME},
    {"appback", OIS::KC_WEBBACK},
    {"appforward", OIS::KC_WEBFORWARD},
    {"apprefresh", OIS::KC_WEBREFRESH},
    {"appbookmarks", OIS::KC_WEBFAVORITES},
    {"pause", OIS::KC_PAUSE},
    {"escape", OIS::KC_ESCAPE},
    {"printscreen", OIS::KC_SYSRQ},
    {"sysreq", OIS::KC_SYSRQ},
    {"menu", OIS::KC_APPS},
    {"application", OIS::KC_APPS},
    {"power", OIS::KC_POWER},
};
} // namespace

// Compares whole names byte for byte, so case counts: "a" gives KC_A, while "A" matches no row.
// Keypad keys have names of their own: "5" gives KC_5 and "kp5" gives KC_NUMPAD5. The name must be
// a terminated string and not null, since strcmp reads it unchecked.
OIS::KeyCode keyNamed(const char* name)
{
    for (const KeyName& key : kKeyNames) // a few dozen short names: a plain search is quick
        if (std::strcmp(key.name, name) == 0)
            return key.code;
    // InputHandler::isKeyDown turns this into false, so a misspelt name reads as a key that is up,
    // not as an error.
    return OIS::KC_UNASSIGNED;
}

bool keyNameKnown(const char* name)
{
    return std::any_of(std::begin(kKeyNames), std::end(kKeyNames),
                       [&](const KeyName& key) { return std::strcmp(key.name, name) == 0; });
}

namespace
{
// The most edits a near name may be away. A name longer than the table's
// longest by more is near none (an edit distance is at least the difference
// of the lengths), so a long name costs nothing.
constexpr std::size_t kMostEdits = 2;
constexpr std::size_t kRoom = 32; // letters of a name editDistance reads

std::size_t longestName()
{
    std::size_t longest = 0;
    for (const KeyName& key : kKeyNames)
        longest = std::max(longest, std::strlen(key.name));
    return longest;
}

char lowered(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; // the names are ASCII
}

// Levenshtein's distance between a text and a name of the table, one row at
// a time.
std::size_t editDistance(const char* a, const char* b)
{
    const std::size_t aLength = std::strlen(a);
    const std::size_t bLength = std::min(std::strlen(b), kRoom - 1);
    std::size_t row[kRoom];
    for (std::size_t j = 0; j <= bLength; ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= aLength; ++i)
    {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= bLength; ++j)
        {
            const std::size_t above = row[j];
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[bLength];
}
} // namespace

std::size_t nearestKeyNames(const char* name, const char** out, std::size_t most)
{
    static const std::size_t longest = longestName();
    const std::size_t length = std::strlen(name);
    if (length > longest + kMostEdits || length >= kRoom || most == 0)
        return 0;
    char lower[kRoom];
    std::transform(name, name + length + 1, lower, lowered);
    // A one-letter name is a slip from every other one-letter name: only
    // its other case counts; a short name may be one edit off.
    const std::size_t allowed = length <= 1 ? 0 : length <= 3 ? 1 : kMostEdits;
    constexpr std::size_t kNames = sizeof kKeyNames / sizeof *kKeyNames;
    std::size_t scores[kNames];
    std::size_t best = allowed + 1;
    for (std::size_t i = 0; i < kNames; ++i)
    {
        const char* known = kKeyNames[i].name;
        const bool begins = length >= 2 && std::strncmp(known, lower, length) == 0;
        scores[i] = std::min<std::size_t>(editDistance(lower, known), begins ? 1 : kRoom);
        best = std::min(best, scores[i]);
    }
    if (best > allowed)
        return 0;
    std::size_t found = 0;
    for (std::size_t i = 0; i < kNames && found < most; ++i)
        if (scores[i] == best)
            out[found++] = kKeyNames[i].name;
    return found;
}

const char* keyName(OIS::KeyCode code)
{
    if (code == OIS::KC_UNASSIGNED)
        return nullptr;
    for (const KeyName& key : kKeyNames)
        if (key.code == code)
            return key.name;
    return nullptr;
}
