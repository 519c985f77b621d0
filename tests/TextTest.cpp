/*
 * Checks the UTF-8 helpers and the line history. Encoding is compared with a table of expected
 * bytes, while removal and stepping back run over text that mixes characters of one to four bytes.
 * The history tests append lines, then read them back by index.
 */
#include "console/LineHistory.h"
#include "console/Utf8.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct AppendCase
{
    unsigned code;
    const char* bytes; // what the line gains; empty when the key adds nothing
};

class Utf8Append : public ::testing::TestWithParam<AppendCase>
{
};
} // namespace

TEST_P(Utf8Append, EncodesOneCharacter)
{
    // The leading "a" shows that append keeps what is already there, and that a refused code
    // leaves the text untouched.
    std::string text = "a";
    const bool added = utf8::append(text, GetParam().code);
    EXPECT_EQ(text, std::string("a") + GetParam().bytes);
    // The first byte is the terminator just when the case expects no bytes, so append must return
    // false for those codes.
    EXPECT_EQ(added, *GetParam().bytes != '\0');
}

// The codes sit where the encoded length changes: 127 takes one byte and 128 two, 0x7FF two and
// 0x800 three, 0xFFFF three. Zero, the surrogates and codes above 0x10FFFF add nothing.
INSTANTIATE_TEST_SUITE_P(
    Codes, Utf8Append,
    ::testing::Values(AppendCase{'x', "x"}, AppendCase{9, "\t"}, AppendCase{127, "\x7f"},
                      AppendCase{128, "\xc2\x80"}, AppendCase{233, "\xc3\xa9"},
                      AppendCase{0x7FF, "\xdf\xbf"}, AppendCase{0x800, "\xe0\xa0\x80"},
                      AppendCase{8364, "\xe2\x82\xac"}, AppendCase{0xFFFF, "\xef\xbf\xbf"},
                      AppendCase{0x1F600, "\xf0\x9f\x98\x80"},
                      AppendCase{0x10FFFF, "\xf4\x8f\xbf\xbf"}, AppendCase{0, ""},
                      AppendCase{0xD800, ""}, AppendCase{0xDFFF, ""}, AppendCase{0x110000, ""},
                      AppendCase{0xFFFFFFFF, ""}));

TEST(Utf8, RemoveLastTakesOneWholeCharacter)
{
    std::string text = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"; // a é € 😀
    const char* const expected[] = {"a\xc3\xa9\xe2\x82\xac", "a\xc3\xa9", "a", ""};
    for (const char* after : expected)
    {
        // The passes drop four, three, two and one bytes, so the length goes 10, 6, 3, 1, 0.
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
    // Testing i before decreasing it lets the unsigned index reach 0 without wrapping inside the
    // body.
    for (std::size_t i = std::size(codes); i-- > 0;)
    {
        ASSERT_GT(end, 0u);
        end = utf8::previousStart(text, end);
        EXPECT_EQ(utf8::codeAt(text, end), codes[i]) << "character " << i;
    }
    EXPECT_EQ(end, 0u);
}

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
    // Zero to six dots make the lengths uneven, so a wrong offset shows as wrong text: entry 1024
    // is "1024..".
    for (int i = 0; i < 3000; ++i)
        history.append(std::to_string(i) + std::string(i % 7, '.'));
    for (int i : {0, 1, 1023, 1024, 1025, 2047, 2048, 2999})
        EXPECT_EQ(history[std::size_t(i)], std::to_string(i) + std::string(i % 7, '.')) << i;
}
