#pragma once

// What the program keeps in a state's registry, inside Lua's memory
// ceiling, is kept under the addresses of these bytes (one array:
// addresses that no linker folds).
inline const char kRegistryKeys[2] = {};
inline const void* const kLastError =
    &kRegistryKeys[0]; // the lastError function, which holds the record of the last error
inline const void* const kWatchedPath = &kRegistryKeys[1]; // the path watch(path) was given
