#pragma once

#include <string>

// UTF-8, the program's own text, to and from the UTF-16 of Windows' wide
// functions. Text that is not valid UTF-8 becomes U+FFFD where it breaks.
std::wstring widen(const std::string& text);
std::string narrow(const std::wstring& text);
// Whether the bytes are valid UTF-8 (text from elsewhere may be in the ANSI
// code page instead).
bool isUtf8(const std::string& text);
// Text in the ANSI code page, to UTF-16.
std::wstring widenAnsi(const std::string& text);
