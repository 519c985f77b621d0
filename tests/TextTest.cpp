/*
 * Checks the UTF-8 helpers that edit a string in place, and the line history, against fixed
 * expectations. Parameterised tables pair a code with the bytes it should add, or a byte string
 * with where its last character starts. The remaining tests chain calls on one string or history,
 * so an error in one step shows in the steps after it. No state passes from one test to another.
 */
#include "CaseTable.h"
#include "console/LineHistory.h"
#include "console/Utf8.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <vector>

namespace
{
struct AppendCase
{
    unsigned code;
    const char* bytes; // what the line gains; empty when the key adds nothing
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// AppendCase. Four digits is a minimum width: 'x' prints as U+0078, 0x1F600 as U+1F600.
void PrintTo(const AppendCase& c, std::ostream* os)
{
    *os << "U+" << std::hex << std::uppercase << std::setw(4) << std::setfill('0') << c.code;
}

using Utf8Append = CaseTable<::testing::Test, AppendCase>;
} // namespace

TEST_P(Utf8Append, EncodesOneCharacter)
{
    // The leading "a" shows that append keeps what is already there, and that a refused code
    // leaves the text unchanged.
    std::string text = "a";
    const bool added = utf8::append(text, GetParam().code);
    EXPECT_EQ(text, std::string("a") + GetParam().bytes);
    EXPECT_EQ(added, *GetParam().bytes != '\0');
}

// The codes sit at the edges of the encoded lengths: 127 and 128, 0x7FF and 0x800, 0xFFFF and
// beyond. For example 233 is binary 11 101001, which gives c3 a9. Zero, the surrogates' two ends
// and values above 0x10FFFF must add nothing.
INSTANTIATE_TEST_SUITE_P(
    Codes, Utf8Append,
    ::testing::Values(AppendCase{'x', "x"}, AppendCase{9, "\t"}, AppendCase{127, "\x7f"},
                      AppendCase{128, "\xc2\x80"}, AppendCase{233, "\xc3\xa9"},
                      AppendCase{0x7FF, "\xdf\xbf"}, AppendCase{0x800, "\xe0\xa0\x80"},
                      AppendCase{8364, "\xe2\x82\xac"}, AppendCase{0xFFFF, "\xef\xbf\xbf"},
                      AppendCase{0x1F600, "\xf0\x9f\x98\x80"},
                      AppendCase{0x10FFFF, "\xf4\x8f\xbf\xbf"}, AppendCase{0, ""},
                      AppendCase{0xD800, ""}, AppendCase{0xDFFF, ""}, AppendCase{0x110000, ""},
                      AppendCase{0xFFFFFFFF, ""}),
    caseName);

TEST(Utf8, RemoveLastTakesOneWholeCharacter)
{
    std::string text = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"; // a é € 😀
    // The ten bytes shrink to 6, 3, 1 and 0 as characters of four, three, two and one bytes go.
    const char* const expected[] = {"a\xc3\xa9\xe2\x82\xac", "a\xc3\xa9", "a", ""};
    for (const char* after : expected)
    {
        EXPECT_TRUE(utf8::removeLast(text));
        EXPECT_EQ(text, after);
    }
    EXPECT_FALSE(utf8::removeLast(text)) << "nothing left to remove";
    EXPECT_EQ(text, "");
}

// Walking back from the end, character by character, finds each code again.
TEST(Utf8, StepsBackOverWholeCharactersAndReadsTheirCodes)
{
    const unsigned codes[] = {'a', 233, 0x7FF, 0x800, 8230, 0xFFFF, 0x1F600, 0x10FFFF, '!'};
    std::string text;
    for (unsigned code : codes)
        ASSERT_TRUE(utf8::append(text, code));
    std::size_t end = text.size();
    // The index is tested before it is decremented, so the body sees 8 down to 0 although the type
    // is unsigned.
    for (std::size_t i = std::size(codes); i-- > 0;)
    {
        ASSERT_GT(end, 0u);
        end = utf8::previousStart(text, end);
        EXPECT_EQ(utf8::codeAt(text, end), codes[i]) << "character " << i;
    }
    // Ending at 0 proves the steps covered the text exactly, with no byte left over.
    EXPECT_EQ(end, 0u);
}

namespace
{
struct StepBackCase
{
    const char* name;
    std::string text;
    std::size_t start; // of the last character, or of the last byte when it is none
    unsigned int code; // the last character's, U+FFFD for a byte that is none
};

using Utf8StepBack = CaseTable<::testing::Test, StepBackCase>;
} // namespace

// Text from elsewhere may hold bytes that are no character: each is one on
// its own, so a step back never takes the character before it too.
TEST_P(Utf8StepBack, TakesTheLastCharacterOrTheLastByteThatIsNone)
{
    const StepBackCase& c = GetParam();
    EXPECT_EQ(utf8::previousStart(c.text, c.text.size()), c.start);
    EXPECT_EQ(utf8::codeAt(c.text, c.start), c.code);
    std::string removed = c.text;
    EXPECT_TRUE(utf8::removeLast(removed));
    EXPECT_EQ(removed, c.text.substr(0, c.start));
}

// Malformed sequences lose only their final byte. "overlong" would decode to 0x7FF, which has the
// shorter form df bf, and "surrogate_half" to 0xD800; neither counts as a character, so the start
// is 2, the third byte.
INSTANTIATE_TEST_SUITE_P(
    Bytes, Utf8StepBack,
    ::testing::Values(StepBackCase{"four_bytes", "a\xf0\x9f\x98\x80", 1, 0x1F600},
                      StepBackCase{"stray_continuation", "a\x80\x80", 2, 0xFFFD},
                      StepBackCase{"continuation_after_a_character", "\xc3\xa9\x80", 2, 0xFFFD},
                      StepBackCase{"five_continuations", "\x80\x80\x80\x80\x80", 4, 0xFFFD},
                      StepBackCase{"cut_short", "a\xe2\x82", 2, 0xFFFD},
                      StepBackCase{"overlong", "\xe0\x9f\xbf", 2, 0xFFFD},
                      StepBackCase{"surrogate_half", "\xed\xa0\x80", 2, 0xFFFD},
                      StepBackCase{"lead_of_nothing", "a\xff", 1, 0xFFFD}),
    caseName);

TEST(LineHistory, KeepsEveryLineInOrderEmptyOnesIncluded)
{
    LineHistory history;
    EXPECT_TRUE(history.empty());
    const std::vector<std::string> lines = {"a", "",        "print('x')", std::string(5000, 'y'),
                                            "",  "\xc3\xa9"};
    for (const auto& line : lines)
        history.append(line);
    ASSERT_EQ(history.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(history[i], lines[i]) << "entry " << i;
    EXPECT_EQ(history.back(), "\xc3\xa9");
}

TEST(LineHistory, FindsLinesAcrossItsOffsetBlocks)
{
    LineHistory history;
    // The 0 to 6 trailing dots vary the lengths, so a wrong offset yields a different string:
    // entry 1024 is "1024..".
    for (int i = 0; i < 3000; ++i)
        history.append(std::to_string(i) + std::string(i % 7, '.'));
    // The indices straddle 1024 and 2048 and include both ends.
    for (int i : {0, 1, 1023, 1024, 1025, 2047, 2048, 2999})
        EXPECT_EQ(history[std::size_t(i)], std::to_string(i) + std::string(i % 7, '.')) << i;
}
