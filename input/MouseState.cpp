#include "MouseState.h"

#include "platform/Pointer.h"

#include <OgreRenderWindow.h>
#include <ois/OISException.h>
#include <ois/OISInputManager.h>

#include <string>

namespace
{
constexpr double kWheelNotch = 120; // what the input library counts for one notch
} // namespace

void MouseState::addParameters(OIS::ParamList& params)
{
    // X11: other windows, and the desktop, keep the pointer and see it.
    params.insert(std::make_pair(std::string("x11_mouse_grab"), std::string("false")));
    params.insert(std::make_pair(std::string("x11_mouse_hide"), std::string("false")));
    // Windows: shared with every other program, read while the window is in front.
    params.insert(std::make_pair(std::string("w32_mouse"), std::string("DISCL_FOREGROUND")));
    params.insert(std::make_pair(std::string("w32_mouse"), std::string("DISCL_NONEXCLUSIVE")));
}

MouseState::MouseState(OIS::InputManager& input, Ogre::RenderWindow* window)
    : mInput(input), mWindow(window)
{
    int desktopX = 0, desktopY = 0;
    const bool known = pointerOnDesktop(desktopX, desktopY);
    try
    {
        if (input.getNumberOfDevices(OIS::OISMouse) > 0)
            mMouse = static_cast<OIS::Mouse*>(input.createInputObject(OIS::OISMouse, true, ""));
    }
    catch (const OIS::Exception&)
    {
        mMouse = nullptr; // the keyboard and the scene work without it
    }
    if (known) // the library moved it into the window's corner: the user's place again
        movePointerOnDesktop(desktopX, desktopY);
    if (mMouse)
        mMouse->setEventCallback(this);
}

MouseState::~MouseState()
{
    if (mMouse)
        mInput.destroyInputObject(mMouse);
}

bool MouseState::inside(int x, int y) const
{
    return x >= 0 && y >= 0 && x < int(mWindow->getWidth()) && y < int(mWindow->getHeight());
}

// The desktop is asked where the pointer is only when the input library
// saw the mouse move or a button change (it hears motion over the window,
// and anywhere while a button is held): a round trip every 2 ms of an idle
// wait would cost a core a few per cent for nothing.
void MouseState::capture()
{
    mSeen = false;
    mChanges.clear();
    mWheelRead = 0;
    mLastRead.clear();
    if (mMouse)
        mMouse->capture(); // the callbacks note what came
    if (!mSeen && mKnown)
        return;
    int x = mX, y = mY;
    if (pointerPosition(mWindow, x, y))
    {
        mKnown = true;
        bool held = false;
        for (int b = 0; b < kButtons; ++b)
            held = held || mHeld[b];
        if (held)
        {
            mDragX += x - mX;
            mDragY += y - mY;
        }
        mX = x;
        mY = y;
        if (inside(x, y))
        {
            mInsideX = x;
            mInsideY = y;
        }
    }
    for (const Change& change : mChanges)
        apply(change);
    for (int b = 0; b < kButtons; ++b)
        mDragged[b] = mDragged[b] || mHeld[b];
    if (mWheelRead != 0)
    {
        SketchEvent wheel;
        wheel.kind = SketchEvent::Wheel;
        wheel.notches = mWheelRead / kWheelNotch;
        mLastRead.push_back(wheel);
    }
}

// A press outside the window is none, and so is its release.
void MouseState::apply(const Change& change)
{
    const int b = change.button;
    SketchEvent event;
    event.button = b + 1;
    event.x = mX;
    event.y = mY;
    if (change.down && inside(mX, mY))
    {
        mHeld[b] = mPressed[b] = true;
        event.kind = SketchEvent::MousePressed;
        mLastRead.push_back(event);
    }
    else if (!change.down && mHeld[b])
    {
        mHeld[b] = false;
        event.kind = SketchEvent::MouseReleased;
        mLastRead.push_back(event);
    }
}

const MouseState::Frame& MouseState::startFrame()
{
    mFrame.x = mInsideX;
    mFrame.y = mInsideY;
    for (int b = 0; b < kButtons; ++b)
    {
        mFrame.down[b] = mHeld[b] || mPressed[b];
        mFrame.dragged[b] = mDragged[b];
        mPressed[b] = false;
        mDragged[b] = mHeld[b];
    }
    const int wheel = mMouse ? mMouse->getMouseState().Z.abs : 0;
    mFrame.wheel = (wheel - mWheelAtFrame) / kWheelNotch;
    mWheelAtFrame = wheel;
    mFrame.dragX = mDragX;
    mFrame.dragY = mDragY;
    mDragX = mDragY = 0;
    return mFrame;
}

bool MouseState::mouseMoved(const OIS::MouseEvent& event)
{
    ++mEvents; // the wheel comes this way too; the position is asked of the desktop
    mSeen = true;
    mWheelRead += event.state.Z.rel; // the read's whole turn
    return true;
}

bool MouseState::mousePressed(const OIS::MouseEvent& /*event*/, OIS::MouseButtonID id)
{
    ++mEvents;
    mSeen = true;
    if (int(id) >= 0 && int(id) < kButtons)
        mChanges.push_back({int(id), true});
    return true;
}

bool MouseState::mouseReleased(const OIS::MouseEvent& /*event*/, OIS::MouseButtonID id)
{
    ++mEvents;
    mSeen = true;
    if (int(id) >= 0 && int(id) < kButtons)
        mChanges.push_back({int(id), false});
    return true;
}
