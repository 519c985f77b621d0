/*
 * Decodes the clipboard one character at a time and encodes each again, until the next would not
 * fit.
 */
#include "Paste.h"

#include "Utf8.h"

#include <algorithm>

PastedText pastedText(const std::string& clipboard)
{
    PastedText pasted;
    std::string& out = pasted.text;
    out.reserve(std::min(clipboard.size(), PastedText::kMaxPaste));
    for (std::size_t i = 0; i < clipboard.size();)
    {
        const utf8::Character read = utf8::decode(clipboard, i);
        unsigned int code = read.code; // U+FFFD for each byte that is no character
        i += read.length;
        if (code == '\r')
        {
            code = '\n';
            // Skips the LF of a pair, so CR LF CR LF gives two breaks.
            if (i < clipboard.size() && clipboard[i] == '\n')
                ++i;
        }
        else if (code == 0)
            continue;
        std::string character;
        utf8::append(character, code);
        // Counts encoded bytes: an invalid byte takes three here, as U+FFFD.
        if (out.size() + character.size() > PastedText::kMaxPaste)
        {
            pasted.cut = true;
            break;
        }
        out += character;
    }
    return pasted;
}
