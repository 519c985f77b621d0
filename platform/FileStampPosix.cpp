/*
 * Stamps a path with one stat call, which follows symbolic links, and sorts what it leads to by
 * kind. Only a regular file that access finds readable gets exists, its time, size and numbers;
 * the rest returns early with those at their defaults.
 */
#include "FileStamp.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

FileStamp fileStamp(const char* path)
{
    FileStamp stamp;
    struct stat status = {};
    if (stat(path, &status) != 0)
    {
        if (errno == EACCES)
            stamp.kind = FileStamp::Kind::Unreadable; // a folder on the way may not be searched
        return stamp;
    }
    if (S_ISDIR(status.st_mode))
        stamp.kind = FileStamp::Kind::Directory;
    else if (S_ISFIFO(status.st_mode))
        stamp.kind = FileStamp::Kind::Fifo;
    else if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        stamp.kind = FileStamp::Kind::Device;
    else if (!S_ISREG(status.st_mode))
        stamp.kind = FileStamp::Kind::Other;
    else if (access(path, R_OK) != 0)
        stamp.kind = FileStamp::Kind::Unreadable;
    else
        stamp.kind = FileStamp::Kind::File;
    if (stamp.kind != FileStamp::Kind::File)
        return stamp;
    stamp.exists = true;
    // Seconds and nanoseconds become one count: 2 s and 5 ns give 2000000005, so saves within one
    // second can still differ.
    stamp.modified = std::int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    stamp.size = std::uint64_t(status.st_size);
    stamp.file = std::uint64_t(status.st_ino);
    stamp.device = std::uint64_t(status.st_dev);
    return stamp;
}
