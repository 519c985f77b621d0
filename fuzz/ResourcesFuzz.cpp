// The resource list on arbitrary content, parsed and declared as start-up
// does it. Engine exceptions are the expected way to refuse a bad list.
#include "app/ResourceLocations.h"

#include <Ogre.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// Locations name real paths and the engine opens them: absolute paths and
// ".." could reach devices that block forever (/proc/kmsg), so the harness
// keeps the fuzzer below its working folder.
bool staysInScratch(const Ogre::ConfigFile& list)
{
    for (const auto& section : list.getSettingsBySection())
        for (const auto& setting : section.second)
            if (setting.second.empty() || setting.second[0] == '/' ||
                setting.second.find("..") != std::string::npos)
                return false;
    return true;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    close(null);
    static Ogre::LogManager logs;
    logs.createLog("fuzz-resources.log", true, false, true);
    static Ogre::Root root("", "", "");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The engine's stream takes a writable buffer; it copies nothing.
    std::string text(reinterpret_cast<const char*>(data), size);
    Ogre::DataStreamPtr stream(new Ogre::MemoryDataStream(&text[0], text.size(), false, true));
    Ogre::ConfigFile list;
    try
    {
        list.load(stream, "\t:=", true);
        if (!staysInScratch(list))
            return 0;
        declareResourceLocations(list);
    }
    catch (const Ogre::Exception&)
    {
    }
    // Back to a clean slate, so every input starts where start-up does.
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    for (const auto& group : groups.getResourceGroups())
    {
        if (group != Ogre::RGN_DEFAULT && group != Ogre::RGN_INTERNAL &&
            group != Ogre::RGN_AUTODETECT)
            groups.destroyResourceGroup(group);
    }
    std::vector<Ogre::String> locations;
    for (const auto& location : groups.getResourceLocationList(Ogre::RGN_DEFAULT))
        locations.push_back(location.archive->getName());
    for (const auto& name : locations)
        groups.removeResourceLocation(name, Ogre::RGN_DEFAULT);
    return 0;
}
