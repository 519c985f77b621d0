#pragma once

#include "Watchdog.h"

// Inside the platform layer only: each platform's side of the watchdog.
// Made on the render thread; asked on the watching thread only.
class Watchdog::Senses
{
public:
    explicit Senses(Ogre::RenderWindow* window);
    ~Senses();
    Senses(const Senses&) = delete;
    Senses& operator=(const Senses&) = delete;

    bool escapeHeld();     // with the program's window in front
    bool closeRequested(); // and not yet taken by the program

private:
    struct Parts;
    std::unique_ptr<Parts> mParts;
};

// Standard output flushed if nobody holds it, the line on standard error,
// then the process ends with status 0 at once: no destructor, no handler.
[[noreturn]] void endNotResponding();
