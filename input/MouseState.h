#pragma once

#include "script/SketchEvent.h"

#include <OgrePrerequisites.h>
#include <ois/OISMouse.h>

#include <vector>

namespace OIS
{
class InputManager;
}

// The mouse over the render window, as the last frame saw it. The pointer
// stays the desktop's: it is never grabbed or hidden, and a button counts
// only when it went down inside the window (a press on another window, or
// on this one's title bar, is no drag and no click).
class MouseState : public OIS::MouseListener
{
public:
    enum Button
    {
        Left,
        Right,
        Middle,
        kButtons
    };

    // What came between two frames.
    struct Frame
    {
        int x = 0, y = 0;            // window pixels from the top left; the last inside it
        bool down[kButtons] = {};    // held, or pressed since the frame before
        double wheel = 0;            // notches since the frame before, up positive
        int dragX = 0, dragY = 0;    // pixels the pointer moved with a button held
        bool dragged[kButtons] = {}; // the buttons held during that motion
    };

    // A mouse the desktop has none of (or refuses) leaves every frame empty.
    MouseState(OIS::InputManager& input, Ogre::RenderWindow* window);
    ~MouseState() override;
    MouseState(const MouseState&) = delete;
    MouseState& operator=(const MouseState&) = delete;

    // The OIS parameters that keep the pointer the desktop's.
    static void addParameters(OIS::ParamList& params);

    void capture(); // reads the events since the last call; often, between frames too
    // Ends one frame's gathering and begins the next: what came since the
    // frame before, as the frame sees it.
    const Frame& startFrame();
    const Frame& frame() const { return mFrame; }
    // Button presses, releases, motion and wheel seen so far.
    unsigned long events() const { return mEvents; }
    // What the last capture brought, in order: a button that went down
    // inside the window, and where; its release, and where the pointer was
    // then (outside the window too); a turn of the wheel, in notches.
    const std::vector<SketchEvent>& lastRead() const { return mLastRead; }

    bool mouseMoved(const OIS::MouseEvent& event) override;
    bool mousePressed(const OIS::MouseEvent& event, OIS::MouseButtonID id) override;
    bool mouseReleased(const OIS::MouseEvent& event, OIS::MouseButtonID id) override;

private:
    bool inside(int x, int y) const;
    // A button change of the input library's read, in the order it came.
    struct Change
    {
        int button; // 0 left, 1 right, 2 middle
        bool down;
    };
    void apply(const Change& change);

    OIS::InputManager& mInput;
    OIS::Mouse* mMouse = nullptr;   // buffered; null without a mouse
    Ogre::RenderWindow* mWindow;    // not owned
    int mX = 0, mY = 0;             // the pointer at the last capture, inside or not
    int mInsideX = 0, mInsideY = 0; // the last position inside the window
    bool mHeld[kButtons] = {};      // went down inside the window, not yet up
    bool mPressed[kButtons] = {};   // went down inside since the frame began
    bool mDragged[kButtons] = {};   // held at some capture since the frame began
    int mDragX = 0, mDragY = 0;     // motion with a button held since the frame began
    int mWheelAtFrame = 0;          // the wheel's total when the frame began
    std::vector<Change> mChanges;   // the buttons' changes in the input library's last read
    int mWheelRead = 0;             // the wheel's turn in it
    std::vector<SketchEvent> mLastRead;
    bool mSeen = false;  // it brought any event
    bool mKnown = false; // the pointer's place has been asked once
    unsigned long mEvents = 0;
    Frame mFrame;
};
