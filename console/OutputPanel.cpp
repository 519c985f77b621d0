#include "OutputPanel.h"

#include "OverlaySupport.h"

#include <Overlay/OgreFontManager.h>
#include <Overlay/OgreOverlay.h>
#include <Overlay/OgreOverlayContainer.h>
#include <Overlay/OgreOverlayManager.h>
#include <Overlay/OgreTextAreaOverlayElement.h>

#include <OgreFrameListener.h>
#include <OgreRoot.h>

#include <ctime>

namespace
{
const char* const kFont = "BlueHighwayBig"; // the console's: monospaced
const char* const kBackName = "OutputPanel";

// The colour of each kind of row: plain output, errors, refusals, the
// watched file's separators and the program's notices.
Ogre::ColourValue colourOf(OutputRows::Kind kind)
{
    switch (kind)
    {
    case OutputRows::Kind::Error:
        return Ogre::ColourValue(1.0f, 0.3f, 0.3f);
    case OutputRows::Kind::Refusal:
        return Ogre::ColourValue(1.0f, 0.8f, 0.15f);
    case OutputRows::Kind::Separator:
        return Ogre::ColourValue(0.35f, 0.85f, 1.0f);
    case OutputRows::Kind::Notice:
        return Ogre::ColourValue(0.75f, 0.6f, 1.0f);
    case OutputRows::Kind::Marker:
        return Ogre::ColourValue(0.45f, 1.0f, 0.45f);
    case OutputRows::Kind::Output:
        break;
    }
    return Ogre::ColourValue(0.92f, 0.92f, 0.92f);
}

std::string lineName(std::size_t index)
{
    return "OutputLine" + std::to_string(index);
}

std::string timeNow()
{
    const std::time_t now = std::time(nullptr);
    char text[16] = "";
    if (const std::tm* local = std::localtime(&now))
        std::strftime(text, sizeof text, "%H:%M:%S", local);
    return text;
}
} // namespace

OutputPanel::OutputPanel()
{
    auto& overlays = Ogre::OverlayManager::getSingleton();
    mOverlay = overlays.create("OutputOverlay");
    mBack = addRelativePanel(*mOverlay, kBackName, 0, kTop, 1, 1 - kTop, "OutputGround");
    if (auto font = Ogre::FontManager::getSingleton().getByName(kFont))
    {
        font->load();
        mAdvance = font->getGlyphAspectRatio('0') * kCharHeight;
    }
    mOverlay->hide();
    // frameRenderingQueued would come after the overlay was drawn: a row
    // written by this frame's onFrame shows in the next one.
    mRefresher = std::make_unique<FrameStartCall>([this] { refresh(); });
}

// The overlay goes first, then its elements, children before the panel.
OutputPanel::~OutputPanel()
{
    mRefresher.reset();
    auto* overlays = Ogre::OverlayManager::getSingletonPtr();
    if (!overlays)
        return;
    overlays->destroy(mOverlay);
    for (std::size_t i = 0; i < mLines.size(); ++i)
        overlays->destroyOverlayElement(lineName(i));
    overlays->destroyOverlayElement(kBackName);
}

void OutputPanel::setVisible(bool visible)
{
    if (visible == mVisible)
        return;
    mVisible = visible;
    if (visible)
    {
        refresh();
        mOverlay->show();
    }
    else
        mOverlay->hide();
}

void OutputPanel::pageBack()
{
    mRows.scrollBack(mRows.viewLines() > 1 ? mRows.viewLines() - 1 : 1);
}

void OutputPanel::pageForward()
{
    mRows.scrollForward(mRows.viewLines() > 1 ? mRows.viewLines() - 1 : 1);
}

void OutputPanel::toOldest()
{
    mRows.scrollToOldest();
}

void OutputPanel::toNewest()
{
    mRows.scrollToNewest();
}

void OutputPanel::notice(const std::string& text)
{
    mRows.notice(text);
}

void OutputPanel::written(const char* text, std::size_t size)
{
    mRows.write({text, size});
}

void OutputPanel::failed(const char* context, const char* message)
{
    mRows.error(context, message);
}

void OutputPanel::refused(const char* context, const char* message, std::size_t reasonAt)
{
    mRows.refusal(context, message, reasonAt);
}

void OutputPanel::clearRequested()
{
    mRows.clear();
}

void OutputPanel::fileRuns(const char* path)
{
    mRows.separator(path, timeNow());
}

// Hidden, it does nothing: rows gather, and are drawn when it shows.
void OutputPanel::refresh()
{
    if (!mVisible)
        return;
    fitToWindow();
    if (mRows.changes() != mDrawn)
        draw();
}

// One text area per line that fits; more are made when the window grows,
// and the ones past the panel's height stay empty.
void OutputPanel::fitToWindow()
{
    const auto& overlays = Ogre::OverlayManager::getSingleton();
    const int width = overlays.getViewportWidth(), height = overlays.getViewportHeight();
    if (width == mWidth && height == mHeight)
        return;
    mWidth = width;
    mHeight = height;
    const std::size_t lines = linesThatFit(height);
    const float across = float(width) - 2 * kMargin;
    const std::size_t columns = across > mAdvance ? std::size_t(across / mAdvance) : 1;
    auto& manager = Ogre::OverlayManager::getSingleton();
    while (mLines.size() < lines)
    {
        auto* line = static_cast<Ogre::TextAreaOverlayElement*>(
            manager.createOverlayElement("TextArea", lineName(mLines.size())));
        line->setMetricsMode(Ogre::GMM_PIXELS);
        line->setFontName(kFont);
        line->setCharHeight(kCharHeight);
        mBack->addChild(line);
        mLines.push_back(line);
    }
    for (std::size_t i = 0; i < mLines.size(); ++i)
        mLines[i]->setPosition(kMargin, kMargin + float(i) * kLineHeight);
    mRows.setView(lines, columns);
    mDrawn = ~std::uint64_t(0);
}

// The lines in view fill the panel from its bottom up, as a terminal does.
// Their text is valid UTF-8 (OutputRows makes it so), but the engine's
// conversion throws on anything else, and a line it refused stays empty.
void OutputPanel::draw()
{
    mDrawn = mRows.changes();
    const std::vector<OutputRows::Line> lines = mRows.visibleLines();
    const std::size_t first = mRows.viewLines() - std::min(lines.size(), mRows.viewLines());
    for (std::size_t i = 0; i < mLines.size(); ++i)
    {
        Ogre::TextAreaOverlayElement* element = mLines[i];
        if (i < first || i - first >= lines.size())
        {
            element->setCaption("");
            continue;
        }
        const OutputRows::Line& line = lines[i - first];
        try
        {
            element->setCaption(Ogre::UTFString(line.text));
        }
        catch (...)
        {
            element->setCaption("");
        }
        element->setColour(colourOf(line.kind));
    }
}
