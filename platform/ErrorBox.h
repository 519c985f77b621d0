#pragma once

// The one place a fatal start-up or render-loop failure reaches the user.
// Blocks until the user dismisses the box. Needs no engine header, so the
// Windows side builds and is checked on its own.
void showErrorBox(const char* text, const char* caption);
