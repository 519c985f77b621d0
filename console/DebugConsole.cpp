#include "DebugConsole.h"

#include "OverlaySupport.h"

#include "Utf8.h"
#include "script/ScriptManager.h"

#include <Overlay/OgreFontManager.h>
#include <Overlay/OgreOverlay.h>
#include <Overlay/OgreOverlayContainer.h>
#include <Overlay/OgreOverlayManager.h>
#include <Overlay/OgreTextAreaOverlayElement.h>

#include <OgreFrameListener.h>
#include <OgreRoot.h>

#include <algorithm>

namespace
{
constexpr unsigned int kCutMarkCode = 0x2026;

// A control character (below 32 but Tab, and 127) is drawn as nothing by
// the font, so the caption shows it in caret notation: ^C for 3, ^M for 13,
// ^[ for 27, ^? for 127. The line itself keeps the one character.
bool drawnAsMark(unsigned int code)
{
    return (code < 32 && code != '\t') || code == 127;
}

char markLetter(unsigned int code)
{
    return char(code ^ 0x40);
}

// The text as the caption draws it.
std::string withMarks(const std::string& text)
{
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text)
    {
        const auto code = static_cast<unsigned char>(c);
        if (drawnAsMark(code))
        {
            shown += '^';
            shown += markLetter(code);
        }
        else
            shown += c;
    }
    return shown;
}

void loadAllFonts()
{
    auto fonts = Ogre::FontManager::getSingleton().getResourceIterator();
    while (fonts.hasMoreElements())
        fonts.getNext()->load();
}
} // namespace

DebugConsole::DebugConsole(ScriptManager& scripts) : mScripts(scripts)
{
    loadAllFonts();
    auto& overlays = Ogre::OverlayManager::getSingleton();
    mOverlay = overlays.create("DebuggingOverlay");

    Ogre::OverlayContainer* panel =
        addRelativePanel(*mOverlay, "TextPanel", kPanelPosition, kPanelPosition, kPanelSize,
                         kPanelSize, "BlueSemiTran");

    Ogre::OverlayElement* marker = overlays.createOverlayElement("Panel", "UniqueName");
    marker->setPosition(0, 0);
    marker->setDimensions(kMarkerSize, kMarkerSize);
    marker->setMaterialName("MyRed");
    panel->addChild(marker);

    mOutput = static_cast<Ogre::TextAreaOverlayElement*>(
        overlays.createOverlayElement("TextArea", "DebugOutput"));
    mOutput->setFontName("BlueHighwayBig");
    mOutput->setMetricsMode(Ogre::GMM_PIXELS);
    mOutput->setCaption(kPrompt);
    mOutput->setCharHeight(kCharHeight);
    panel->addChild(mOutput);

    mFont = mOutput->getFont().get();
    for (unsigned int code = 0; code < mAsciiAdvances.size(); ++code)
        mAsciiAdvances[code] = mFont->getGlyphAspectRatio(code == ' ' ? '0' : code) * kCharHeight;

    mOverlay->hide();
    mVisible = false;
    // A window resized since the caption was fitted gets it fitted again
    // before the frame is drawn. The width is the overlay's, from the last
    // frame drawn, so the first frame at a new size may still show the old
    // fit.
    mWidthWatch = std::make_unique<FrameStartCall>(
        [this]
        {
            if (mVisible && Ogre::OverlayManager::getSingleton().getViewportWidth() != mFittedWidth)
                updateCaption();
        });
}

// Destroying the overlay detaches the panel; the elements are then freed
// children first, while the overlay manager that owns them still exists.
DebugConsole::~DebugConsole()
{
    mWidthWatch.reset();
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
        takeLine();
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

// The line is recorded as Enter takes it, so Up recalls it at once, and
// runs with the frame's lines.
void DebugConsole::takeLine()
{
    mTyped.push_back(mLine);
    mHistory.append(mLine);
    mHistoryIndex = std::int32_t(mHistory.size());
    mLine.clear();
    updateCaption();
}

void DebugConsole::runTypedLines()
{
    while (!mTyped.empty())
    {
        const std::string line = std::move(mTyped.front());
        mTyped.pop_front();
        mScripts.execute(line);
    }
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

void DebugConsole::append(const std::string& text)
{
    mLine += text;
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
    mFittedWidth = Ogre::OverlayManager::getSingleton().getViewportWidth();
    try
    {
        mOutput->setCaption(Ogre::UTFString(visibleText()));
    }
    catch (...)
    {
        mOutput->setCaption(kPrompt);
    }
}

// The prompt and the line, when they fit between the text's left edge and
// the window's right edge; otherwise the prompt, the cut mark and as much
// of the line's end as fits. Before the first frame the width is not known
// (0), and the whole line is shown.
std::string DebugConsole::visibleText() const
{
    float room = float(mFittedWidth) * (1 - kPanelPosition);
    for (const char* c = kPrompt; *c; ++c)
        room -= advance(static_cast<unsigned char>(*c));
    if (mFittedWidth == 0 || endThatFits(room) == 0)
        return kPrompt + withMarks(mLine);
    return kPrompt + std::string(kCutMark) +
           withMarks(mLine.substr(endThatFits(room - advance(kCutMarkCode))));
}

// Where the longest end of the line that is at most `room` pixels wide
// starts. It looks at no more of the line than that end, so a long line
// costs no more than one that fits.
std::size_t DebugConsole::endThatFits(float room) const
{
    std::size_t start = mLine.size();
    float used = 0;
    while (start > 0)
    {
        const std::size_t previous = utf8::previousStart(mLine, start);
        used += advance(utf8::codeAt(mLine, previous));
        if (used > room)
            break;
        start = previous;
    }
    return start;
}

// How far the text area moves on after a character, in pixels: its glyph's
// width over height times the character height, a space as wide as a 0;
// a control character as wide as its mark's two glyphs.
float DebugConsole::advance(unsigned int code) const
{
    if (drawnAsMark(code))
        return mAsciiAdvances['^'] + mAsciiAdvances[static_cast<unsigned char>(markLetter(code))];
    if (code < mAsciiAdvances.size())
        return mAsciiAdvances[code];
    return code == 0x85 ? 0 : mFont->getGlyphAspectRatio(code) * kCharHeight;
}
