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
        Marker,    // a line, not a row: how many newer rows wait below a view scrolled back
    };
    struct Row
    {
        Kind kind = Kind::Output;
        std::string text;      // as written, but cut at kMaxRowBytes
        std::size_t count = 1; // a refusal's repeats, collapsed into it
        // A refusal's place and reason with the quoted names taken out: the
        // refusals it stands for, whatever names they carried.
        std::string same;
        std::size_t hash = 0;            // of same, to find a repeated refusal quickly
        bool varied = false;             // a collapsed one differed: text is the newest
        std::vector<std::string> detail; // lines drawn under it: an error's first traceback levels
        std::size_t lines = 0;           // drawn lines at the view's width; 0 until counted
    };
    struct Line // one drawn line: text as shown (caret marks, no tabs) and its row's kind
    {
        Kind kind;
        std::string text;
    };

    static constexpr std::size_t kMaxRows = 1000;
    static constexpr std::size_t kMaxRowBytes = 2000; // more of one row is cut behind a mark
    // A refusal collapses into the same one among this many of the newest
    // rows of the same run (the repeated ones gather at the bottom).
    static constexpr std::size_t kCollapseReach = 64;
    static constexpr std::size_t kTracebackLevels = 3; // of an error's, drawn under its row

    // Standard output, in pieces as it is written: a row ends at a line
    // break, and text without one stays open for the next piece.
    void write(std::string_view text);
    // The first line of the message, after where it happened ("line",
    // "onFrame", "watch", "init"), and under it the first levels of its
    // traceback. It brings a view scrolled back down to the newest row.
    void error(std::string_view context, std::string_view message);
    // message[reasonAt] begins the reason, after where the call was made
    // and the function: two refusals from the same place whose reasons differ
    // only inside their double quotes (the names) are the same refusal.
    void refusal(std::string_view context, std::string_view message, std::size_t reasonAt = 0);
    void separator(std::string_view file, std::string_view time);
    void notice(std::string_view text);
    void clear(); // no rows, the view at the newest

    const std::deque<Row>& rows() const { return mRows; }
    // The text of a row as drawn before wrapping (a refusal's count included).
    static std::string shown(const Row& row);

    // The size of the view, in lines and in character columns; scrolling
    // is kept within it.
    void setView(std::size_t lines, std::size_t columns);
    // The lines in view, oldest first, at most the view's line count: the
    // newest unless scrolled back. Scrolled back, the view stays on the rows
    // it shows as new ones come, and its last line is the marker saying how
    // many newer rows wait below.
    std::vector<Line> visibleLines() const;
    void scrollBack(std::size_t lines);
    void scrollForward(std::size_t lines);
    void scrollToOldest();
    void scrollToNewest();
    std::size_t scrolledBack() const { return mScroll; } // lines below the view
    std::size_t viewLines() const { return mViewLines; }
    // Rows with a line below the view: the marker's number.
    std::size_t newerRows() const;
    static std::string markerText(std::size_t newer);

    // Counts every change to what visibleLines gives.
    std::uint64_t changes() const { return mChanges; }

private:
    Row& add(Kind kind, std::string text);
    void closeOpenRow() { mOpen = false; }
    // Scrolled back, every row's lines are counted and their sum kept, so that
    // the view can stay where it is as rows come and go; at the newest
    // nothing is counted (rows come at a frame's pace then, and may be many).
    void countAll();
    std::size_t linesOf(const Row& row) const;
    void recount(Row& row); // its text changed: the sum and the view follow
    void atNewest();
    std::size_t furthest() const; // the most the view may be scrolled back
    std::size_t rowLinesInView() const;

    std::deque<Row> mRows;       // oldest first, at most kMaxRows
    bool mOpen = false;          // the last row is output not yet ended by a line break
    std::size_t mRunStart = 0;   // rows before this came before the last separator
    std::size_t mScroll = 0;     // lines below the view: 0 at the newest
    std::size_t mTotalLines = 0; // the sum of every row's lines, while scrolled back
    std::string mSame, mText;    // a refusal's key and text, kept to reuse their room
    std::size_t mViewLines = 0;  // lines that fit; 0 until the panel says
    std::size_t mColumns = 80;   // characters a line holds
    std::uint64_t mChanges = 0;
};
