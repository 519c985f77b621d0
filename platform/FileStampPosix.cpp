/*
 * Fills a stamp from one stat call, which follows symbolic links; anything but a regular file
 * leaves exists false.
 */
#include "FileStamp.h"

#include <sys/stat.h>

FileStamp fileStamp(const char* path)
{
    FileStamp stamp;
    struct stat status = {};
    if (stat(path, &status) != 0 || !S_ISREG(status.st_mode))
        return stamp;
    stamp.exists = true;
    // One count of nanoseconds: 2 s and 5 ns give 2000000005.
    stamp.modified = std::int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    stamp.size = std::uint64_t(status.st_size);
    stamp.file = std::uint64_t(status.st_ino);
    stamp.device = std::uint64_t(status.st_dev);
    return stamp;
}
