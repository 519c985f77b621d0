#include "InputHandler.h"

#include "KeyNames.h"
#include "MouseState.h"
#include "console/DebugConsole.h"
#include "console/OutputPanel.h"
#include "console/Paste.h"
#include "platform/Clipboard.h"
#include "platform/StopRequest.h"

#include <OgreException.h>
#include <OgreRenderWindow.h>
#include <ois/OISException.h>
#include <ois/OISInputManager.h>

#include <cstddef>
#include <sstream>
#include <utility>

InputHandler::InputHandler(Ogre::RenderWindow* window, DebugConsole* console) : mConsole(console)
{
    // The native window: an X11 window id, or an HWND, which is 8 bytes on
    // 64-bit Windows where unsigned long is 4.
    std::size_t handle = 0;
    window->getCustomAttribute("WINDOW", &handle);

    std::ostringstream handleText;
    handleText << handle;

    OIS::ParamList params;
    params.insert(std::make_pair(std::string("WINDOW"), handleText.str()));
    // The keyboard stays the desktop's: keys reach the program while its
    // window has the focus, as on Windows, instead of the whole keyboard
    // being grabbed (which would keep Ctrl-C from the terminal and Alt+F4
    // from the window manager). The pointer stays the desktop's too.
    params.insert(std::make_pair(std::string("x11_keyboard_grab"), std::string("false")));
    MouseState::addParameters(params);

    // The input library reports its failures with its own exception type;
    // start-up failures are shown to the user as engine exceptions.
    try
    {
        mInputManager = OIS::InputManager::createInputSystem(params);
        mKeyboard = static_cast<OIS::Keyboard*>(
            mInputManager->createInputObject(OIS::OISKeyboard, true, ""));
    }
    catch (const OIS::Exception& e)
    {
        if (mInputManager)
            OIS::InputManager::destroyInputSystem(mInputManager);
        OGRE_EXCEPT(Ogre::Exception::ERR_INTERNAL_ERROR,
                    std::string("Keyboard unavailable: ") + e.eText, "InputHandler");
    }
    mKeyboard->setEventCallback(this);
    mMouse = std::make_unique<MouseState>(*mInputManager, window);
}

InputHandler::~InputHandler()
{
    mMouse.reset();
    mInputManager->destroyInputObject(mKeyboard);
    OIS::InputManager::destroyInputSystem(mInputManager);
}

void InputHandler::capture()
{
    mKeyboard->capture();
    mMouse->capture();
    const bool heard = !mConsole->isVisible();
    for (const SketchEvent& event : mMouse->lastRead())
        mSketch.mouse(event, heard);
    stopKeysRead(); // the Ctrl+C that stopped a line comes in this read or the next
}

unsigned long InputHandler::inputEvents() const
{
    return mKeyEvents + mMouse->events();
}

bool InputHandler::isKeyDown(OIS::KeyCode code) const
{
    return mKeyboard->isKeyDown(code);
}

bool InputHandler::isKeyDown(const char* keyName) const
{
    const OIS::KeyCode code = keyNamed(keyName);
    return code != OIS::KC_UNASSIGNED && mKeyboard->isKeyDown(code);
}

namespace
{
// The key press of Ctrl+C, by its text: 3 with Control, whatever the
// keyboard's layout; or the letter, where the text is made from the
// keyboard as it is when the frame reads the key (DirectInput), by which
// time Control may be up again.
bool isCKey(unsigned int text)
{
    return text == 3 || text == 'c' || text == 'C';
}
} // namespace

bool InputHandler::keyPressed(const OIS::KeyEvent& event)
{
    ++mKeyEvents;
    const bool taken = takeKey(event);
    mSketch.keyPressed(event.key, !taken);
    return true;
}

// Grave toggles the console, and never reaches the line, except with Shift
// while the console is shown: that types the key's shifted character, `~`
// on a US layout, which Lua's `~=` needs.
bool InputHandler::takeKey(const OIS::KeyEvent& event)
{
    if (isCKey(event.text) && takeStopKey())
        return true; // it stopped the line that just ran, and is not typed

    const bool typesCharacter =
        mConsole->isVisible() && mKeyboard->isModifierDown(OIS::Keyboard::Shift);
    if (panelKey(event))
        return true;
    if (event.key == OIS::KC_GRAVE && !typesCharacter)
        mConsole->setVisible(!mConsole->isVisible());
    else if (event.key == OIS::KC_INSERT && typesCharacter)
        paste();
    else if (mConsole->isVisible())
        mConsole->handleKey(event);
    else
        return false;
    return true;
}

// Keys that type nothing on the line. The scrolling keys are the panel's
// while it is shown, console open or not (the line has no cursor for Home
// and End to move); while it is hidden they are left to the sketch.
bool InputHandler::panelKey(const OIS::KeyEvent& event)
{
    if (!mPanel)
        return false;
    if (event.key == OIS::KC_F2)
    {
        mPanel->setVisible(!mPanel->isVisible());
        return true;
    }
    if (!mPanel->isVisible())
        return false;
    static constexpr std::pair<OIS::KeyCode, void (OutputPanel::*)()> kScrollKeys[] = {
        {OIS::KC_PGUP, &OutputPanel::pageBack},
        {OIS::KC_PGDOWN, &OutputPanel::pageForward},
        {OIS::KC_HOME, &OutputPanel::toOldest},
        {OIS::KC_END, &OutputPanel::toNewest},
    };
    for (const auto& [key, scroll] : kScrollKeys)
        if (event.key == key)
        {
            (mPanel->*scroll)();
            return true;
        }
    return false;
}

// Shift+Insert, the paste key of X11 and Windows alike (Ctrl+V types ^V).
void InputHandler::paste()
{
    const PastedText pasted = pastedText(clipboardText(PastedText::kMaxPaste + 1));
    mConsole->append(pasted.text);
    if (pasted.cut && mPanel)
        mPanel->notice("paste: only the first 1 MiB of the clipboard was taken");
}

bool InputHandler::keyReleased(const OIS::KeyEvent& event)
{
    ++mKeyEvents;
    mSketch.keyReleased(event.key);
    return true;
}
