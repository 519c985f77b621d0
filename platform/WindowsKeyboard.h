#pragma once

// Inside the platform layer only. Keys held down while a window of this
// process is in the foreground: keys pressed for another program are not
// ours. Safe on any thread.
bool escapeHeldForThisProcess();
bool interruptHeldForThisProcess(); // Ctrl+C
// Ctrl+C pressed since the last call, however briefly (the system's
// "pressed since" bits of both keys), while a window of this process is
// in the foreground.
bool interruptPressedForThisProcess();
