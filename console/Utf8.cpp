/*
 * Converts between code points and UTF-8 bytes, and finds where a character starts by stepping
 * back over bytes of the form 10xxxxxx.
 */
#include "Utf8.h"

namespace utf8
{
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
    // previousStart needs an end above 0; with 0 its unsigned subtraction would wrap.
    if (text.empty())
        return false;
    text.erase(previousStart(text, text.size()));
    return true;
}

std::size_t previousStart(const std::string& text, std::size_t end)
{
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        --start; // step back over continuation bytes to the lead byte
    return start;
}

unsigned int codeAt(const std::string& text, std::size_t start)
{
    // An index past the end reads as 0, so a sequence cut short stays within the text.
    const auto byte = [&](std::size_t i)
    { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    const unsigned int lead = byte(start);
    if (lead < 0x80)
        return lead;
    const int continuations = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
    // The shifted mask drops the lead byte's length bits: for 0xE2 0x80 0xA6 it is 0x0F, and code
    // goes 2, 0x80, 0x2026.
    unsigned int code = lead & (0x3Fu >> continuations);
    for (int i = 1; i <= continuations; ++i)
        code = (code << 6) | (byte(start + std::size_t(i)) & 0x3F);
    return code;
}
} // namespace utf8
