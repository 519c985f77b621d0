#pragma once

// Whether the address lies in an executable or library that is still
// loaded. An engine exception thrown from a plugin points at text inside
// that plugin, which the engine may unload while the exception travels.
bool isInLoadedModule(const void* address);
