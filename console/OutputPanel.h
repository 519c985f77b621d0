#pragma once

#include "OutputRows.h"
#include "script/ScriptOutput.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Ogre
{
class Overlay;
class OverlayContainer;
class TextAreaOverlayElement;
} // namespace Ogre

// What scripts write and what goes wrong, in the lower part of the window:
// an overlay of its own, beside the console's. Hidden at start; F2 or
// showOutput(true) shows it. The rows and their wrapping are OutputRows';
// this draws the lines in view, one text area each, in its row's colour,
// and only in a frame after they changed.
class FrameStartCall;

class OutputPanel final : public OutputListener
{
public:
    static constexpr float kTop = 0.6f;      // of the window's height: the lower 40% is the panel's
    static constexpr float kCharHeight = 18; // pixels, the font's own size
    static constexpr float kLineHeight = 19; // pixels from one line to the next
    static constexpr float kMargin = 6;      // pixels around the text

    // How many lines the panel holds in a window this many pixels high; at
    // least one. (The slack keeps 0.4 of 600 from rounding below 12 lines.)
    static std::size_t linesThatFit(int windowHeight)
    {
        const float room = float(windowHeight) * (1 - kTop) - 2 * kMargin;
        return room > kLineHeight ? std::size_t(room / kLineHeight + 0.01f) : 1;
    }

    // Needs the overlay system and the console's font loaded; one per
    // process, as the overlay manager knows its elements by fixed names.
    OutputPanel();
    ~OutputPanel();
    OutputPanel(const OutputPanel&) = delete;
    OutputPanel& operator=(const OutputPanel&) = delete;

    bool isVisible() const { return mVisible; }
    void setVisible(bool visible);
    void pageBack();                      // PageUp: a panel's height of older lines
    void pageForward();                   // PageDown
    void toOldest();                      // Home
    void toNewest();                      // End
    void notice(const std::string& text); // the program's own word, in the panel only

    const OutputRows& rows() const { return mRows; }
    // Fits the lines to the window and draws them, when anything changed;
    // each frame calls it before drawing.
    void refresh();

    void written(const char* text, std::size_t size) override;
    void failed(const char* context, const char* message) override;
    void refused(const char* context, const char* message, std::size_t reasonAt) override;
    void fileRuns(const char* path) override;
    void showRequested(bool shown) override { setVisible(shown); }
    void clearRequested() override;

private:
    void fitToWindow();
    void draw();

    bool mVisible = false;
    OutputRows mRows;
    Ogre::Overlay* mOverlay = nullptr;                 // the overlay manager's
    Ogre::OverlayContainer* mBack = nullptr;           // "OutputPanel", the translucent ground
    std::vector<Ogre::TextAreaOverlayElement*> mLines; // "OutputLine<n>", top to bottom
    float mAdvance = 10;                        // pixels per character of the monospaced font
    int mWidth = 0, mHeight = 0;                // the window size the lines were fitted to
    std::uint64_t mDrawn = ~std::uint64_t(0);   // mRows.changes() when last drawn
    std::unique_ptr<FrameStartCall> mRefresher; // refresh() before each frame
};
