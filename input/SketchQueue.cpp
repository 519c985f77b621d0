/*
 * Gathers key and mouse events for the sketch until take hands them over. A press is queued only
 * if heard and there is room, which sets a flag; a release is queued only if that flag is set.
 */
#include "SketchQueue.h"

#include "KeyNames.h"

#include <utility>

namespace
{
bool inRange(OIS::KeyCode code)
{
    return code > OIS::KC_UNASSIGNED && code < 256;
}
} // namespace

void SketchQueue::keyPressed(OIS::KeyCode code, bool heard)
{
    if (!inRange(code))
        return;
    const bool repeat = mDown[code];
    // Set even for an unheard press, so a key still held when hearing resumes counts as a repeat,
    // not a new press.
    mDown[code] = true;
    const char* name = keyName(code);
    if (repeat || !heard || !name || !room())
        return;
    mHeardDown[code] = true;
    SketchEvent event;
    event.kind = SketchEvent::KeyPressed;
    event.key = name;
    mEvents.push_back(event);
}

void SketchQueue::keyReleased(OIS::KeyCode code)
{
    if (!inRange(code))
        return;
    mDown[code] = false;
    if (!mHeardDown[code])
        return;
    mHeardDown[code] = false;
    SketchEvent event;
    event.kind = SketchEvent::KeyReleased;
    event.key = keyName(code);
    // No room() check here: dropping this release would leave the sketch believing the key is
    // down.
    mEvents.push_back(event);
}

void SketchQueue::mouse(const SketchEvent& event, bool heard)
{
    const bool button =
        event.kind == SketchEvent::MousePressed || event.kind == SketchEvent::MouseReleased;
    if (button && (event.button < 1 || event.button > kButtons))
        return;
    if (event.kind == SketchEvent::MouseReleased)
    {
        bool& heardDown = mButtonHeardDown[event.button - 1];
        if (heardDown)
            mEvents.push_back(event);
        heardDown = false;
        return;
    }
    if (!heard || !room())
        return;
    if (event.kind == SketchEvent::MousePressed)
        mButtonHeardDown[event.button - 1] = true;
    mEvents.push_back(event);
}

void SketchQueue::take(std::vector<SketchEvent>& events)
{
    // Emptied before the swap, or the caller's old events would be queued again.
    events.clear();
    std::swap(events, mEvents); // each side keeps the other's storage for the next frame
}
