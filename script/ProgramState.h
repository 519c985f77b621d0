#pragma once

// What a script may read of the running program besides its scene: the
// keyboard as the frame saw it, and how fast frames come. The program's
// frame listener answers; nothing in it is Lua's.
class ProgramState
{
public:
    // Whether the key of that name (LÖVE's key names: "a", "space",
    // "lshift", "f1") is held; false for a name that is no key.
    virtual bool keyDown(const char* keyName) const = 0;
    // Frames per second over the last whole second; 0 before the first.
    virtual float frameRate() const = 0;

protected:
    ~ProgramState() = default; // not deleted through this
};
