#pragma once

// Inside the platform layer only. Keys held down while a window of this
// process is in the foreground: keys pressed for another program are not
// ours. Safe on any thread.
bool escapeHeldForThisProcess();
bool interruptHeldForThisProcess(); // Ctrl+C

// Ctrl+C pressed since the last call, however briefly, while a window of
// this process was in the foreground. The presses are read as events by a
// thread of the platform layer's own (a low-level keyboard hook with its
// own message loop), started by the first call: the system calls the hook
// for every key, whatever the program's other threads are doing, and the
// hook hands every key on, so the input library hears them all. No call
// to the system but the first: the stop watcher asks between lines too.
// Safe on any thread.
bool interruptPressedForThisProcess();
