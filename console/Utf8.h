#pragma once

#include <string>

// The console line holds UTF-8, so that Lua sees the text the user typed
// and the caption shows it; editing works on whole characters.
namespace utf8
{
// Appends the character with this code. Code 0 (keys that carry no
// character), surrogate halves and codes past U+10FFFF add nothing.
// Returns whether anything was appended.
bool append(std::string& text, unsigned int code);

// Removes the last whole character. Returns false on empty text.
bool removeLast(std::string& text);

// Where the whole character that ends at `end` (0 < end <= size) starts.
std::size_t previousStart(const std::string& text, std::size_t end);

// The code of the character that starts at `start`; the text is valid
// UTF-8, as append makes it.
unsigned int codeAt(const std::string& text, std::size_t start);
} // namespace utf8
