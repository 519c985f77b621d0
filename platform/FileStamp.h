#pragma once

#include <cstdint>

// What tells one version of a file from the next without reading it: its
// modification time, its size, and which file the name leads to (an editor
// that saves by writing a new file and renaming it over the old one leaves
// a new file under the same name, whatever its time and size). About a
// system call: ask every so often.
struct FileStamp
{
    bool exists = false;
    std::int64_t modified = 0; // in the file system's own units
    std::uint64_t size = 0;
    std::uint64_t file = 0;   // the file the name leads to: its number on its volume
    std::uint64_t device = 0; // and the volume's

    bool operator==(const FileStamp& other) const
    {
        return exists == other.exists && modified == other.modified && size == other.size &&
               file == other.file && device == other.device;
    }
    bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

// The stamp of the file at path (the name read as Lua's loadfile reads it,
// UTF-8 on Windows too, so that it is the file Lua loads); exists is false
// when there is none or it cannot be read.
FileStamp fileStamp(const char* path);
