/*
 * Settles which folder the two start-up files are taken from, then reports those that cannot be
 * used. Both steps walk the same table of names but ask different things of it: one file present
 * is enough for findStartupFiles to choose a folder, while checkStartupFiles wants each of them
 * there and not empty. The result of the first must be handed to the second, which tells from
 * prefix and lookedIn how the search ended.
 */
#include "StartupFiles.h"

#include "platform/FileStamp.h"
#include "platform/Folders.h"

#include <stdexcept>

namespace
{
struct Needed
{
    const char* name;
    const char* what; // what the file is, for the user who has to find it
};
const Needed kNeeded[] = {
    {"plugins_d.cfg", "the engine's plug-in list, which names its render system"},
    {"resources_d.cfg", "the list of the folders the program's media are in"},
};

std::string inFolder(const std::string& folder, const char* name)
{
    return folder.empty() ? std::string(name) : folder + folderSeparator() + name;
}

bool holdsAny(const std::string& folder)
{
    // A folder with only one of the files still counts, so the check then names the other as
    // missing from it.
    for (const Needed& file : kNeeded)
        if (fileStamp(inFolder(folder, file.name).c_str()).exists)
            return true;
    return false;
}

std::string shownFolder(const std::string& folder, const std::string& program)
{
    return folder + (folder == program ? " (the program's folder)" : " (the working folder)");
}
} // namespace

StartupFiles findStartupFiles()
{
    StartupFiles files;
    const std::string working = workingFolder();
    const std::string program = programFolder();
    files.folder = working;
    if (holdsAny(std::string()))
        return files;
    // The program's folder is neither searched nor listed a second time when it is the working
    // folder.
    const bool elsewhere = !program.empty() && program != working;
    if (elsewhere && holdsAny(program))
    {
        files.prefix = engineFolderName(program) + folderSeparator();
        files.folder = program;
        return files;
    }
    files.lookedIn.push_back(working);
    if (elsewhere)
        files.lookedIn.push_back(program);
    return files;
}

void checkStartupFiles(const StartupFiles& files)
{
    const std::string program = programFolder();
    std::string message;
    for (const Needed& file : kNeeded)
    {
        // An empty prefix tests the bare name, relative to the working folder; folder then serves
        // only the message.
        const std::string path =
            inFolder(files.prefix.empty() ? std::string() : files.folder, file.name);
        const FileStamp stamp = fileStamp(path.c_str());
        if (stamp.exists && stamp.size > 0)
            continue;
        if (!message.empty())
            message += "\n\n";
        message += std::string(file.name) + (stamp.exists ? " is empty" : " is missing") + ": " +
                   file.what + ".\n";
        if (stamp.exists)
            message += "It is " + inFolder(files.folder, file.name) + ".";
        else if (files.lookedIn.empty())
            message += "It was looked for in " + shownFolder(files.folder, program) + ".";
        else
        {
            message += "It was looked for in " + shownFolder(files.lookedIn[0], program);
            for (std::size_t i = 1; i < files.lookedIn.size(); ++i)
                message += " and in " + shownFolder(files.lookedIn[i], program);
            message += ".";
        }
    }
    // Thrown after the loop, so that two bad files are reported together.
    if (!message.empty())
        throw std::runtime_error(message + "\n\nThese files come with the program, beside it: "
                                           "unpack or install it again to have them back.");
}

std::string noRenderSystemMessage(const StartupFiles& files)
{
    return "No render system was loaded: " + inFolder(files.folder, "plugins_d.cfg") +
           " names none (it needs the line Plugin=RenderSystem_GL).";
}
