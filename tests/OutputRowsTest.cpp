/*
 * Checks how text arriving as output, errors, refusals, notices and separators turns into stored
 * rows, and how those rows are wrapped into the lines of a view that can be scrolled back. Most
 * tests feed an OutputRows and then compare one of two readings: the stored rows as shown, through
 * texts(), or the lines drawn in the view, through lines(), which depends on the size given to
 * setView. Scroll position, refusal counts and an unended last row carry over from call to call,
 * so the order of calls within a test matters. The last part checks pastedText, which makes
 * clipboard text fit for the input line.
 */
#include "console/OutputRows.h"
#include "CaseTable.h"
#include "console/Paste.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// The output panel's rows, without the engine: how output, errors and
// refusals become rows, how rows wrap and scroll.
namespace
{
using Kind = OutputRows::Kind;

// Goes through shown() and not the row's text, so that a refusal's count, such as "  x 340", is
// part of what is compared. Wrapping and scrolling play no part here.
std::vector<std::string> texts(const OutputRows& rows)
{
    std::vector<std::string> out;
    for (const OutputRows::Row& row : rows.rows())
        out.push_back(OutputRows::shown(row));
    return out;
}

// A view of lines by columns holding the rows "1" to "count".
OutputRows numbered(std::size_t lines, std::size_t columns, int count)
{
    // Each number ends its own line, so no row is left open and whatever a test writes next starts
    // a new row.
    OutputRows rows;
    rows.setView(lines, columns);
    for (int i = 1; i <= count; ++i)
        rows.write(std::to_string(i) + "\n");
    return rows;
}

// The marker's line in a view of that many columns.
std::string marker(std::size_t newer, std::size_t columns)
{
    // A marker too long for the view is cut, not wrapped. The cut counts bytes, so it agrees with
    // the view's columns as long as the part kept is ASCII.
    return OutputRows::markerText(newer).substr(0, columns);
}

// What the view draws from top to bottom, the marker for newer rows included when it is scrolled
// back. Set the view's size first.
std::vector<std::string> lines(const OutputRows& rows)
{
    std::vector<std::string> out;
    for (const OutputRows::Line& line : rows.visibleLines())
        out.push_back(line.text);
    return out;
}
} // namespace

// "second" has no line end, so " part" joins it, and the empty line between two line ends is a row
// of its own. The tab stays in the row as it is; only drawing turns it into spaces. The error then
// closes the open "last", which makes six rows: four, the error and "after".
TEST(OutputRows, OutputBecomesOneRowPerLineAndAnUnendedLineStaysOpen)
{
    OutputRows rows;
    rows.write("a\tb\nsecond");
    rows.write(" part\n\nlast");
    EXPECT_EQ(texts(rows), (std::vector<std::string>{"a\tb", "second part", "", "last"}));
    rows.error("line", "x");
    rows.write("after");
    EXPECT_EQ(texts(rows).back(), "after") << "an error ends the open row";
    EXPECT_EQ(rows.rows().size(), 6u);
}

// The row's text is the context, a colon and the message up to its first line end. The traceback
// does not become further rows.
TEST(OutputRows, ErrorsKeepTheirFirstLineAfterWhereTheyHappened)
{
    OutputRows rows;
    rows.error("onFrame", "[string \"x\"]:1: boom\nstack traceback:\n\t[C]: in ?");
    ASSERT_EQ(rows.rows().size(), 1u);
    EXPECT_EQ(rows.rows()[0].kind, Kind::Error);
    EXPECT_EQ(rows.rows()[0].text, "onFrame: [string \"x\"]:1: boom");
}

TEST(OutputRows, ARepeatedRefusalIsOneRowThatCountsAndMovesToTheBottom)
{
    OutputRows rows;
    rows.refusal("onFrame", "setColour: no node named \"moon\"");
    rows.write("tick\n");
    for (int i = 0; i < 339; ++i)
        rows.refusal("onFrame", "setColour: no node named \"moon\"");
    // One refusal before the output and 339 after it make 340. The row now stands below "tick"
    // although it was first made above it.
    EXPECT_EQ(texts(rows), (std::vector<std::string>{
                               "tick", "onFrame: setColour: no node named \"moon\"  x 340"}));
    rows.refusal("line", "setColour: no node named \"moon\"");
    EXPECT_EQ(rows.rows().size(), 3u) << "the same message from elsewhere is another row";
}

// A refusal has to be looked for among the earlier rows, not just compared with the last one, or
// the two would make 200 rows. Since each counted row moves to the bottom, the pair ends in the
// order a, b.
TEST(OutputRows, TwoRefusalsTakenInTurnStayTwoRows)
{
    OutputRows rows;
    for (int i = 0; i < 100; ++i)
    {
        rows.refusal("onFrame", "a");
        rows.refusal("onFrame", "b");
    }
    EXPECT_EQ(texts(rows), (std::vector<std::string>{"onFrame: a  x 100", "onFrame: b  x 100"}));
}

// The search for an equal refusal stops at a separator. Both rows therefore keep a count of one,
// which is shown without a suffix.
TEST(OutputRows, ASeparatorStartsARunThatCountsItsOwnRefusals)
{
    OutputRows rows;
    rows.refusal("watch", "r");
    rows.separator("solar.lua", "12:04:31");
    rows.refusal("watch", "r");
    EXPECT_EQ(texts(rows),
              (std::vector<std::string>{"watch: r", "--- solar.lua  12:04:31 ---", "watch: r"}));
    EXPECT_EQ(rows.rows()[1].kind, Kind::Separator);
}

// Of the rows 0 to 1499 the oldest 500 are dropped, so the first one left is "500".
TEST(OutputRows, KeepsTheNewestThousandRows)
{
    OutputRows rows;
    for (int i = 0; i < 1500; ++i)
        rows.write(std::to_string(i) + "\n");
    ASSERT_EQ(rows.rows().size(), OutputRows::kMaxRows);
    EXPECT_EQ(rows.rows().front().text, "500");
    EXPECT_EQ(rows.rows().back().text, "1499");
}

// The first write has no line end, so the row is still open when it passes the limit. "more"
// belongs to the same row and must vanish behind the mark already there, without a second mark.
// The mark's own bytes come on top of kMaxRowBytes.
TEST(OutputRows, AVeryLongRowIsCutBehindAMark)
{
    OutputRows rows;
    rows.write(std::string(OutputRows::kMaxRowBytes + 50, 'x'));
    rows.write("more\n");
    const std::string& text = rows.rows().at(0).text;
    EXPECT_EQ(text.substr(0, OutputRows::kMaxRowBytes), std::string(OutputRows::kMaxRowBytes, 'x'));
    EXPECT_EQ(text.substr(OutputRows::kMaxRowBytes), "\u2026");
}

namespace
{
// One text written in a single call, and the lines it is drawn as.
struct DrawnCase
{
    const char* name;
    const char* written;
    std::vector<std::string> lines; // in a view of 3 lines of 4 columns
};

using OutputRowsDrawn = CaseTable<::testing::Test, DrawnCase>;
} // namespace

// Wrapping counts cells, not bytes, and only the last three lines fit. A byte shown as an escape
// takes four cells and may be split: "a" and \128 make five, so the 8 goes to the next line. A
// valid character takes one cell whatever its length, so the five in "edges_of_each_length" fill
// one line of four and start another. A tab after "a" pads to column 4, which fills the line and
// sends "b" to the next.
TEST_P(OutputRowsDrawn, WrapsAndMarks)
{
    OutputRows rows;
    rows.setView(3, 4);
    rows.write(GetParam().written);
    EXPECT_EQ(lines(rows), GetParam().lines);
}

// A byte that is no character shows as Lua escapes it, each on its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutputRowsDrawn,
    ::testing::Values(DrawnCase{"wrapped", "abcdefghij", {"abcd", "efgh", "ij"}},
                      DrawnCase{"newest_at_the_bottom", "1\n2\n3\n4\n5", {"3", "4", "5"}},
                      DrawnCase{"caret_notation_two_cells",
                                "a\x01"
                                "b",
                                {"a^Ab"}},
                      DrawnCase{"delete_as_a_mark", "\x7f", {"^?"}},
                      DrawnCase{"a_character_one_cell", "\xc3\xa9t\xc3\xa9", {"\xc3\xa9t\xc3\xa9"}},
                      DrawnCase{
                          "edges_of_each_length",
                          "\xc2\x80\xed\x9f\xbf\xee\x80\x80\xf0\x90\x80\x80"
                          "\xf4\x8f\xbf\xbf",
                          {"\xc2\x80\xed\x9f\xbf\xee\x80\x80\xf0\x90\x80\x80", "\xf4\x8f\xbf\xbf"}},
                      DrawnCase{"stray_continuation", "a\x80", {"a\\12", "8"}},
                      DrawnCase{"surrogate_half", "\xed\xa0\x80", {"\\237", "\\160", "\\128"}},
                      DrawnCase{"overlong", "\xc1\xbf", {"\\193", "\\191"}},
                      DrawnCase{"interrupted",
                                "\xe2\x82"
                                "A",
                                {"\\226", "\\130", "A"}},
                      DrawnCase{"tab_stops_of_4", "a\tb", {"a   ", "b"}}),
    caseName);

namespace
{
// A text longer than a row may be, and how much of it must survive.
struct CutCase
{
    const char* name;
    std::string written;
    std::size_t kept; // bytes of it in the row, before the cut mark
};

using LongRows = CaseTable<::testing::Test, CutCase>;

// One byte short of the limit, so that a character of two bytes or more placed after it must cross
// the limit.
const std::string kAlmostFull(OutputRows::kMaxRowBytes - 1, 'x');
} // namespace

// A row cut at its limit ends where a whole character does; a byte that is
// no character is whole on its own, so a row of them keeps its length.
TEST_P(LongRows, AreCutWhereACharacterEnds)
{
    // The row limit is 2000 bytes. After 1999 x's the three-byte euro sign would end at 2002, so
    // it goes as a whole and 1999 bytes stay. After 1998 x's a two-byte character ends exactly at
    // 2000 and is kept, and the stray bytes behind it are dropped.
    const CutCase& c = GetParam();
    OutputRows rows;
    rows.write(c.written + "\n"); // cut as it is written
    // Output grows an open row piece by piece while a notice arrives complete; both ways must cut
    // at the same byte.
    rows.notice(c.written);       // cut as a whole row
    ASSERT_EQ(rows.rows().size(), 2u);
    for (const OutputRows::Row& row : rows.rows())
        EXPECT_EQ(row.text, c.written.substr(0, c.kept) + "\u2026");
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, LongRows,
    ::testing::Values(CutCase{"character_across_the_limit", kAlmostFull + "\xe2\x82\xac", 1999},
                      CutCase{"stray_bytes", std::string(2050, '\x80'), 2000},
                      CutCase{"stray_byte_after_a_character",
                              std::string(1998, 'x') + "\xc3\xa9\x80\x80", 2000}),
    caseName);

// The marker takes one of the four lines, which leaves three for rows. Going back is therefore
// limited to 10 - 3 = 7: the view ends at row 3 and seven newer rows wait.
TEST(OutputRows, PagingScrollsBackWithinTheRowsAndForwardToTheNewest)
{
    OutputRows rows = numbered(4, 60, 10);
    rows.scrollBack(2);
    EXPECT_EQ(lines(rows), (std::vector<std::string>{"6", "7", "8", OutputRows::markerText(2)}))
        << "scrolled back, the last line says how many newer rows wait";
    rows.scrollBack(100);
    EXPECT_EQ(lines(rows), (std::vector<std::string>{"1", "2", "3", OutputRows::markerText(7)}))
        << "stops at the oldest";
    // Moves at once by one row, since the request for 100 was stopped at the limit and not stored
    // as a larger number.
    rows.scrollForward(1);
    EXPECT_EQ(lines(rows), (std::vector<std::string>{"2", "3", "4", OutputRows::markerText(6)}));
    rows.scrollForward(100);
    EXPECT_EQ(lines(rows), (std::vector<std::string>{"7", "8", "9", "10"}))
        << "no marker at the newest";
    rows.scrollToOldest();
    EXPECT_EQ(lines(rows).front(), "1");
    rows.scrollToNewest();
    EXPECT_EQ(lines(rows).back(), "10");
}

// Were a line given up to the marker here, only three rows would fit and there would seem to be
// something to scroll to. Rows that fill the view exactly must not scroll at all.
TEST(OutputRows, AllThatFitsScrollsNowhere)
{
    OutputRows rows;
    rows.setView(4, 60);
    rows.write("1\n2\n3\n4\n");
    rows.scrollToOldest();
    EXPECT_EQ(rows.scrolledBack(), 0u);
    EXPECT_EQ(lines(rows), (std::vector<std::string>{"1", "2", "3", "4"}));
}

// Scrolled back, the rows in view stay in view while rows come below them
// (a long one wrapping into two lines is one row for the marker), however
// they come: a new row, an unended one growing, a refusal counted again,
// the oldest rows dropped at the limit.
TEST(OutputRows, ScrolledBackTheViewStaysOnItsRowsAndTheMarkerCountsTheNewer)
{
    OutputRows rows;
    rows.setView(3, 10);
    rows.refusal("line", "r");
    for (int i = 1; i <= 10; ++i)
        rows.write(std::to_string(i) + "\n");
    // Eleven rows with three newer than the view: of its three lines two hold "6" and "7" and the
    // last is the marker.
    rows.scrollBack(3);
    ASSERT_EQ(lines(rows), (std::vector<std::string>{"6", "7", marker(3, 10)}));
    rows.write("a long row that wraps\n");
    rows.write("open");
    // The long row needs more than one line but adds one to the marker, and so does the open row:
    // 3 + 2 = 5.
    EXPECT_EQ(lines(rows), (std::vector<std::string>{"6", "7", marker(5, 10)}));
    rows.write(" and it grows past ten cells");
    rows.refusal("line", "r"); // from above the view to the bottom
    // Growth of the open row adds no row. The refusal was older than the view and is now newer,
    // which makes 6.
    EXPECT_EQ(lines(rows), (std::vector<std::string>{"6", "7", marker(6, 10)}));
    // As many new rows as are kept at all, so "6", "7" and the refusal are dropped. The view then
    // holds the two oldest rows left, with 1000 - 2 = 998 newer ones. This also needs the refusal
    // to have closed the open row, or the first "more" would have joined it.
    for (int i = 0; i < int(OutputRows::kMaxRows); ++i)
        rows.write("more\n");
    EXPECT_EQ(lines(rows), (std::vector<std::string>{"more", "more", marker(998, 10)}))
        << "at the oldest kept, the view stays there as older rows go";
    rows.scrollToNewest();
    EXPECT_EQ(lines(rows), (std::vector<std::string>{"more", "more", "more"}));
}

// A refusal counted again while the view shows it leaves the view, and the
// rows above it move down into its place; one below the view moves further
// down: nothing else in view changes.
TEST(OutputRows, ARefusalCountedAgainWhileScrolledBackLeavesTheViewAsItIs)
{
    OutputRows rows = numbered(4, 40, 6);
    rows.refusal("onFrame", "r");
    rows.write("7\n8\n9\n");
    rows.scrollBack(3);
    // Ten rows: 1 to 6, the refusal, then 7 to 9. Going back by three makes the refusal the last
    // row in view.
    ASSERT_EQ(lines(rows), (std::vector<std::string>{"5", "6", "onFrame: r", marker(3, 40)}));
    rows.refusal("onFrame", "r");
    // The refusal now counts among the newer rows, 7, 8, 9 and itself, so the marker says 4. Row 4
    // comes into view at the top to fill the gap.
    EXPECT_EQ(lines(rows), (std::vector<std::string>{"4", "5", "6", marker(4, 40)}));
    rows.write("10\n");
    rows.refusal("onFrame", "r"); // from below the view to the bottom
    // Output "10" raised the marker to 5. The refusal was already among the newer rows, so moving
    // it to the bottom leaves that number as it is.
    EXPECT_EQ(lines(rows), (std::vector<std::string>{"4", "5", "6", marker(5, 40)}));
}

namespace
{
// One way for a row to arrive. The lambdas in the table capture nothing, which is what lets them
// become plain function pointers.
struct ArrivalCase
{
    const char* name;
    void (*arrive)(OutputRows&);
    bool down; // the view comes down to the newest
};

using ArrivalsWhileScrolledBack = CaseTable<::testing::Test, ArrivalCase>;
} // namespace

TEST_P(ArrivalsWhileScrolledBack, OnlyAnErrorBringsTheViewDown)
{
    // Ten rows in three lines, five back: the view shows "4", "5" and the marker, so a first line
    // other than "4" means that it moved.
    OutputRows rows = numbered(3, 40, 10);
    rows.scrollBack(5);
    GetParam().arrive(rows);
    if (GetParam().down)
    {
        EXPECT_EQ(rows.scrolledBack(), 0u);
        const std::vector<std::string> drawn = lines(rows);
        // Being at the newest is not enough: the error's message line must itself be in view. With
        // a traceback line below it, it still fits in three lines.
        EXPECT_NE(std::find(drawn.begin(), drawn.end(), OutputRows::shown(rows.rows().back())),
                  drawn.end());
    }
    else
        EXPECT_EQ(lines(rows).front(), "4") << "the view moved";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ArrivalsWhileScrolledBack,
    ::testing::Values(
        ArrivalCase{"error", [](OutputRows& r) { r.error("onFrame", "boom"); }, true},
        ArrivalCase{"error_with_traceback",
                    [](OutputRows& r) { r.error("line", "boom\nstack traceback:\n\t[C]: in ?"); },
                    true},
        ArrivalCase{"output", [](OutputRows& r) { r.write("x\n"); }, false},
        ArrivalCase{"refusal", [](OutputRows& r) { r.refusal("line", "no"); }, false},
        ArrivalCase{"notice", [](OutputRows& r) { r.notice("paste cut"); }, false},
        ArrivalCase{"separator", [](OutputRows& r) { r.separator("a.lua", "12:00:00"); }, false}),
    caseName);

TEST(OutputRows, ClearLeavesNoRowAndTheViewAtTheNewest)
{
    OutputRows rows;
    rows.setView(3, 40);
    // The unended "open" and the refusal are there to be forgotten: after the clear, neither may
    // take up what comes next.
    rows.write("1\n2\n3\n4\n5\nopen");
    rows.refusal("line", "r");
    rows.scrollBack(2);
    const auto before = rows.changes();
    rows.clear();
    EXPECT_NE(rows.changes(), before);
    EXPECT_TRUE(rows.rows().empty());
    // No marker may be left over either, although the view was scrolled back just before the
    // clear.
    EXPECT_TRUE(lines(rows).empty());
    rows.write("after");
    rows.refusal("line", "r");
    EXPECT_EQ(texts(rows), (std::vector<std::string>{"after", "line: r"}))
        << "an open row or a refusal before the clear is not continued";
}

namespace
{
// Two refusals given one after the other: one expected row means they were counted together, two
// mean they were kept apart.
struct CollapseCase
{
    const char* name;
    // Two refusals: what ran, the message, where its reason begins.
    std::string context1, message1;
    // A byte offset into the message. Text before it must match as it stands, while names quoted
    // after it may differ: in "w: \"a.lua\" cannot be read" the 3 skips "w: ".
    std::size_t reasonAt1;
    std::string context2, message2;
    std::size_t reasonAt2;
    std::vector<std::string> rows; // as shown after both
};

using RefusalsCollapse = CaseTable<::testing::Test, CollapseCase>;

// Has quotes of its own, with a name-like "c-" inside, so ignoring quoted text from the start of
// the message would blur the place as well.
const std::string kPlace = "[string \"setPosition(\"c-\" .. i)\"]:1: setPosition: ";
const std::size_t kAt = kPlace.size();
} // namespace

// Two refusals share a row when the context, the text before the offset and the reason without its
// quoted names all agree. The newer message replaces the older one, and "(last shown)" is added
// only when the two differ.
TEST_P(RefusalsCollapse, FromOnePlaceForOneReasonWhateverTheNames)
{
    const CollapseCase& c = GetParam();
    OutputRows rows;
    rows.refusal(c.context1, c.message1, c.reasonAt1);
    rows.refusal(c.context2, c.message2, c.reasonAt2);
    EXPECT_EQ(texts(rows), c.rows);
}

// The first three pairs collapse. Each of the others differs in one thing that must keep rows
// apart: the reason's wording, the line, the chunk, the function or the context.
INSTANTIATE_TEST_SUITE_P(
    Pairs, RefusalsCollapse,
    ::testing::Values(
        CollapseCase{"other_name_last_shown",
                     "onFrame",
                     kPlace + "no node named \"c-1\"",
                     kAt,
                     "onFrame",
                     kPlace + "no node named \"c-2\"",
                     kAt,
                     {"onFrame: " + kPlace + "no node named \"c-2\"  x 2 (last shown)"}},
        CollapseCase{"same_name",
                     "onFrame",
                     kPlace + "no node named \"c-1\"",
                     kAt,
                     "onFrame",
                     kPlace + "no node named \"c-1\"",
                     kAt,
                     {"onFrame: " + kPlace + "no node named \"c-1\"  x 2"}},
        CollapseCase{"names_of_two_kinds",
                     "line",
                     "w: \"a.lua\" cannot be read",
                     3,
                     "line",
                     "w: \"b.lua\" cannot be read",
                     3,
                     {"line: w: \"b.lua\" cannot be read  x 2 (last shown)"}},
        CollapseCase{"other_reason",
                     "onFrame",
                     kPlace + "no node named \"c-1\"",
                     kAt,
                     "onFrame",
                     kPlace + "a node named \"c-1\" exists already",
                     kAt,
                     {"onFrame: " + kPlace + "no node named \"c-1\"",
                      "onFrame: " + kPlace + "a node named \"c-1\" exists already"}},
        CollapseCase{"other_line",
                     "onFrame",
                     "[string \"f\"]:1: setPosition: no node named \"a\"",
                     21,
                     "onFrame",
                     "[string \"f\"]:2: setPosition: no node named \"b\"",
                     21,
                     {"onFrame: [string \"f\"]:1: setPosition: no node named \"a\"",
                      "onFrame: [string \"f\"]:2: setPosition: no node named \"b\""}},
        CollapseCase{"other_chunk_quoted_in_the_place",
                     "onFrame",
                     "[string \"f\"]:1: setPosition: no node named \"a\"",
                     21,
                     "onFrame",
                     "[string \"g\"]:1: setPosition: no node named \"a\"",
                     21,
                     {"onFrame: [string \"f\"]:1: setPosition: no node named \"a\"",
                      "onFrame: [string \"g\"]:1: setPosition: no node named \"a\""}},
        CollapseCase{
            "other_function",
            "line",
            "setPosition: no node named \"a\"",
            13,
            "line",
            "setScale: no node named \"b\"",
            10,
            {"line: setPosition: no node named \"a\"", "line: setScale: no node named \"b\""}},
        CollapseCase{"other_context",
                     "line",
                     "f: no node named \"a\"",
                     3,
                     "onFrame",
                     "f: no node named \"b\"",
                     3,
                     {"line: f: no node named \"a\"", "onFrame: f: no node named \"b\""}}),
    caseName);

// An onFrame refused for 900 different names a frame, as a typo in a loop
// makes: one row whose count grows, the newest name shown, and the user's
// own print of each frame kept above it.
TEST(OutputRows, NineHundredNamesAFrameAreOneRow)
{
    OutputRows rows;
    rows.setView(12, 200);
    for (int frame = 1; frame <= 30; ++frame)
    {
        rows.write("frame " + std::to_string(frame) + "\n");
        for (int i = 1; i <= 900; ++i)
            rows.refusal("onFrame", kPlace + "no node named \"c-" + std::to_string(i) + "\"", kAt);
    }
    // Thirty printed rows and one refusal row, counted 30 * 900 = 27000 times. The refusal moves
    // below each new print, so the prints stand at 0 to 29 in their order.
    ASSERT_EQ(rows.rows().size(), 31u);
    EXPECT_EQ(rows.rows()[29].text, "frame 30");
    EXPECT_EQ(texts(rows).back(),
              "onFrame: " + kPlace + "no node named \"c-900\"  x 27000 (last shown)");
}

namespace
{
// An error message as Lua hands it over, with or without a traceback, and how it is drawn.
struct TracebackCase
{
    const char* name;
    std::string message;
    std::vector<std::string> lines; // drawn, in a view of 6 lines of 40 columns
};

using ErrorTracebacks = CaseTable<::testing::Test, TracebackCase>;
} // namespace

// The view has six lines while a message with three levels needs four, so it is the limit on
// levels and not the view's height that hides the fourth.
TEST_P(ErrorTracebacks, ShowTheirFirstThreeLevelsUnderTheMessage)
{
    OutputRows rows;
    rows.setView(6, 40);
    rows.error("line", GetParam().message);
    EXPECT_EQ(lines(rows), GetParam().lines);
    EXPECT_EQ(rows.rows().size(), 1u) << "the levels are lines of the error's row";
}

// A level's leading tab is drawn as four spaces. A level of 50 characters thus has 36 on its first
// line of 40, and the other 14 go on at the left edge without the indent. Further lines of the
// message itself, such as "b", are not drawn.
INSTANTIATE_TEST_SUITE_P(
    Messages, ErrorTracebacks,
    ::testing::Values(
        TracebackCase{"four_levels_three_shown",
                      "s:1: boom\nstack traceback:\n\t[C]: in function 'error'\n\ts:1: in "
                      "function 'f'\n\ts:2: in main chunk\n\t[C]: in ?",
                      {"line: s:1: boom", "    [C]: in function 'error'",
                       "    s:1: in function 'f'", "    s:2: in main chunk"}},
        TracebackCase{
            "one_level", "x\nstack traceback:\n\t[C]: in ?", {"line: x", "    [C]: in ?"}},
        TracebackCase{"none_after_a_compile_error",
                      "s:1: '=' expected near 'x'",
                      {"line: s:1: '=' expected near 'x'"}},
        TracebackCase{"message_of_two_lines",
                      "a\nb\nstack traceback:\n\t[C]: in ?",
                      {"line: a", "    [C]: in ?"}},
        TracebackCase{"a_long_level_wraps",
                      "x\nstack traceback:\n\t" + std::string(50, 'y'),
                      {"line: x", "    " + std::string(36, 'y'), std::string(14, 'y')}}),
    caseName);

// The error takes four lines and "after" a fifth. Two lines back, the view ends at "two", in the
// middle of the error's row, with "three" and "after" below it.
TEST(OutputRows, ScrollingCountsTheTracebackLines)
{
    OutputRows rows;
    rows.setView(3, 40);
    rows.error("line", "boom\nstack traceback:\n\t[C]: one\n\t[C]: two\n\t[C]: three");
    rows.write("after\n");
    rows.scrollBack(2);
    EXPECT_EQ(lines(rows),
              (std::vector<std::string>{"    [C]: one", "    [C]: two", marker(2, 40)}));
}

// A changed number tells a reader that the rows need drawing again. The second refusal adds no row
// and only raises a count, yet it must move the number too.
TEST(OutputRows, EveryChangeIsCounted)
{
    OutputRows rows;
    auto before = rows.changes();
    rows.write("x");
    EXPECT_NE(rows.changes(), before);
    before = rows.changes();
    rows.refusal("line", "r");
    rows.refusal("line", "r");
    EXPECT_GE(rows.changes(), before + 2) << "a count that grows is a change";
}

// ---- Paste ------------------------------------------------------------------

const std::string kTwoReplaced = "\xef\xbf\xbd\xef\xbf\xbd";
// Built from the constant above it, which must stay defined first: constants like these are
// initialised in the order they are written. Each "\xef\xbf\xbd" is one U+FFFD, the replacement
// character.
const std::string kThreeReplaced = kTwoReplaced + "\xef\xbf\xbd";
// The first and last code of each length, and the codes either side of the
// surrogate halves.
const std::string kEdges = "\x01\x7f\xc2\x80\xdf\xbf\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80"
                           "\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf";

// Clipboard bytes and the text that must reach the input line.
struct PasteCase
{
    const char* name;
    std::string clipboard;
    std::string line;
};

using PasteCases = CaseTable<::testing::Test, PasteCase>;

// Replacing or dropping bytes is not cutting: the flag stays false even where the text was
// changed.
TEST_P(PasteCases, MakesTheClipboardFitForTheLine)
{
    const PastedText pasted = pastedText(GetParam().clipboard);
    EXPECT_EQ(pasted.text, GetParam().line);
    EXPECT_FALSE(pasted.cut);
}

// Each bad byte gets its own replacement, so an overlong form of four bytes gives four of them. In
// "a\r\r\nb" the first CR is a line end alone and the second forms one with the LF, which gives
// two. The NUL case passes a length because a string built from the bare literal would end at the
// NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, PasteCases,
    ::testing::Values(
        PasteCase{"plain", "print(1)", "print(1)"}, PasteCase{"lf_kept", "a\nb\n", "a\nb\n"},
        PasteCase{"crlf", "a\r\nb\r\n", "a\nb\n"}, PasteCase{"cr", "a\rb", "a\nb"},
        PasteCase{"cr_cr_lf", "a\r\r\nb", "a\n\nb"},
        PasteCase{"nul_dropped", std::string("a\0b", 3), "ab"},
        PasteCase{"utf8_kept", "\xe2\x82\xac", "\xe2\x82\xac"},
        PasteCase{"bad_byte",
                  "a\xff"
                  "b",
                  "a\xef\xbf\xbd"
                  "b"},
        PasteCase{"cut_sequence", "a\xe2\x82", "a\xef\xbf\xbd\xef\xbf\xbd"},
        PasteCase{"interrupted_sequence",
                  "\xe2\x82"
                  "A",
                  "\xef\xbf\xbd\xef\xbf\xbd"
                  "A"},
        PasteCase{"stray_continuations", "\x80\xbf", kTwoReplaced},
        PasteCase{"overlong_nul", "\xc0\x80", kTwoReplaced},
        PasteCase{"overlong_three_bytes", "\xe0\x9f\xbf", kThreeReplaced},
        PasteCase{"overlong_four_bytes", "\xf0\x8f\xbf\xbf", kThreeReplaced + "\xef\xbf\xbd"},
        PasteCase{"surrogate_half", "\xed\xb0\x80", kThreeReplaced},
        PasteCase{"past_the_last_code", "\xf4\x90\x80\x80", kThreeReplaced + "\xef\xbf\xbd"},
        PasteCase{"lead_f8", "\xf8\x88\x80", kThreeReplaced},
        PasteCase{"edges_kept", kEdges, kEdges},
        PasteCase{"replacement_kept", "\xef\xbf\xbd", "\xef\xbf\xbd"}),
    caseName);

TEST(PastedText, MoreThanOneMebibyteIsCutThereAtAWholeCharacter)
{
    std::string big(PastedText::kMaxPaste - 1, 'x');
    // The euro sign needs three bytes where one is left. The cut falls before it, and the text
    // behind it must not be used to fill the free byte.
    big += "\xe2\x82\xac tail";
    const PastedText pasted = pastedText(big);
    EXPECT_TRUE(pasted.cut);
    EXPECT_EQ(pasted.text.size(), PastedText::kMaxPaste - 1) << "the euro sign would not fit";
    // A text of exactly the limit is kept whole and not reported as cut.
    const PastedText exact = pastedText(std::string(PastedText::kMaxPaste, 'y'));
    EXPECT_FALSE(exact.cut);
    EXPECT_EQ(exact.text.size(), PastedText::kMaxPaste);
}
