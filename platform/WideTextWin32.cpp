/*
 * The conversions take two calls: the first, given no buffer, returns the length, and the second
 * fills a string of that size; a failed first call gives an empty string.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "WideText.h"

namespace
{
std::wstring widenFrom(UINT codePage, const std::string& text)
{
    if (text.empty())
        return std::wstring();
    // The explicit length means n counts no terminator and embedded nulls survive: the two bytes
    // of "é" give n = 1.
    const int n = MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(std::size_t(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), wide.data(), n);
    return wide;
}
} // namespace

std::wstring widen(const std::string& text)
{
    return widenFrom(CP_UTF8, text);
}

std::wstring widenAnsi(const std::string& text)
{
    return widenFrom(CP_ACP, text);
}

bool isUtf8(const std::string& text)
{
    // With this flag bad bytes give 0 instead of U+FFFD; so does a zero length, hence the test for
    // empty first.
    return text.empty() || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                               int(text.size()), nullptr, 0) > 0;
}

std::string narrow(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string utf8(std::size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), utf8.data(), n, nullptr,
                            nullptr);
    return utf8;
}
