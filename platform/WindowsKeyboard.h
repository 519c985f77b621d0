#pragma once

// Inside the platform layer only. Escape held down while a window of this
// process is in the foreground: Escape pressed for another program is not
// ours. Safe on any thread.
bool escapeHeldForThisProcess();
