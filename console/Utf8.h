#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The console's one reading of UTF-8. The line holds UTF-8, so that Lua sees
// the text the user typed and the caption shows it; editing works on whole
// characters. Text from elsewhere (the clipboard, what scripts write) may be
// anything, and is read by the same rules.
namespace utf8
{
constexpr unsigned int kReplacement = 0xFFFD; // what stands for bytes that are no character

// One character read from text, or one byte that starts none.
struct Character
{
    unsigned int code;  // kReplacement when not valid
    std::size_t length; // bytes; 1 when not valid
    bool valid;
};

// The character that starts at `start` (start < size). Only the shortest
// form of a code from U+0000 to U+10FFFF outside the surrogate halves is a
// character; any other byte - a continuation byte with no lead, C0, C1 or
// F5 to FF, the lead of an overlong form, a surrogate half or a code past
// U+10FFFF, of a sequence cut short by the end or by a byte that does not
// continue it - is one invalid byte on its own, and the next is read afresh.
Character decode(std::string_view text, std::size_t start);

// Where the character (or invalid byte) that holds the byte at `at`
// (at < size) starts, as decode reads the text from its beginning.
std::size_t characterStart(std::string_view text, std::size_t at);

// Appends the character with this code. Code 0 (keys that carry no
// character), surrogate halves and codes past U+10FFFF add nothing.
// Returns whether anything was appended.
bool append(std::string& text, unsigned int code);

// Removes the last whole character. Returns false on empty text.
bool removeLast(std::string& text);

// Where the whole character that ends at `end` (0 < end <= size) starts.
inline std::size_t previousStart(std::string_view text, std::size_t end)
{
    return characterStart(text, end - 1);
}

// The code of the character that starts at `start`, kReplacement for a
// byte that starts none.
inline unsigned int codeAt(std::string_view text, std::size_t start)
{
    return decode(text, start).code;
}
} // namespace utf8
