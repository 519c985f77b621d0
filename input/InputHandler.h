#pragma once

#include "SketchQueue.h"

#include <OgrePrerequisites.h>
#include <ois/OISKeyboard.h>

#include <memory>
#include <vector>

namespace OIS
{
class InputManager;
}

class DebugConsole;
class MouseState;
class OutputPanel;

// The keyboard bound to the render window. Grave toggles the console; while
// the console is shown every other key press goes to it, and so does grave
// with Shift held. F2 toggles the output panel; while the console is shown
// PageUp and PageDown scroll the panel, and Shift+Insert pastes. The keys
// nothing of that takes, the buttons and the wheel while the console is
// hidden, are the sketch's events (SketchQueue.h).
class InputHandler : public OIS::KeyListener
{
public:
    InputHandler(Ogre::RenderWindow* window, DebugConsole* console);
    ~InputHandler() override;

    InputHandler(const InputHandler&) = delete;
    InputHandler& operator=(const InputHandler&) = delete;

    void setOutputPanel(OutputPanel* panel) { mPanel = panel; } // null for none; not owned
    void capture(); // delivers the key and mouse events since the last call
    MouseState& mouse() { return *mMouse; }
    // Key presses and releases delivered so far: a frame that saw none
    // (and ran no onFrame) shows nothing new.
    unsigned long keyEvents() const { return mKeyEvents; }
    // Key events and mouse events (motion over the window, buttons, the
    // wheel): a frame that saw none of either shows nothing new.
    unsigned long inputEvents() const;
    bool isKeyDown(OIS::KeyCode code) const;
    // As the last capture left the keyboard, by LÖVE's key names
    // (KeyNames.h); false for a name that is no key.
    bool isKeyDown(const char* keyName) const;

    bool keyPressed(const OIS::KeyEvent& event) override;
    bool keyReleased(const OIS::KeyEvent& event) override;

    // The events for the sketch's handlers since the last call, in the
    // order they came, replacing what events held.
    void takeSketchEvents(std::vector<SketchEvent>& events) { mSketch.take(events); }

private:
    // The stop, the panel or the console takes the key: true when one did.
    bool takeKey(const OIS::KeyEvent& event);
    bool panelKey(const OIS::KeyEvent& event); // F2, and the scrolling keys: true when taken
    void paste();

    OIS::Keyboard* mKeyboard = nullptr; // buffered; delivers key events in capture
    OIS::InputManager* mInputManager = nullptr;
    std::unique_ptr<MouseState> mMouse; // goes before the input manager
    DebugConsole* mConsole;             // not owned
    OutputPanel* mPanel = nullptr;
    unsigned long mKeyEvents = 0;
    SketchQueue mSketch; // what the sketch's handlers hear
};
