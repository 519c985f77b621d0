#include "CaseTable.h"
#include "Harness.h"

#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) clash with its names.
#include <X11/Xlib.h>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
const char* const kBoxFailed = "The error box could not be shown: ";

// A second private X server with only its built-in fonts, as on a machine
// without xfonts-base: the error box has no font to draw with.
class FontlessDisplay
{
public:
    FontlessDisplay()
    {
        for (int attempt = 0; attempt < 3 && mName.empty(); ++attempt)
            start();
    }
    ~FontlessDisplay() { stop(); }
    const std::string& name() const { return mName; }
    std::string log() const { return readFile(mLog); }

private:
    void start()
    {
        stop();
        int fds[2];
        if (pipe(fds) != 0)
            return;
        mPid = fork();
        if (mPid == 0)
        {
            close(fds[0]);
            const int log = open(mLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(log, 2);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-fp", "built-ins", "-noreset",
                   "-nolisten", "tcp", "-screen", "0", "640x480x24", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char number[16] = {};
        const ssize_t got = read(fds[0], number, sizeof number - 1); // "N\n" once it listens
        close(fds[0]);
        if (got <= 0)
            return;
        // Ready once a client gets in; only then is the name handed out.
        const std::string name = ":" + std::to_string(std::atoi(number));
        for (int i = 0; i < 50 && mName.empty(); ++i)
        {
            if (Display* d = XOpenDisplay(name.c_str()))
            {
                XCloseDisplay(d);
                mName = name;
            }
            else
                usleep(100000);
        }
    }
    void stop()
    {
        if (mPid > 0)
        {
            kill(mPid, SIGTERM);
            waitpid(mPid, nullptr, 0);
        }
        mPid = -1;
    }

    pid_t mPid = -1;
    std::string mName;
    std::string mLog = "fontless-xvfb.log"; // in the test's working folder
};

} // namespace

TEST(Startup, AcceptOpensBlackWindowTitledOgreRenderWindow)
{
    Program app;
    app.start();
    const unsigned long window = app.acceptAndWaitForScene();
    ASSERT_NE(window, 0u) << "no window titled \"OGRE Render Window\"\n" << app.stderrText();
    const Shot shot = app.waitForShot(window, allBlack);
    EXPECT_EQ(shot.width, 800);
    EXPECT_EQ(shot.height, 600);
    EXPECT_TRUE(allBlack(shot)) << shot.countNonBlack() << " pixels are not black";
    shot.savePng(std::string(SHOT_DIR) + "/empty-scene.png");
    EXPECT_EQ(app.holdEscapeUntilExit(), 0);
}

TEST(Startup, CancelEndsQuietlyWithoutRenderWindow)
{
    Program app;
    app.start();
    app.cancel();
    EXPECT_EQ(app.waitExit(), 0);
    EXPECT_EQ(app.stderrText().find(kErrorCaption), std::string::npos) << app.stderrText();
    const std::string log = readFile(app.dir() + "/Ogre.log");
    EXPECT_NE(log.find("OGRE Initialising"), std::string::npos) << "the engine never started";
    EXPECT_EQ(log.find("_createRenderWindow"), std::string::npos) << "a render window was made";
}

TEST(Startup, WithoutDisplayReportsOnStandardError)
{
    Program app;
    app.start(false);
    EXPECT_EQ(app.waitExit(), 0);
    const std::string err = app.stderrText();
    const auto caption = err.find(kErrorCaption);
    ASSERT_NE(caption, std::string::npos) << err;
    const auto message = err.find("X display", caption + 1);
    EXPECT_NE(message, std::string::npos) << "the engine's message should follow the caption\n"
                                          << err;
    EXPECT_NE(err.find(std::string(kBoxFailed) + "no X display", message), std::string::npos)
        << "the last line should say why there is no box\n"
        << err;
}

// A box that cannot be drawn does not block and is not silent: after the
// message comes one line saying so, with the cause, and the program ends
// normally.
TEST(Startup, ErrorBoxWithoutFontsSaysWhyOnStandardError)
{
    FontlessDisplay fontless;
    ASSERT_FALSE(fontless.name().empty()) << "the second Xvfb did not start\n" << fontless.log();
    Program app([](const std::string& dir) { shell("rm " + dir + "/resources_d.cfg"); });
    app.start(true, "env DISPLAY=" + fontless.name());
    EXPECT_EQ(app.waitExit(), 0);
    const std::string err = app.stderrText();
    const auto message = err.find("resources_d.cfg is missing");
    ASSERT_NE(message, std::string::npos) << err;
    const auto line = err.find(kBoxFailed, message);
    ASSERT_NE(line, std::string::npos) << err;
    EXPECT_NE(err.find("has no core fonts", line), std::string::npos) << err;
    EXPECT_EQ(err.find('\n', line), err.size() - 1) << "one line, the last\n" << err;
}

struct EndCase
{
    const char* name;
    bool consoleOpen; // with a line being typed
    bool byEscape;    // else by the window manager's close request
};

class Shutdown : public CaseTable<::testing::Test, EndCase>
{
};

// Holding Escape, console open or not, and closing the window all leave
// the render loop: the engine shuts down and the status is 0.
TEST_P(Shutdown, EndsTheLoopAndTheEngineWithStatusZero)
{
    Program app;
    app.start();
    const unsigned long window = app.acceptAndWaitForScene();
    ASSERT_NE(window, 0u) << app.stderrText();
    if (GetParam().consoleOpen)
    {
        ASSERT_TRUE(app.openConsole(window)) << "the console did not open";
        app.type("x = 1");
    }
    int status = -1;
    if (GetParam().byEscape)
    {
        status = app.holdEscapeUntilExit();
    }
    else
    {
        app.requestClose(window);
        status = app.waitExit();
    }
    EXPECT_EQ(status, 0);
    EXPECT_NE(readFile(app.dir() + "/Ogre.log").find("OGRE Shutdown"), std::string::npos)
        << "the engine was not shut down";
}

INSTANTIATE_TEST_SUITE_P(Ends, Shutdown,
                         ::testing::Values(EndCase{"escape", false, true},
                                           EndCase{"escape_with_console_open", true, true},
                                           EndCase{"close_request", false, false},
                                           EndCase{"close_request_with_console_open", true, false}),
                         caseName);
