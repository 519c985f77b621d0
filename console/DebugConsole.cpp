#include "DebugConsole.h"

#include "Utf8.h"
#include "script/ScriptManager.h"

#include <Overlay/OgreFontManager.h>
#include <Overlay/OgreOverlay.h>
#include <Overlay/OgreOverlayContainer.h>
#include <Overlay/OgreOverlayManager.h>
#include <Overlay/OgreTextAreaOverlayElement.h>

#include <algorithm>

namespace
{
const char* const kPrompt = "Lua >";

void loadAllFonts()
{
    auto fonts = Ogre::FontManager::getSingleton().getResourceIterator();
    while (fonts.hasMoreElements())
        fonts.getNext()->load();
}
} // namespace

DebugConsole::DebugConsole()
{
    loadAllFonts();
    auto& overlays = Ogre::OverlayManager::getSingleton();
    mOverlay = overlays.create("DebuggingOverlay");

    auto* panel =
        static_cast<Ogre::OverlayContainer*>(overlays.createOverlayElement("Panel", "TextPanel"));
    panel->setMetricsMode(Ogre::GMM_RELATIVE);
    panel->setPosition(kPanelPosition, kPanelPosition);
    panel->setDimensions(kPanelSize, kPanelSize);
    panel->setMaterialName("BlueSemiTran");
    mOverlay->add2D(panel);

    Ogre::OverlayElement* marker = overlays.createOverlayElement("Panel", "UniqueName");
    marker->setPosition(0, 0);
    marker->setDimensions(kMarkerSize, kMarkerSize);
    marker->setMaterialName("MyRed");
    panel->addChild(marker);

    mOutput = overlays.createOverlayElement("TextArea", "DebugOutput");
    static_cast<Ogre::TextAreaOverlayElement*>(mOutput)->setFontName("BlueHighwayBig");
    mOutput->setMetricsMode(Ogre::GMM_PIXELS);
    mOutput->setCaption(kPrompt);
    static_cast<Ogre::TextAreaOverlayElement*>(mOutput)->setCharHeight(kCharHeight);
    panel->addChild(mOutput);

    mOverlay->hide();
    mVisible = false;
}

// Destroying the overlay detaches the panel; the elements are then freed
// children first, while the overlay manager that owns them still exists.
DebugConsole::~DebugConsole()
{
    auto* overlays = Ogre::OverlayManager::getSingletonPtr();
    if (!overlays)
        return;
    overlays->destroy(mOverlay);
    for (const char* name : {"DebugOutput", "UniqueName", "TextPanel"})
        if (overlays->hasOverlayElement(name))
            overlays->destroyOverlayElement(name);
}

void DebugConsole::setVisible(bool visible)
{
    if (visible == mVisible)
        return;
    mVisible = visible;
    if (visible)
    {
        mLine.clear();
        updateCaption();
        mOverlay->show();
    }
    else
    {
        mOverlay->hide(); // the line stays until the next showing clears it
    }
}

void DebugConsole::handleKey(OIS::KeyEvent event) // NOLINT(performance-unnecessary-value-param)
{
    switch (event.key)
    {
    case OIS::KC_RETURN:
        runLine();
        break;
    case OIS::KC_BACK:
    case OIS::KC_LEFT: // there is no cursor: Left deletes like Backspace
        removeLastCharacter();
        break;
    case OIS::KC_UP:
        recallPrevious();
        break;
    case OIS::KC_DOWN:
        recallNext();
        break;
    case OIS::KC_LSHIFT:
    case OIS::KC_RSHIFT:
    case OIS::KC_LCONTROL:
    case OIS::KC_RCONTROL:
        break;
    default:
        appendCharacter(event.text);
        break;
    }
}

// The line runs before it is recorded, so a line that ends the process
// (os.exit) is never half-recorded.
void DebugConsole::runLine()
{
    ScriptManager::instance()->execute(mLine);
    mHistory.append(mLine);
    mHistoryIndex = std::int32_t(mHistory.size());
    mLine.clear();
    updateCaption();
}

// The walk stops at both ends of the history: Up at the first entry, Down at
// the last, so Down never comes back to an empty line.
void DebugConsole::recallPrevious()
{
    if (mHistoryIndex > 0)
        --mHistoryIndex;
    recall();
}

void DebugConsole::recallNext()
{
    if (mHistory.empty())
        return;
    const auto last = std::int32_t(mHistory.size() - 1);
    mHistoryIndex = std::min(mHistoryIndex + 1, last);
    recall();
}

void DebugConsole::recall()
{
    if (std::size_t(mHistoryIndex) < mHistory.size())
    {
        mLine = mHistory[std::size_t(mHistoryIndex)]; // unsent edits are dropped
        updateCaption();
    }
}

void DebugConsole::appendCharacter(unsigned int code)
{
    if (utf8::append(mLine, code)) // keys without a character add nothing
        updateCaption();
}

void DebugConsole::removeLastCharacter()
{
    if (utf8::removeLast(mLine))
        updateCaption();
}

// The line is always valid UTF-8, but the engine's text conversion throws
// on anything else and an exception here would end the program, so the
// caption falls back to the prompt alone rather than ever throwing.
void DebugConsole::updateCaption()
{
    try
    {
        mOutput->setCaption(Ogre::UTFString(kPrompt + mLine));
    }
    catch (...)
    {
        mOutput->setCaption(kPrompt);
    }
}
