#include "CgroupMemory.h"

#include <fstream>
#include <sstream>
#include <vector>

namespace
{
// One hierarchy the process's memory may be limited in.
struct Hierarchy
{
    std::string cgroup;     // the process's cgroup in it, as /proc/self/cgroup names it
    std::string mountRoot;  // the part of the hierarchy the mount shows ("/": all)
    std::string mountPoint; // where it is mounted
    const char* limitFile;
};

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(text);
    while (std::getline(stream, part, separator))
        parts.push_back(part);
    return parts;
}

// mountinfo writes a space, a tab, a line break and a backslash in a path
// as an octal escape (\040).
std::string unescape(const std::string& field)
{
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i)
    {
        if (field[i] == '\\' && i + 3 < field.size())
        {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string::npos)
            {
                text += char(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        text += field[i];
    }
    return text;
}

bool hasOption(const std::string& options, const char* name)
{
    for (const std::string& option : split(options, ','))
        if (option == name)
            return true;
    return false;
}

// A limit file holds a number of bytes, or "max" (v2) for none; v1 writes
// its "none" as the largest page multiple below 2^63: anything from 2^62
// on is taken as none, as no machine has that much.
constexpr std::uint64_t kNoLimitFrom = std::uint64_t(1) << 62;
std::optional<std::uint64_t> readLimit(const std::string& path)
{
    std::ifstream file(path);
    std::string text;
    if (!(file >> text) || text.empty() ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    try
    {
        const std::uint64_t limit = std::stoull(text);
        if (limit >= kNoLimitFrom)
            return std::nullopt;
        return limit;
    }
    catch (const std::out_of_range&)
    {
        return std::nullopt;
    }
}

// The cgroup's folder under the mount: its path with the mount's root taken
// off. A cgroup outside what the mount shows has no folder there.
std::optional<std::string> folderOf(const Hierarchy& h)
{
    std::string relative = h.cgroup;
    if (h.mountRoot != "/")
    {
        if (relative.compare(0, h.mountRoot.size(), h.mountRoot) != 0 ||
            (relative.size() > h.mountRoot.size() && relative[h.mountRoot.size()] != '/'))
            return std::nullopt;
        relative.erase(0, h.mountRoot.size());
    }
    while (!relative.empty() && relative.back() == '/')
        relative.pop_back();
    return h.mountPoint + relative;
}

// The smallest limit from the cgroup's folder up to the mount point.
std::optional<std::uint64_t> limitIn(const std::string& root, const Hierarchy& h)
{
    const std::optional<std::string> folder = folderOf(h);
    if (!folder)
        return std::nullopt;
    std::optional<std::uint64_t> smallest;
    std::string path = *folder;
    while (true)
    {
        const std::optional<std::uint64_t> limit = readLimit(root + path + "/" + h.limitFile);
        if (limit && (!smallest || *limit < *smallest))
            smallest = limit;
        if (path.size() <= h.mountPoint.size())
            break;
        path.erase(path.rfind('/'));
    }
    return smallest;
}
} // namespace

std::optional<std::uint64_t> cgroupMemoryLimit(const std::string& root)
{
    Hierarchy v1{"", "/", "/sys/fs/cgroup/memory", "memory.limit_in_bytes"};
    Hierarchy v2{"", "/", "/sys/fs/cgroup", "memory.max"};
    bool inV1 = false, inV2 = false;

    // hierarchy-id:controllers:path, one line a hierarchy; v2's is 0 with none.
    std::ifstream cgroups(root + "/proc/self/cgroup");
    for (std::string line; std::getline(cgroups, line);)
    {
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string id = line.substr(0, first);
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (id == "0" && controllers.empty())
        {
            v2.cgroup = path;
            inV2 = true;
        }
        else if (hasOption(controllers, "memory"))
        {
            v1.cgroup = path;
            inV1 = true;
        }
    }

    // id parent major:minor root mount-point options [optional...] - type source super-options
    std::ifstream mounts(root + "/proc/self/mountinfo");
    for (std::string line; std::getline(mounts, line);)
    {
        const std::vector<std::string> fields = split(line, ' ');
        std::size_t dash = 0;
        while (dash < fields.size() && fields[dash] != "-")
            ++dash;
        if (dash < 5 || dash + 3 >= fields.size())
            continue; // not a line of mountinfo
        const std::string& type = fields[dash + 1];
        const std::string& superOptions = fields[dash + 3];
        Hierarchy* h = nullptr;
        if (type == "cgroup2")
            h = &v2;
        else if (type == "cgroup" && hasOption(superOptions, "memory"))
            h = &v1;
        if (h)
        {
            h->mountRoot = unescape(fields[3]);
            h->mountPoint = unescape(fields[4]);
        }
    }

    std::optional<std::uint64_t> smallest;
    for (const auto& [in, h] : {std::pair<bool, const Hierarchy&>{inV1, v1}, {inV2, v2}})
    {
        if (!in)
            continue;
        const std::optional<std::uint64_t> limit = limitIn(root, h);
        if (limit && (!smallest || *limit < *smallest))
            smallest = limit;
    }
    return smallest;
}
