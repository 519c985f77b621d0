/*
 * Runs the program under valgrind and judges the log it leaves: no invalid or mismatched memory
 * use, and no definitely lost block that the project's own sources allocated. ourSourceFiles turns
 * the source folders into search strings, and ourDefiniteLeaks walks the log line by line with
 * them. One test gives that parser a small fixed log, the other the log of a real console session.
 * The real log is read only after the program has ended, because the leak records are written at
 * exit.
 */
#include "Harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>

// A real run under valgrind's memcheck: start, build and move objects from
// the console, quit with Escape. Slow (minutes), so it is its own test.
namespace
{
// The names of our own source files, as valgrind prints them in frames.
std::vector<std::string> ourSourceFiles()
{
    std::vector<std::string> files;
    for (const char* folder : {"app", "input", "scene", "console", "script", "platform"})
    {
        const auto dir = std::filesystem::path(VELLICOR_SOURCE_DIR) / folder;
        // Subfolders are not entered, and a missing folder throws. The parenthesis and colon make
        // a whole-name match: "(Console.cpp:" is not found in "(DebugConsole.cpp:42)".
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            files.push_back("(" + entry.path().filename().string() + ":");
    }
    return files;
}

// Matches anywhere in the line, file name included, so a function of ours with "malloc" in its
// name would be passed over too.
bool isAllocatorFrame(const std::string& line)
{
    for (const char* f : {"malloc", "calloc", "realloc", "operator new", "strdup"})
        if (line.find(f) != std::string::npos)
            return true;
    return false;
}
} // namespace

// valgrind's records of definitely lost blocks that our own code allocated:
// the first frame past the allocator is in one of our source files.
std::vector<std::string> ourDefiniteLeaks(const std::string& log,
                                          const std::vector<std::string>& ourFiles)
{
    std::vector<std::string> leaks;
    std::istringstream lines(log);
    std::string line, record;
    // inLeak: inside a definitely lost record. decided: its allocating frame has been seen, so the
    // frames below it no longer count.
    bool inLeak = false, decided = false;
    for (bool more = true; more;)
    {
        more = bool(std::getline(lines, line));
        const bool starts = line.find("are definitely lost in loss record") != std::string::npos;
        // A record ends at valgrind's bare "==1== " line, trailing space included, at the next
        // header or at the end of the log.
        if (!more || starts || std::regex_search(line, std::regex("^==\\d+== $")))
        {
            inLeak = starts;
            decided = false;
            record = line + "\n";
            continue;
        }
        // The innermost frame reads "at 0x" and is the allocator itself, so only the "by 0x"
        // callers are examined.
        if (!inLeak || decided || line.find(" by 0x") == std::string::npos)
            continue;
        if (isAllocatorFrame(line))
            continue; // operator new calling malloc, and the like
        // Set before the search, so an unknown or foreign frame settles the record as not ours,
        // even when our code called it.
        decided = true;
        for (const std::string& file : ourFiles)
            if (line.find(file) != std::string::npos)
            {
                leaks.push_back(record + line);
                break;
            }
    }
    return leaks;
}

TEST(MemcheckLog, CountsOnlyBlocksOurCodeAllocated)
{
    const std::string log =
        "==1== 16 bytes in 1 blocks are definitely lost in loss record 1 of 3\n"
        "==1==    at 0x1: operator new(unsigned long) (vg_replace_malloc.c:422)\n"
        "==1==    by 0x2: DebugConsole::DebugConsole() (DebugConsole.cpp:42)\n"
        "==1==    by 0x3: main (EntryPosix.cpp:6)\n"
        "==1== \n"
        "==1== 884 bytes in 1 blocks are definitely lost in loss record 2 of 3\n"
        "==1==    at 0x1: malloc (vg_replace_malloc.c:381)\n"
        "==1==    by 0x4: ???\n"
        "==1==    by 0x5: Vellicor::showConfiguration() (Vellicor.cpp:76)\n"
        "==1== \n"
        "==1== 8 bytes in 1 blocks are possibly lost in loss record 3 of 3\n"
        "==1==    at 0x1: malloc (vg_replace_malloc.c:381)\n"
        "==1==    by 0x6: ScriptManager::instance() (ScriptManager.cpp:60)\n";
    // Without these names the second record would be left out for the wrong reason, and the count
    // of 1 would prove little.
    const std::vector<std::string> ours = ourSourceFiles();
    for (const char* file : {"(DebugConsole.cpp:", "(Vellicor.cpp:", "(EntryPosix.cpp:"})
        EXPECT_NE(std::find(ours.begin(), ours.end(), file), ours.end()) << file << " is ours";
    const auto leaks = ourDefiniteLeaks(log, ours);
    ASSERT_EQ(leaks.size(), 1u);
    EXPECT_NE(leaks[0].find("DebugConsole.cpp:42"), std::string::npos);
}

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
    // The joined marker does not appear in the typed text, so finding it shows that the line ran.
    app.type("setPosition('a', 20, 0, 0) print('memcheck' .. '-done')");
    app.keys("Return");
    // waitExit serves as a half-second pause here, giving the slowed program about 300 s.
    for (int i = 0; i < 600 && app.stdoutText().find("memcheck-done") == std::string::npos; ++i)
        app.waitExit(Seconds(0.5));
    EXPECT_NE(app.stdoutText().find("memcheck-done"), std::string::npos) << "the lines never ran";
    // Valgrind passes on the program's own status, so memory errors show only in the log.
    EXPECT_EQ(app.holdEscapeUntilExit(Seconds(300)), 0);

    const std::string log = readFile(app.dir() + "/valgrind.txt");
    // The summary comes last; in a log cut short, the missing error texts below would prove
    // nothing.
    ASSERT_NE(log.find("ERROR SUMMARY"), std::string::npos) << "valgrind did not finish\n" << log;
    EXPECT_EQ(log.find("Invalid read"), std::string::npos) << log;
    EXPECT_EQ(log.find("Invalid write"), std::string::npos) << log;
    EXPECT_EQ(log.find("Invalid free"), std::string::npos) << log;
    EXPECT_EQ(log.find("Mismatched free"), std::string::npos) << log;
    const auto leaks = ourDefiniteLeaks(log, ourSourceFiles());
    EXPECT_TRUE(leaks.empty()) << leaks.size() << " leaks from our code, the first:\n"
                               << (leaks.empty() ? "" : leaks.front());
    shell("cp " + app.dir() + "/valgrind.txt " + SHOT_DIR + "/valgrind.txt");
}
