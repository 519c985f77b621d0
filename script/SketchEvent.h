#pragma once

// One event of the keyboard or the mouse for a sketch's handlers
// (EventHandlers.h): the input layer gathers them between frames, in the
// order they came, and the frame hands them to Lua before onFrame.
struct SketchEvent
{
    enum Kind : unsigned char
    {
        KeyPressed,
        KeyReleased,
        MousePressed,
        MouseReleased,
        Wheel,
        kKinds
    };

    Kind kind = KeyPressed;
    const char* key = nullptr; // the key's name (keyDown's), a string literal; key events only
    int button = 0;            // 1 left, 2 right, 3 middle; button events only
    int x = 0, y = 0;          // window pixels from the top left; button events only
    double notches = 0;        // up positive; wheel events only
};
