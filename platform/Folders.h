#pragma once

#include <optional>
#include <string>

// The folders the program's files come from. Names are UTF-8, as the
// program shows them; none ends with a separator.

// The folder of the running executable; empty when the system does not say.
std::string programFolder();
// The working folder; empty when the system does not say.
std::string workingFolder();
// The separator the system writes between a folder and a name in it.
char folderSeparator();
// The name of a folder as the engine's file functions take it (they open
// narrow names in the system's own code page): on Linux the name itself;
// on Windows the name in the ANSI code page, or where it holds characters
// that page lacks, the folder's short name, which has none.
std::string engineFolderName(const std::string& folder);
// An environment variable's value in UTF-8; nothing when it is unset.
std::optional<std::string> environmentVariable(const char* name);
