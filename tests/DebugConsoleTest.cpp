#include "console/DebugConsole.h"
#include "CaseTable.h"
#include "EngineEnvironment.h"
#include "XEvents.h"
#include "scene/ObjectManager.h"
#include "script/ScriptManager.h"

#include <Ogre.h>
#include <Overlay/OgreOverlayElement.h>
#include <Overlay/OgreOverlayManager.h>
#include <gtest/gtest.h>
#include <lua.hpp>

#include <random>

namespace
{
struct Key
{
    OIS::KeyCode code;
    unsigned text;
};

Key ch(char c)
{
    return {OIS::KC_A, static_cast<unsigned char>(c)}; // the code does not matter for text
}

const Key kEnter{OIS::KC_RETURN, 13}, kBack{OIS::KC_BACK, 8}, kLeft{OIS::KC_LEFT, 0},
    kUp{OIS::KC_UP, 0}, kDown{OIS::KC_DOWN, 0};

class ConsoleTest : public ::testing::Test
{
protected:
    void SetUp() override { console.setVisible(true); }

    void press(const Key& k) { console.handleKey(OIS::KeyEvent(nullptr, k.code, k.text)); }
    void press(const std::vector<Key>& keys)
    {
        for (const Key& k : keys)
            press(k);
    }
    void typeLine(const std::string& text)
    {
        for (char c : text)
            press(ch(c));
    }
    // A line typed and Enter, then the frame that runs it.
    void enter(const std::string& text)
    {
        typeLine(text);
        press(kEnter);
        console.runTypedLines();
    }

    // What the overlay element really shows.
    static std::string caption()
    {
        return Ogre::OverlayManager::getSingleton()
            .getOverlayElement("DebugOutput")
            ->getCaption()
            .asUTF8();
    }

    // The line as the caption draws it: control characters as ^ and a letter.
    static std::string drawn(const std::string& line)
    {
        std::string text;
        for (const char c : line)
        {
            const auto code = static_cast<unsigned char>(c);
            if ((code < 32 && c != '\t') || code == 127)
                text += {'^', char(code ^ 0x40)};
            else
                text += c;
        }
        return text;
    }

    // Whether the caption shows the line: whole after the prompt, or, cut
    // short, the prompt, the cut mark and an end of the line.
    bool captionShowsTheLine() const
    {
        const std::string shown = caption(), prompt = DebugConsole::kPrompt,
                          cut = prompt + DebugConsole::kCutMark, line = drawn(console.line());
        if (shown == prompt + line)
            return true;
        const std::string end = shown.substr(std::min(shown.size(), cut.size()));
        return shown.compare(0, cut.size(), cut) == 0 && end.size() < line.size() &&
               line.compare(line.size() - end.size(), end.size(), end) == 0;
    }

    std::vector<std::string> historyLines() const
    {
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < console.history().size(); ++i)
            lines.push_back(console.history()[i]);
        return lines;
    }

    DebugConsole console{*Engine::scripts()};
};

struct EditCase
{
    const char* name;
    std::vector<Key> keys;
    std::string line;
    std::string shown = line; // after the prompt, when it is not the line itself
};

using ConsoleEditing = CaseTable<ConsoleTest, EditCase>;
} // namespace

TEST_P(ConsoleEditing, CaptionIsPromptFollowedByLine)
{
    press(GetParam().keys);
    EXPECT_EQ(console.line(), GetParam().line);
    EXPECT_EQ(caption(), "Lua >" + GetParam().shown);
    EXPECT_NO_THROW(Engine::root->renderOneFrame()) << "the caption must always be drawable";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ConsoleEditing,
    ::testing::Values(
        EditCase{"nothing", {}, ""}, EditCase{"letter", {ch('x')}, "x"},
        EditCase{"backspace", {ch('x'), kBack}, ""},
        EditCase{"backspace_on_empty_line", {kBack, kBack}, ""},
        EditCase{"left_deletes", {ch('a'), ch('b'), kLeft}, "a"},
        EditCase{"shift_and_control_ignored",
                 {{OIS::KC_LSHIFT, 0},
                  ch('A'),
                  {OIS::KC_RSHIFT, 0},
                  {OIS::KC_LCONTROL, 0},
                  {OIS::KC_RCONTROL, 0}},
                 "A"},
        EditCase{"keypad_enter_appends", {{OIS::KC_NUMPADENTER, 13}}, "\r", "^M"},
        EditCase{"tab_appends", {{OIS::KC_TAB, 9}}, "\t"},
        EditCase{"escape_appends", {{OIS::KC_ESCAPE, 27}}, "\x1b", "^["},
        EditCase{"delete_appends", {ch('x'), {OIS::KC_DELETE, 127}}, "x\x7f", "x^?"},
        EditCase{"control_letters_append",
                 {{OIS::KC_C, 3}, {OIS::KC_A, 1}, {OIS::KC_Z, 26}, {OIS::KC_J, 10}},
                 "\x03\x01\x1a\n",
                 "^C^A^Z^J"},
        EditCase{"backspace_removes_a_mark_whole",
                 {ch('x'), {OIS::KC_DELETE, 127}, {OIS::KC_C, 3}, kBack, kBack},
                 "x"},
        EditCase{"marks_between_characters",
                 {ch('a'), {OIS::KC_ESCAPE, 27}, ch('b'), {OIS::KC_NUMPADENTER, 13}, ch('c')},
                 "a\x1b"
                 "b\rc",
                 "a^[b^Mc"},
        EditCase{"keys_without_text_add_nothing",
                 {{OIS::KC_F1, 0}, {OIS::KC_RIGHT, 0}, {OIS::KC_LMENU, 0}, ch('y')},
                 "y"},
        EditCase{"e_acute", {{OIS::KC_UNASSIGNED, 233}}, "\xc3\xa9"},
        EditCase{"euro", {{OIS::KC_UNASSIGNED, 8364}}, "\xe2\x82\xac"},
        EditCase{"backspace_removes_whole_characters",
                 {ch('a'), {OIS::KC_UNASSIGNED, 233}, {OIS::KC_UNASSIGNED, 8364}, kBack, kBack},
                 "a"},
        EditCase{"character_outside_the_font", {{OIS::KC_UNASSIGNED, 0x4E2D}}, "\xe4\xb8\xad"},
        EditCase{"invalid_codes_add_nothing",
                 {{OIS::KC_UNASSIGNED, 0xD800}, {OIS::KC_UNASSIGNED, 0x110000}},
                 ""},
        EditCase{"up_and_down_with_no_history", {ch('q'), kUp, kDown, kDown, kUp}, "q"}),
    caseName);

namespace
{
struct WalkCase
{
    const char* name;
    std::vector<Key> keys; // pressed after running the lines a, b and c
    const char* line;      // the line they leave
    int index;             // and the history index
};

using HistoryWalk = CaseTable<ConsoleTest, WalkCase>;
} // namespace

// Up and Down walk the history and stop at both ends: Down never comes back
// to an empty line.
TEST_P(HistoryWalk, RecallsLinesAndStopsAtBothEnds)
{
    for (const char* line : {"a", "b", "c"})
        enter(line);
    ASSERT_EQ(console.historyIndex(), 3);
    ASSERT_EQ(caption(), "Lua >");
    press(GetParam().keys);
    EXPECT_EQ(console.line(), GetParam().line);
    EXPECT_EQ(caption(), std::string("Lua >") + GetParam().line);
    EXPECT_EQ(console.historyIndex(), GetParam().index);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, HistoryWalk,
    ::testing::Values(WalkCase{"up_shows_the_last_line", {kUp}, "c", 2},
                      WalkCase{"up_walks_back", {kUp, kUp}, "b", 1},
                      WalkCase{"up_stops_at_the_first_line", {kUp, kUp, kUp, kUp, kUp}, "a", 0},
                      WalkCase{"down_after_the_first_line", {kUp, kUp, kUp, kUp, kDown}, "b", 1},
                      WalkCase{"down_straight_after_enter_shows_the_last_line", {kDown}, "c", 2},
                      WalkCase{"down_stops_at_the_last_line",
                               {kUp, kUp, kUp, kDown, kDown, kDown, kDown},
                               "c",
                               2}),
    caseName);

TEST_F(ConsoleTest, EditedRecalledLineBecomesANewEntry)
{
    enter("x = 1");
    typeLine("unsent");
    press(kUp); // the unsent edit is dropped
    EXPECT_EQ(console.line(), "x = 1");
    press({kBack, ch('2'), kEnter});
    const std::vector<std::string> expected = {"x = 1", "x = 2"};
    EXPECT_EQ(historyLines(), expected);
}

TEST_F(ConsoleTest, EnterOnEmptyLineRecordsAnEmptyEntry)
{
    press(kEnter);
    enter("same");
    enter("same");
    const std::vector<std::string> expected = {"", "same", "same"};
    EXPECT_EQ(historyLines(), expected);
    EXPECT_EQ(console.historyIndex(), 3);
}

TEST_F(ConsoleTest, HidingKeepsTheLineAndShowingClearsIt)
{
    enter("kept = true");
    typeLine("abc");
    console.setVisible(false);
    EXPECT_FALSE(console.isVisible());
    EXPECT_EQ(console.line(), "abc");
    console.setVisible(false); // no change: nothing happens
    EXPECT_EQ(console.line(), "abc");

    console.setVisible(true);
    EXPECT_TRUE(console.isVisible());
    EXPECT_EQ(console.line(), "");
    EXPECT_EQ(caption(), "Lua >");
    EXPECT_EQ(console.history().size(), 1u) << "history survives hiding";
    EXPECT_EQ(console.historyIndex(), 1);
    typeLine("d");
    console.setVisible(true); // already shown: the line stays
    EXPECT_EQ(console.line(), "d");
}

TEST_F(ConsoleTest, EnterRunsTheLineInLua)
{
    ObjectManager objects(Engine::scene);
    Engine::scripts()->setObjectManager(&objects);
    enter("consoleValue = 6 * 7");
    enter("createObject('cube.mesh', 'fromConsole')");
    Engine::scripts()->execute("assert(consoleValue == 42) consoleChecked = 'yes'");
    lua_State* L = Engine::scripts()->state();
    lua_getglobal(L, "consoleChecked");
    EXPECT_STREQ(lua_tostring(L, -1), "yes");
    lua_pop(L, 1);
    EXPECT_TRUE(Engine::scene->hasSceneNode("fromConsole"));
    enter("consoleValue = nil consoleChecked = nil");
    Engine::scripts()->setObjectManager(nullptr);
    Engine::clearObjects();
}

// Enter takes the line (Up recalls it at once); it runs when the frame runs
// its lines, after every key read before it, and lines typed ahead run in
// the order they were typed.
TEST_F(ConsoleTest, TypedLinesRunWithTheFrameInTheOrderTyped)
{
    typeLine("order = 'a'");
    press(kEnter);
    typeLine("order = order .. 'b'");
    press(kEnter);
    EXPECT_EQ(console.history().back(), "order = order .. 'b'");
    lua_State* L = Engine::scripts()->state();
    lua_getglobal(L, "order");
    EXPECT_TRUE(lua_isnil(L, -1)) << "a line ran as its Enter was read";
    lua_pop(L, 1);
    console.runTypedLines();
    lua_getglobal(L, "order");
    EXPECT_STREQ(lua_tostring(L, -1), "ab");
    lua_pop(L, 1);
    console.runTypedLines(); // each runs once
    lua_getglobal(L, "order");
    EXPECT_STREQ(lua_tostring(L, -1), "ab");
    lua_pop(L, 1);
    enter("order = nil");
}

TEST_F(ConsoleTest, UnicodeLineReachesLuaAsUtf8)
{
    press({ch('s'),
           ch('='),
           ch('"'),
           {OIS::KC_UNASSIGNED, 233},
           {OIS::KC_UNASSIGNED, 8364},
           ch('"'),
           kEnter});
    console.runTypedLines();
    lua_State* L = Engine::scripts()->state();
    lua_getglobal(L, "s");
    EXPECT_STREQ(lua_tostring(L, -1), "\xc3\xa9\xe2\x82\xac");
    lua_pop(L, 1);
    Engine::scripts()->execute("s = nil");
}

// Any key with any character, Enter included, while frames render.
TEST_F(ConsoleTest, RandomKeyStormsNeverThrow)
{
    std::mt19937 random(20261220);
    std::uniform_int_distribution<int> code(0, 255);
    std::uniform_int_distribution<unsigned> text(0, 0x10FFFF);
    std::uniform_int_distribution<int> kind(0, 9);
    for (int i = 0; i < 20000; ++i)
    {
        const unsigned t = kind(random) < 7 ? text(random) % 128 : text(random);
        ASSERT_NO_THROW(console.handleKey(OIS::KeyEvent(nullptr, OIS::KeyCode(code(random)), t)));
        ASSERT_TRUE(captionShowsTheLine()) << "after key " << i << ": " << caption();
        if (i % 500 == 0)
        {
            ASSERT_NO_THROW(console.runTypedLines());
            ASSERT_NO_THROW(Engine::root->renderOneFrame());
        }
    }
}

// A line far longer than the window runs whole, and a long typed line shows
// its end (what typing into it costs is measured in bench/).
TEST_F(ConsoleTest, LongLinesRunAndShow)
{
    Engine::scripts()->execute("long = '" + std::string(100000, 'x') + "'");
    enter("longLength = #long long = nil");
    typeLine("typed = '" + std::string(10000, 'y'));
    EXPECT_TRUE(captionShowsTheLine()) << caption();
    EXPECT_NO_THROW(Engine::root->renderOneFrame());
    enter("' typedLength = #typed typed = nil");

    lua_State* L = Engine::scripts()->state();
    lua_getglobal(L, "longLength");
    lua_getglobal(L, "typedLength");
    EXPECT_EQ(lua_tointeger(L, -2), 100000);
    EXPECT_EQ(lua_tointeger(L, -1), 10000);
    lua_pop(L, 2);
    Engine::scripts()->execute("longLength = nil typedLength = nil");
}

namespace
{
// Lines of one letter repeated: the font is monospaced, so every character,
// the cut mark's included, takes one cell.
class LongLine : public ConsoleTest
{
protected:
    void SetUp() override
    {
        ConsoleTest::SetUp();
        Engine::root->renderOneFrame(); // the caption is fitted to the window last drawn
    }
    void TearDown() override
    {
        resize(kWidth, kHeight);
        ConsoleTest::TearDown();
    }
    // As a window manager resizes it: the X server first, then the engine
    // hears of it.
    static void resize(unsigned width, unsigned height)
    {
        std::size_t handle = 0;
        Engine::window->getCustomAttribute("WINDOW", &handle);
        xevents::resize(handle, width, height);
        Engine::window->windowMovedOrResized();
        Engine::root->renderOneFrame(); // drawn at the new size
        Engine::root->renderOneFrame(); // and the caption refitted to it
    }
    // How many characters of the line the caption shows, and whether cut.
    std::pair<std::size_t, bool> shown() const
    {
        const std::string text = caption(), cut = std::string("Lua >") + DebugConsole::kCutMark;
        if (text.compare(0, cut.size(), cut) == 0)
            return {text.size() - cut.size(), true};
        return {text.size() - 5, false};
    }
    static constexpr unsigned kWidth = 320, kHeight = 240; // the test engine's window
};
} // namespace

// Typed one character at a time, a line is shown whole while it fits; one
// more character and the caption shows the prompt, the cut mark and the
// line's end, one character fewer than fitted, so the last character typed
// is always in view; Backspace brings back the whole line at the same length.
TEST_F(LongLine, ShowsItsEndBehindACutMarkOnceItNoLongerFits)
{
    std::size_t fits = 0;
    for (int i = 0; i < 200 && !shown().second; ++i)
    {
        fits = console.line().size();
        typeLine("w");
        ASSERT_TRUE(captionShowsTheLine()) << caption();
    }
    ASSERT_TRUE(shown().second) << "200 characters still fit in a " << kWidth << " pixel window";
    ASSERT_GT(fits, 5u);
    EXPECT_EQ(shown().first, fits - 1) << caption();
    typeLine("xyz");
    EXPECT_EQ(shown().first, fits - 1) << caption();
    EXPECT_EQ(caption().substr(caption().size() - 3), "xyz") << "the last characters typed";
    EXPECT_NO_THROW(Engine::root->renderOneFrame());

    for (int i = 0; i < 3; ++i)
        press(kBack);
    EXPECT_EQ(caption().substr(caption().size() - 3), "www") << "Backspace shows what was before";
    while (console.line().size() > fits)
        press(kBack);
    EXPECT_EQ(caption(), "Lua >" + console.line()) << "a line that fits again is shown whole";
}

// A control character takes the room of its mark, two cells: a line of
// them is cut where a line of as many cells would be, whole marks shown.
TEST_F(LongLine, MarksTakeTheirDrawnWidth)
{
    std::size_t cells = 0;
    for (int i = 0; i < 200 && !shown().second; ++i)
    {
        cells = console.line().size();
        typeLine("w");
    }
    ASSERT_TRUE(shown().second);
    while (!console.line().empty())
        press(kBack);

    std::string expected;
    for (int i = 0; i < 200; ++i)
        press({OIS::KC_C, 3});
    ASSERT_EQ(console.line(), std::string(200, '\x03'));
    ASSERT_TRUE(shown().second) << caption();
    for (std::size_t i = 0; i < (cells - 1) / 2; ++i)
        expected += "^C";
    EXPECT_EQ(caption(), std::string("Lua >") + DebugConsole::kCutMark + expected);
}

// A window made narrower shows less of the line's end, and wider more,
// with no key pressed.
TEST_F(LongLine, FollowsTheWindowsWidth)
{
    typeLine(std::string(200, 'q') + "end");
    const std::size_t before = shown().first;
    resize(kWidth / 2, kHeight);
    const std::size_t narrow = shown().first;
    EXPECT_LT(narrow, before) << caption();
    EXPECT_GT(narrow, 0u) << caption();
    EXPECT_EQ(caption().substr(caption().size() - 3), "end");
    resize(kWidth * 2, kHeight);
    EXPECT_GT(shown().first, before) << caption();
    EXPECT_EQ(caption().substr(caption().size() - 3), "end");
}

// A paste keeps its line breaks, drawn as ^J; Enter runs the whole text as
// one chunk (a comment ends at its line break, as in a file) and records
// one history entry.
TEST_F(ConsoleTest, PastedLinesShowAsMarksAndRunAsOneChunk)
{
    typeLine("n = 0 ");
    console.append("for i = 1, 3 do -- no end here\n  n = n + i\nend");
    const std::string shown = caption(); // its end, as the test window is narrow
    const std::string end = "^J  n = n + i^Jend";
    ASSERT_GE(shown.size(), end.size());
    EXPECT_EQ(shown.substr(shown.size() - end.size()), end) << shown;
    const std::size_t entries = console.history().size();
    press(kEnter);
    console.runTypedLines();
    EXPECT_EQ(console.history().size(), entries + 1);
    EXPECT_EQ(console.history()[entries], "n = 0 for i = 1, 3 do -- no end here\n  n = n + i\nend");
    lua_State* L = Engine::scripts()->state();
    lua_getglobal(L, "n");
    EXPECT_EQ(lua_tointeger(L, -1), 6);
    lua_pop(L, 1);
    enter("n = nil");
}
