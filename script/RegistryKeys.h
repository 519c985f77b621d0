#pragma once

// What the program keeps in a state's registry, inside Lua's memory
// ceiling, is kept under the addresses of these bytes (one array:
// addresses that no linker folds).
inline const char kRegistryKeys[3] = {};
inline const void* const kLastError =
    &kRegistryKeys[0]; // the message, with its traceback if it has one
inline const void* const kErrorContext =
    &kRegistryKeys[1]; // what was running: "line", "onFrame", ...
inline const void* const kWatchedPath = &kRegistryKeys[2]; // the path watch(path) was given
