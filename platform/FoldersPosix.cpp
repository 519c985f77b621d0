/*
 * Asks the kernel and the C library for names and passes their bytes on unconverted. The two
 * folder queries double a buffer until the name fits, as neither call tells the length it needs.
 */
#include "Folders.h"

#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace
{
std::string parentOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    // "/opt/app/run" gives "/opt/app"; "/run" gives "/", as an empty name would mean the folder is
    // unknown.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}
} // namespace

std::string programFolder()
{
    std::vector<char> buffer(4096);
    for (;;)
    {
        const ssize_t got = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (got < 0)
            return std::string();
        // readlink cuts a long name without an error, so only a result shorter than the buffer is
        // surely whole.
        if (std::size_t(got) < buffer.size())
            return parentOf(std::string(buffer.data(), std::size_t(got)));
        buffer.resize(buffer.size() * 2);
    }
}

std::string workingFolder()
{
    std::vector<char> buffer(4096);
    while (!getcwd(buffer.data(), buffer.size()))
    {
        if (buffer.size() > (1u << 20))
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

char folderSeparator()
{
    return '/';
}

std::string engineFolderName(const std::string& folder)
{
    return folder;
}

std::optional<std::string> environmentVariable(const char* name)
{
    if (const char* value = std::getenv(name))
        return std::string(value);
    return std::nullopt;
}
