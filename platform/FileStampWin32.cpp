#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "FileStamp.h"
#include "WideText.h"

// The name read as Lua's file functions read it: UTF-8 through the wide
// form, and a name that is not UTF-8 in the ANSI code page. Opening shares
// everything, so an editor saving at that moment is never refused.
FileStamp fileStamp(const char* path)
{
    FileStamp stamp;
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const std::string name(path);
    HANDLE file = isUtf8(name) ? CreateFileW(widen(name).c_str(), 0, share, nullptr, OPEN_EXISTING,
                                             FILE_ATTRIBUTE_NORMAL, nullptr)
                               : CreateFileA(path, 0, share, nullptr, OPEN_EXISTING,
                                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return stamp;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = GetFileInformationByHandle(file, &information) &&
                       !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    CloseHandle(file);
    if (!known)
        return stamp;
    stamp.exists = true;
    stamp.modified =
        std::int64_t((std::uint64_t(information.ftLastWriteTime.dwHighDateTime) << 32) |
                     information.ftLastWriteTime.dwLowDateTime);
    stamp.size = (std::uint64_t(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    stamp.file = (std::uint64_t(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    stamp.device = information.dwVolumeSerialNumber;
    return stamp;
}
