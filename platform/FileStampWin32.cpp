#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "FileStamp.h"

// The ANSI form, as the C library's fopen (and so Lua's loadfile) takes the
// name. Opening shares everything, so an editor saving at that moment is
// never refused; a folder opens too (backup semantics), to be told apart.
FileStamp fileStamp(const char* path)
{
    FileStamp stamp;
    HANDLE file =
        CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
    {
        if (GetLastError() == ERROR_ACCESS_DENIED)
            stamp.kind = FileStamp::Kind::Unreadable;
        return stamp;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const DWORD type = GetFileType(file);
    const bool known = GetFileInformationByHandle(file, &information);
    CloseHandle(file);
    if (type == FILE_TYPE_CHAR)
        stamp.kind = FileStamp::Kind::Device; // CON, NUL, COM1
    else if (type == FILE_TYPE_PIPE)
        stamp.kind = FileStamp::Kind::Fifo;
    else if (!known)
        stamp.kind = FileStamp::Kind::Other;
    else if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        stamp.kind = FileStamp::Kind::Directory;
    else
        stamp.kind = FileStamp::Kind::File;
    if (stamp.kind != FileStamp::Kind::File)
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
