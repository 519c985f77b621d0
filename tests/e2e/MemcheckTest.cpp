#include "Harness.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

// A real run under valgrind's memcheck: start, build and move objects from
// the console, quit with Escape. Slow (minutes), so it is its own test.
namespace
{
const char* const kOurFolders[] = {"/app/",     "/input/",  "/scene/",
                                   "/console/", "/script/", "/platform/"};

// valgrind's records of definitely lost blocks whose allocation stack passes
// through our own sources.
std::vector<std::string> ourDefiniteLeaks(const std::string& log)
{
    std::vector<std::string> leaks;
    std::istringstream lines(log);
    std::string line, record;
    bool inLeak = false;
    auto finish = [&]
    {
        if (inLeak)
            for (const char* folder : kOurFolders)
                if (record.find(std::string(VELLICOR_SOURCE_DIR) + folder) != std::string::npos)
                {
                    leaks.push_back(record);
                    break;
                }
        record.clear();
        inLeak = false;
    };
    while (std::getline(lines, line))
    {
        if (line.find("definitely lost in loss record") != std::string::npos)
        {
            finish();
            inLeak = true;
        }
        else if (std::regex_search(line, std::regex("^==\\d+== $")))
        {
            finish();
        }
        if (inLeak)
            record += line + "\n";
    }
    finish();
    return leaks;
}
} // namespace

TEST(Memcheck, ConsoleSessionHasNoInvalidAccessAndLeaksNothingOfOurs)
{
    Program app;
    app.start(true, "valgrind --leak-check=full --show-leak-kinds=definite --num-callers=40 "
                    "--suppressions=" VELLICOR_SOURCE_DIR "/tests/valgrind.supp "
                    "--log-file=valgrind.txt");
    const unsigned long window = app.acceptAndWaitForScene(Seconds(240));
    ASSERT_NE(window, 0u) << readFile(app.dir() + "/valgrind.txt");
    ASSERT_TRUE(app.openConsole(window)) << "the console never opened";
    app.type("createObject('cube.mesh', 'a') createObject('torus.mesh', 'b')");
    app.keys("Return");
    app.type("setPosition('a', 20, 0, 0) print('memcheck' .. '-done')");
    app.keys("Return");
    for (int i = 0; i < 600 && app.stdoutText().find("memcheck-done") == std::string::npos; ++i)
        app.waitExit(Seconds(0.5));
    EXPECT_NE(app.stdoutText().find("memcheck-done"), std::string::npos) << "the lines never ran";
    app.keyDown("Escape");
    EXPECT_EQ(app.waitExit(Seconds(300)), 0);
    app.keyUp("Escape");

    const std::string log = readFile(app.dir() + "/valgrind.txt");
    ASSERT_NE(log.find("ERROR SUMMARY"), std::string::npos) << "valgrind did not finish\n" << log;
    EXPECT_EQ(log.find("Invalid read"), std::string::npos) << log;
    EXPECT_EQ(log.find("Invalid write"), std::string::npos) << log;
    EXPECT_EQ(log.find("Invalid free"), std::string::npos) << log;
    EXPECT_EQ(log.find("Mismatched free"), std::string::npos) << log;
    const auto leaks = ourDefiniteLeaks(log);
    EXPECT_TRUE(leaks.empty()) << leaks.size() << " leaks from our code, the first:\n"
                               << (leaks.empty() ? "" : leaks.front());
    shell("cp " + app.dir() + "/valgrind.txt " + SHOT_DIR + "/valgrind.txt");
}
