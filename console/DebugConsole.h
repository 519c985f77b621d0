#pragma once

#include "LineHistory.h"

#include <ois/OISKeyboard.h>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace Ogre
{
class Font;
class Overlay;
class TextAreaOverlayElement;
} // namespace Ogre

// A one-line Lua console drawn as an overlay. It edits and runs lines and
// recalls earlier ones; it shows nothing but the prompt and the line. A
// line too long for the window shows its end, behind a cut mark, so that
// what is being typed stays in view; each frame refits it to the window.
class FrameStartCall;
class ScriptManager;

class DebugConsole
{
public:
    // Where the console is drawn. The panel and its marker are measured in
    // fractions of the window, the marker from the panel's top-left corner;
    // the text starts at that corner too, its height in pixels.
    static constexpr float kPanelPosition = 0.1f; // left and top
    static constexpr float kPanelSize = 0.5f;     // width and height
    static constexpr float kMarkerSize = 0.05f;   // width and height
    static constexpr float kCharHeight = 23;
    static constexpr const char* kPrompt = "Lua >";
    static constexpr const char* kCutMark = "\u2026"; // …, before the end of a line cut short

    // Needs the overlay system and initialised resource groups: it loads the
    // fonts and builds "DebuggingOverlay", hidden. One console per process,
    // since the overlay manager knows its elements by fixed names. Its lines
    // run in scripts, which outlives it.
    explicit DebugConsole(ScriptManager& scripts);
    ~DebugConsole();

    DebugConsole(const DebugConsole&) = delete;
    DebugConsole& operator=(const DebugConsole&) = delete;

    bool isVisible() const { return mVisible; }
    void setVisible(bool visible); // showing clears the line; hiding keeps it
    void handleKey(OIS::KeyEvent event);
    // Appends text to the line as it is (Paste.h makes it fit): its line
    // breaks show as ^J, and Enter runs the whole line as one chunk.
    void append(const std::string& text);
    // Runs the lines Enter took since the last call, in the order they were
    // typed. The frame calls it at its one place for lines, so a line never
    // runs in the middle of reading the keyboard.
    void runTypedLines();

    const std::string& line() const { return mLine; }
    const LineHistory& history() const { return mHistory; }
    std::int32_t historyIndex() const { return mHistoryIndex; }

private:
    void takeLine();
    void recallPrevious();
    void recallNext();
    void recall();
    void appendCharacter(unsigned int code);
    void removeLastCharacter();
    void updateCaption();
    std::string visibleText() const;
    std::size_t endThatFits(float room) const;
    float advance(unsigned int code) const;

    ScriptManager& mScripts; // not owned
    bool mVisible = false;
    Ogre::Overlay* mOverlay = nullptr;               // owned by the overlay manager
    Ogre::TextAreaOverlayElement* mOutput = nullptr; // "DebugOutput": shows prompt and line
    const Ogre::Font* mFont = nullptr;               // the caption's; the font manager owns it
    std::array<float, 128> mAsciiAdvances{};         // pixels per character, looked up once
    int mFittedWidth = 0;                            // window width the caption is fitted to
    std::string mLine;                               // UTF-8 text being edited
    std::deque<std::string> mTyped;                  // lines Enter took, not yet run
    std::int32_t mHistoryIndex = 0; // entry last recalled; the entry count after Enter
    LineHistory mHistory;           // every line run, oldest first
    std::unique_ptr<FrameStartCall>
        mWidthWatch; // refits the caption when the window's width changes
};
