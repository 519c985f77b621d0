#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

// What the output panel holds, without the engine: the rows scripts wrote,
// their errors and refusals, how they wrap into lines of a given width, and
// how far the view is scrolled back. The panel draws the lines this gives.
class OutputRows
{
public:
    enum class Kind
    {
        Output,    // standard output: print, io.write
        Error,     // an error of a line, onFrame, the watched file or LUA_INIT
        Refusal,   // a scene call that did nothing
        Separator, // a run of the watched file begins
        Notice,    // the program's own word (a paste cut short)
    };
    struct Row
    {
        Kind kind;
        std::string text;      // as written, but cut at kMaxRowBytes
        std::size_t count = 1; // a refusal's repeats, collapsed into it
        std::size_t hash = 0;  // of text, to find a repeated refusal quickly
    };
    struct Line // one drawn line: text as shown (caret marks, no tabs) and its row's kind
    {
        Kind kind;
        std::string text;
    };

    static constexpr std::size_t kMaxRows = 1000;
    static constexpr std::size_t kMaxRowBytes = 2000; // more of one row is cut behind a mark
    // A refusal collapses into an equal one among this many of the newest
    // rows of the same run (the repeated ones gather at the bottom).
    static constexpr std::size_t kCollapseReach = 64;

    // Standard output, in pieces as it is written: a row ends at a line
    // break, and text without one stays open for the next piece.
    void write(std::string_view text);
    // The first line of the message, after where it happened ("line",
    // "onFrame", "watch", "init").
    void error(std::string_view context, std::string_view message);
    void refusal(std::string_view context, std::string_view message);
    void separator(std::string_view file, std::string_view time);
    void notice(std::string_view text);

    const std::deque<Row>& rows() const { return mRows; }
    // The text of a row as drawn before wrapping (a refusal's count included).
    static std::string shown(const Row& row);

    // The size of the view, in lines and in character columns; scrolling
    // is kept within it.
    void setView(std::size_t lines, std::size_t columns);
    // The lines in view, oldest first, at most the view's line count: the
    // newest unless scrolled back.
    std::vector<Line> visibleLines() const;
    void scrollBack(std::size_t lines);
    void scrollForward(std::size_t lines);
    std::size_t scrolledBack() const { return mScroll; } // lines above the newest
    std::size_t viewLines() const { return mViewLines; }

    // Counts every change to what visibleLines gives.
    std::uint64_t changes() const { return mChanges; }

private:
    void add(Kind kind, std::string text);
    void closeOpenRow() { mOpen = false; }
    std::size_t totalLines() const;

    std::deque<Row> mRows;      // oldest first, at most kMaxRows
    bool mOpen = false;         // the last row is output not yet ended by a line break
    std::size_t mRunStart = 0;  // rows before this came before the last separator
    std::size_t mScroll = 0;    // lines the view is moved up from the newest
    std::size_t mViewLines = 0; // lines that fit; 0 until the panel says
    std::size_t mColumns = 80;  // characters a line holds
    std::uint64_t mChanges = 0;
};
