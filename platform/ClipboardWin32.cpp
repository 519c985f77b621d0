#include "Clipboard.h"

#include <windows.h>

#include <cwchar>

// The clipboard's Unicode text (UTF-16) as UTF-8. Every UTF-16 unit makes
// at least one byte, so no more than atMost units are converted.
std::string clipboardText(std::size_t atMost)
{
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(nullptr))
        return {};
    std::string text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT))
    {
        if (const auto* wide = static_cast<const wchar_t*>(GlobalLock(data)))
        {
            const std::size_t units = wcsnlen(wide, GlobalSize(data) / sizeof(wchar_t));
            const int count = int(units < atMost ? units : atMost);
            const int bytes =
                WideCharToMultiByte(CP_UTF8, 0, wide, count, nullptr, 0, nullptr, nullptr);
            if (bytes > 0)
            {
                text.resize(std::size_t(bytes));
                WideCharToMultiByte(CP_UTF8, 0, wide, count, text.data(), bytes, nullptr, nullptr);
            }
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    if (text.size() > atMost)
        text.resize(atMost);
    return text;
}
