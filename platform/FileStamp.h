#pragma once

#include <cstdint>

// What tells one version of a file from the next without reading it: its
// modification time, its size, and which file the name leads to (an editor
// that saves by writing a new file and renaming it over the old one leaves
// a new file under the same name, whatever its time and size). About a
// system call: ask every so often.
struct FileStamp
{
    // What the name leads to. Only a file is run; anything else there is
    // refused, and looked at again until it becomes one.
    enum class Kind
    {
        Nothing, // no such name (yet)
        File,
        Directory,
        Fifo,
        Device,
        Other,      // a socket, say
        Unreadable, // there, but this process may not read it
    };
    Kind kind = Kind::Nothing;
    bool exists = false;       // a file: kind == Kind::File
    std::int64_t modified = 0; // in the file system's own units
    std::uint64_t size = 0;
    std::uint64_t file = 0;   // the file the name leads to: its number on its volume
    std::uint64_t device = 0; // and the volume's

    bool operator==(const FileStamp& other) const
    {
        return kind == other.kind && exists == other.exists && modified == other.modified &&
               size == other.size && file == other.file && device == other.device;
    }
    bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

// The stamp of the file at path (the name read as Lua's loadfile reads it,
// UTF-8 on Windows too, so that it is the file Lua loads); exists is false
// when there is none, when the name leads to something else, or when it
// cannot be read (kind says which).
FileStamp fileStamp(const char* path);
