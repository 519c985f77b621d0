#pragma once

#include <cstddef>
#include <string>

// The text the desktop's clipboard holds, as UTF-8, at most atMost bytes
// of it (more is not read); empty when it holds none. On X11 the CLIPBOARD
// selection, else PRIMARY (what was last selected); on Windows the
// clipboard's Unicode text. It waits a moment at most for the program that
// owns the selection to answer.
std::string clipboardText(std::size_t atMost);
