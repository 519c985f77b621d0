#include "app/FailureReport.h"
#include "CaseTable.h"
#include "app/EngineFailure.h"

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

class Failures : public CaseTable<::testing::Test, FailureCase>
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
    caseName);

// An engine exception whose code is still loaded is shown in full and the
// caller carries on. One thrown from a plugin the engine has since unloaded
// (its file name no longer lies in any loaded module) is shown from its own
// copies of the text, and the caller must end the process in its handler.
namespace
{
struct EngineFailureCase
{
    const char* name;
    bool codeLoaded;
    const char* shown; // the whole text shown
    AfterFailure after;
};

void PrintTo(const EngineFailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class EngineFailures : public CaseTable<::testing::Test, EngineFailureCase>
{
};
} // namespace

TEST_P(EngineFailures, ShowTheTextAndSayWhetherToExitInTheHandler)
{
    const char* const file = "GLXWindow.cpp";
    const std::string gone(file); // a copy on the heap: in no loaded module
    const Ogre::Exception e(Ogre::Exception::ERR_RENDERINGAPI_ERROR, "Couldn't open X display",
                            "GLXGLSupport", "RenderingAPIException",
                            GetParam().codeLoaded ? file : gone.c_str(), 42);
    sShown.clear();
    EXPECT_EQ(reportEngineFailure(e, record), GetParam().after);
    ASSERT_EQ(sShown.size(), 1u);
    EXPECT_EQ(sShown[0], GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, EngineFailures,
    ::testing::Values(EngineFailureCase{"code_loaded", true,
                                        "RenderingAPIException: Couldn't open X display in "
                                        "GLXGLSupport at GLXWindow.cpp (line 42)",
                                        AfterFailure::LeaveHandler},
                      EngineFailureCase{"code_unloaded", false,
                                        "Couldn't open X display in GLXGLSupport",
                                        AfterFailure::ExitInHandler}),
    caseName);
