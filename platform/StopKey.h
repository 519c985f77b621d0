#pragma once

// Inside the platform layer only: each platform's stop request notes here
// that Ctrl+C stopped a line (see takeStopKey in StopRequest.h).
void noteStopKey();
