#pragma once

#include <string>
#include <vector>

// The files the program starts from (the engine's plug-in list and the list
// of resource locations) are taken from the working folder when it holds
// them, as a start from the program's own folder finds them; otherwise
// from the executable's folder, so that a start by full path from anywhere
// (a shortcut, a terminal elsewhere) finds them too. The engine's settings
// and its log go where those two files are.
struct StartupFiles
{
    std::string prefix; // put before each file's name for the engine; empty: the working folder
    std::string folder; // where they are, as shown to the user (UTF-8)
    // Every folder they were looked for in, when neither holds them.
    std::vector<std::string> lookedIn;
};

StartupFiles findStartupFiles();

// Throws, with a message for the user, when a file the program cannot start
// without is missing or empty; each such file is named with where it was
// looked for.
void checkStartupFiles(const StartupFiles& files);

// The message for a plug-in list that loaded no render system.
std::string noRenderSystemMessage(const StartupFiles& files);
