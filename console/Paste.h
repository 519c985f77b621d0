#pragma once

#include <cstddef>
#include <string>

// Text from the clipboard made fit for the console's line: line breaks kept
// as LF (CR LF and a lone CR become one), NUL bytes dropped (a line is run
// as C text, and would end there), bytes that are not UTF-8 replaced by
// U+FFFD, and at most kMaxPaste bytes, cut where a character ends.
struct PastedText
{
    static constexpr std::size_t kMaxPaste = std::size_t(1) << 20; // 1 MiB
    std::string text;
    bool cut = false; // the clipboard held more than kMaxPaste
};
PastedText pastedText(const std::string& clipboard);
