#include "Paste.h"

#include "Utf8.h"

namespace
{
// The code of the valid UTF-8 sequence at i and its length; length 0 when
// the bytes there are no character.
unsigned decode(const std::string& text, std::size_t i, std::size_t& length)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned lead = byte(i);
    length = 0;
    if (lead < 0x80)
        return length = 1, lead;
    std::size_t size = lead >= 0xC2 && lead <= 0xDF   ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 0;
    if (size == 0 || i + size > text.size())
        return 0;
    unsigned code = lead & (0x7Fu >> size);
    for (std::size_t k = 1; k < size; ++k)
    {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    const bool overlong = (size == 3 && code < 0x800) || (size == 4 && code < 0x10000);
    if (overlong || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return 0;
    length = size;
    return code;
}
} // namespace

PastedText pastedText(const std::string& clipboard)
{
    PastedText pasted;
    std::string& out = pasted.text;
    out.reserve(std::min(clipboard.size(), PastedText::kMaxPaste));
    for (std::size_t i = 0; i < clipboard.size();)
    {
        std::size_t length = 0;
        unsigned code = decode(clipboard, i, length);
        i += length ? length : 1;
        if (length == 0)
            code = 0xFFFD;
        else if (code == '\r')
        {
            code = '\n';
            if (i < clipboard.size() && clipboard[i] == '\n')
                ++i;
        }
        else if (code == 0)
            continue;
        std::string character;
        utf8::append(character, code);
        if (out.size() + character.size() > PastedText::kMaxPaste)
        {
            pasted.cut = true;
            break;
        }
        out += character;
    }
    return pasted;
}
