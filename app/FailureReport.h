#pragma once

#include <functional>
#include <string>

// Runs the program's life (start-up and the render loop). Whatever it throws
// is handed to `show` as text: an engine exception's full description,
// another standard exception's what(), and for anything else "unknown
// exception". Returns the exit status, 0: the text was the report. An engine
// failure that leaves no code to return to (reportEngineFailure) ends the
// process here instead, with the same status.
int runReportingFailures(const std::function<void()>& life, void (*show)(const std::string& text));
