#pragma once

#include "script/SketchEvent.h"

#include <ois/OISKeyboard.h>

#include <bitset>
#include <cstddef>
#include <vector>

// The events a sketch's handlers hear, gathered between two frames in the
// order they came. A key is pressed once until it is released: a press of
// a key that is down (a repeat, where the desktop's repeats come as
// presses; a press after another window took the release) is not the
// sketch's. On X11 the input library drops a held key's repeats itself,
// and DirectInput brings none. A release is the sketch's exactly when its
// press was, console shown or not, so every press it hears has one release
// after it. A key without a name (KeyNames.h) is heard by no handler.
class SketchQueue
{
public:
    // The presses and wheel turns one frame may bring: more are dropped, a
    // dropped press with its release. A release of a press that was heard
    // is never dropped (one a key or a button at most comes on top).
    static constexpr std::size_t kMaxEvents = 1000;

    // heard: nothing else took the key (the console is hidden, the panel
    // and the stop did not take it).
    void keyPressed(OIS::KeyCode code, bool heard);
    void keyReleased(OIS::KeyCode code);
    // A button or wheel event as the mouse read it (MouseState::lastRead);
    // heard as keys are: a press or a wheel turn while the console is hidden.
    void mouse(const SketchEvent& event, bool heard);

    // The events since the last call, replacing what events held.
    void take(std::vector<SketchEvent>& events);

private:
    bool room() const { return mEvents.size() < kMaxEvents; }

    static constexpr int kButtons = 3;
    std::vector<SketchEvent> mEvents;
    std::bitset<256> mDown;      // keys down, as their presses and releases came
    std::bitset<256> mHeardDown; // down with a press the sketch heard
    bool mButtonHeardDown[kButtons] = {};
};
