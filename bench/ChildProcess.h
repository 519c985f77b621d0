#pragma once

#include <filesystem>
#include <string>
#include <vector>

// A process the benchmark starts and waits for. It reports on a pipe whose
// descriptor is passed as its last argument; its stdout and stderr go to a
// file, so that the engine's chatter neither mixes with the report nor
// costs the child a terminal, and it runs in that file's folder.
struct ChildResult
{
    long long started = 0; // monotonic ns, taken just before the process was made
    std::string report;    // everything written to the pipe
};

// Throws, with the end of the output file, when the child fails, is killed
// by a signal or takes longer than the timeout.
ChildResult runChild(const std::string& program, std::vector<std::string> args,
                     const std::filesystem::path& output, int timeoutSeconds = 120);

// This executable, for starting itself in a child mode.
std::string thisExecutable();
