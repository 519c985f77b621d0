#include "Harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// vellicor --no-dialog: the settings the dialog saved, and the dialog only
// when there are none that work.

namespace
{
// Started with the flag, the window opens and shows frames; the dialog never.
void expectStartWithoutDialog(Program& app)
{
    const unsigned long window = app.waitForWindow("OGRE Render Window");
    ASSERT_NE(window, 0u) << "no render window: " << app.stderrText();
    EXPECT_FALSE(app.dialogShown());
    app.pointAt(window);
    EXPECT_TRUE(app.openConsole(window)) << "the window shows no frames";
    EXPECT_EQ(app.holdEscapeUntilExit(), 0);
}
} // namespace

TEST(NoDialog, StartsWithTheSavedSettings)
{
    Program app;
    app.start(true, "", "--no-dialog");
    expectStartWithoutDialog(app);
}

// Without saved settings, or with settings that name no render system,
// the dialog asks (and, with nothing chosen in it, Cancel ends the program).
TEST(NoDialog, ShowsTheDialogWhenNoSavedSettingsWork)
{
    for (const char* settings : {"", "Render System=No Such Renderer\n"})
    {
        SCOPED_TRACE(std::string("ogre_d.cfg: \"") + settings + "\"");
        Program app(
            [&](const std::string& dir)
            {
                if (*settings)
                    writeFile(dir + "/ogre_d.cfg", settings);
                else
                    std::remove((dir + "/ogre_d.cfg").c_str());
            });
        app.start(true, "", "--no-dialog");
        EXPECT_NE(app.waitForWindow(platform().dialogTitle()), 0u) << "the dialog did not ask";
        EXPECT_FALSE(app.windowExists("OGRE Render Window"));
        app.cancel();
        EXPECT_EQ(app.waitExit(), 0);
    }
}

// Without the flag the dialog comes as ever, and an argument the program
// does not know is named on standard error rather than passed over.
TEST(NoDialog, WithoutTheFlagTheDialogAsksAndUnknownArgumentsAreNamed)
{
    Program app;
    app.start(true, "", "--no-dailog");
    const unsigned long window = app.acceptAndWaitForScene();
    ASSERT_NE(window, 0u) << "the dialog did not ask";
    EXPECT_NE(app.stderrText().find("unknown argument \"--no-dailog\""), std::string::npos)
        << app.stderrText();
    EXPECT_EQ(app.holdEscapeUntilExit(), 0);
}
