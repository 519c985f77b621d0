#include "app/FailureReport.h"

#include <OgreException.h>
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <vector>

// Whatever ends the program's life reaches the one box, as text.
namespace
{
std::vector<std::string> sShown;

void record(const std::string& text)
{
    sShown.push_back(text);
}

struct FailureCase
{
    const char* name;
    std::function<void()> life;
    const char* shown; // text the box must contain; null for no box
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class Failures : public ::testing::TestWithParam<FailureCase>
{
};
} // namespace

TEST_P(Failures, ReachTheBoxAndEndWithStatusZero)
{
    sShown.clear();
    EXPECT_EQ(runReportingFailures(GetParam().life, record), 0);
    if (!GetParam().shown)
    {
        EXPECT_TRUE(sShown.empty());
        return;
    }
    ASSERT_EQ(sShown.size(), 1u);
    EXPECT_NE(sShown[0].find(GetParam().shown), std::string::npos) << sShown[0];
}

INSTANTIATE_TEST_SUITE_P(
    Thrown, Failures,
    ::testing::Values(
        FailureCase{"nothing", [] {}, nullptr},
        FailureCase{"engine",
                    [] {
                        OGRE_EXCEPT(Ogre::Exception::ERR_FILE_NOT_FOUND, "Cannot open file: x.cfg",
                                    "test");
                    },
                    "Cannot open file: x.cfg"},
        FailureCase{"standard", [] { throw std::runtime_error("disk on fire"); }, "disk on fire"},
        FailureCase{"out_of_memory", [] { throw std::bad_alloc(); }, "std::bad_alloc"},
        FailureCase{"integer", [] { throw 42; }, "unknown exception"},
        FailureCase{"text", [] { throw "a bare string"; }, "unknown exception"}),
    [](const auto& info) { return std::string(info.param.name); });
