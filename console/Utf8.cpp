#include "Utf8.h"

namespace utf8
{
namespace
{
bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}
} // namespace

Character decode(std::string_view text, std::size_t start)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const Character invalid{kReplacement, 1, false};
    const unsigned int lead = byte(start);
    if (lead < 0x80)
        return {lead, 1, true};
    // C0 and C1 could only begin an overlong two-byte form; F5 and above a
    // code past U+10FFFF.
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    if (length == 0 || length > text.size() - start)
        return invalid;
    unsigned int code = lead & (0x7Fu >> length);
    for (std::size_t i = start + 1; i < start + length; ++i)
    {
        if (!isContinuation(byte(i)))
            return invalid;
        code = (code << 6) | (byte(i) & 0x3F);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    if (overlong || surrogate || code > 0x10FFFF)
        return invalid;
    return {code, length, true};
}

// A character is at most 4 bytes, and only its first is no continuation
// byte: the nearest such byte at or before `at` is the one start there can
// be, and it is the start when a character read from it reaches `at`.
std::size_t characterStart(std::string_view text, std::size_t at)
{
    const std::size_t earliest = at >= 3 ? at - 3 : 0;
    for (std::size_t start = at;; --start)
    {
        if (!isContinuation(static_cast<unsigned char>(text[start])))
        {
            const Character c = decode(text, start);
            return c.valid && start + c.length > at ? start : at;
        }
        if (start == earliest)
            return at;
    }
}

bool append(std::string& text, unsigned int code)
{
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return false;
    if (code < 0x80)
    {
        text += char(code);
    }
    else if (code < 0x800)
    {
        // Two bytes carry 5 + 6 bits: U+00E9 becomes 0xC3 0xA9.
        text += char(0xC0 | (code >> 6));
        text += char(0x80 | (code & 0x3F));
    }
    else if (code < 0x10000)
    {
        text += char(0xE0 | (code >> 12));
        text += char(0x80 | ((code >> 6) & 0x3F));
        text += char(0x80 | (code & 0x3F));
    }
    else
    {
        text += char(0xF0 | (code >> 18));
        text += char(0x80 | ((code >> 12) & 0x3F));
        text += char(0x80 | ((code >> 6) & 0x3F));
        text += char(0x80 | (code & 0x3F));
    }
    return true;
}

bool removeLast(std::string& text)
{
    if (text.empty())
        return false;
    text.erase(previousStart(text, text.size()));
    return true;
}
} // namespace utf8
