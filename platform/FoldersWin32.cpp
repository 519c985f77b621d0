/*
 * Asks Windows for wide names and returns them as UTF-8, in buffers sized by a first call or
 * doubled until the name fits. Only engineFolderName aims at the ANSI code page: it tries the name
 * itself, then its short form, and last hands back the name it was given.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "Folders.h"
#include "WideText.h"

#include <vector>

namespace
{
// The name in the ANSI code page, when every character of it has a place
// there; nothing otherwise.
std::optional<std::string> inAnsiCodePage(const std::wstring& name)
{
    if (name.empty())
        return std::string();
    BOOL lost = FALSE;
    // Without WC_NO_BEST_FIT_CHARS a character the page lacks could become a lookalike with lost
    // still FALSE, and the name would lead to another folder.
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name.data(), int(name.size()),
                                      nullptr, 0, nullptr, &lost);
    if (n <= 0 || lost)
        return std::nullopt;
    std::string ansi(std::size_t(n), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name.data(), int(name.size()), ansi.data(), n,
                        nullptr, &lost);
    if (lost)
        return std::nullopt;
    return ansi;
}
} // namespace

std::string programFolder()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;)
    {
        const DWORD got = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (got == 0)
            return std::string();
        // A name that was cut returns the full buffer size, so only a smaller count is a whole
        // name.
        if (got < buffer.size())
        {
            std::wstring path(buffer.data(), got);
            const auto slash = path.find_last_of(L"\\/");
            return slash == std::wstring::npos ? std::string() : narrow(path.substr(0, slash));
        }
        // Doubling from 260 reaches 33280, the last size tried, so a call that never fits still
        // ends.
        if (buffer.size() > 32768)
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

std::string workingFolder()
{
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    if (size == 0)
        return std::string();
    std::vector<wchar_t> buffer(size + 1);
    const DWORD got = GetCurrentDirectoryW(DWORD(buffer.size()), buffer.data());
    // On success the count leaves out the terminator; a count that reaches the buffer's size means
    // the folder changed to a longer one between the calls.
    if (got == 0 || got >= buffer.size())
        return std::string();
    std::wstring path(buffer.data(), got);
    // The root of a drive ends with its separator; other folders do not.
    if (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/'))
        path.pop_back();
    return narrow(path);
}

char folderSeparator()
{
    return '\\';
}

std::string engineFolderName(const std::string& folder)
{
    const std::wstring wide = widen(folder);
    if (auto ansi = inAnsiCodePage(wide))
        return *ansi;
    const DWORD size = GetShortPathNameW(wide.c_str(), nullptr, 0);
    if (size > 0)
    {
        std::vector<wchar_t> buffer(size + 1);
        const DWORD got = GetShortPathNameW(wide.c_str(), buffer.data(), DWORD(buffer.size()));
        // Where a volume keeps no short names the long one comes back, so the result must pass the
        // same code page test.
        if (got > 0 && got < buffer.size())
            if (auto ansi = inAnsiCodePage(std::wstring(buffer.data(), got)))
                return *ansi;
    }
    return folder; // the engine will say it cannot open the file, by this name
}

std::optional<std::string> environmentVariable(const char* name)
{
    const std::wstring wideName = widen(name);
    // A size of 0 is told apart by the last error alone, and one left by an earlier call could
    // make a set variable look unset.
    SetLastError(ERROR_SUCCESS);
    const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (size == 0)
    {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND)
            return std::nullopt;
        return std::string(); // set, and empty
    }
    std::vector<wchar_t> buffer(size);
    const DWORD got = GetEnvironmentVariableW(wideName.c_str(), buffer.data(), size);
    // For "abc" size is 4 with the terminator and got is 3; a value that grew in between gives a
    // larger count and is returned as empty.
    if (got >= size)
        return std::string();
    return narrow(std::wstring(buffer.data(), got));
}
