/*
 * Runs a program as a child process, collects what it reports through a pipe and turns a timeout
 * or a bad exit into an exception. runChild makes the pipe, spawns the child with the writing
 * end's number as last argument, closes its own copy of that end and reads until end of file or
 * the deadline. It then reaps the child before judging the outcome, quoting the end of the output
 * file on failure.
 */
#include "ChildProcess.h"

#include "startup/Monotonic.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace fs = std::filesystem;

namespace
{
// Owns the pipe the child reports through; only the writing end is
// inherited.
class ReportPipe
{
public:
    ReportPipe()
    {
        // Both ends start as close-on-exec; clearing the flag on the writing end alone lets its
        // number stay valid in the child.
        if (pipe2(mFds, O_CLOEXEC) != 0 || fcntl(mFds[1], F_SETFD, 0) != 0)
            throw std::runtime_error("cannot make a pipe for the child's report");
    }
    ~ReportPipe()
    {
        for (int fd : mFds)
            if (fd >= 0)
                close(fd);
    }
    ReportPipe(const ReportPipe&) = delete;
    ReportPipe& operator=(const ReportPipe&) = delete;

    int writeEnd() const { return mFds[1]; }
    void closeWriteEnd()
    {
        close(mFds[1]);
        // The -1 keeps the destructor from closing a number that may since belong to another file.
        mFds[1] = -1;
    }

    // Everything written until the child closes its end; false on timeout.
    bool readAll(std::string& text, int timeoutSeconds)
    {
        // One deadline covers the whole report, so a child that keeps writing small pieces cannot
        // extend it.
        const long long deadline = monotonicNanoseconds() + timeoutSeconds * 1000000000LL;
        char buffer[512];
        for (;;)
        {
            const long long leftMs = (deadline - monotonicNanoseconds()) / 1000000;
            pollfd p{mFds[0], POLLIN, 0};
            // Less than a millisecond left rounds down to 0 and counts as a timeout.
            if (leftMs <= 0 || poll(&p, 1, int(leftMs)) <= 0)
                return false;
            const ssize_t n = read(mFds[0], buffer, sizeof buffer);
            if (n <= 0)
                return true;
            text.append(buffer, std::size_t(n));
        }
    }

private:
    int mFds[2] = {-1, -1};
};

std::string tail(const fs::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    // Keeps the last 2000 bytes: a file of 5000 is cut from byte 3000 on.
    return all.size() > 2000 ? all.substr(all.size() - 2000) : all;
}

pid_t spawn(const std::string& program, const std::vector<std::string>& args,
            const fs::path& output)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Made absolute because the child changes folder; a relative program path would likewise be
    // resolved from the new folder, and PATH is not searched.
    const std::string outputPath = fs::absolute(output).string();
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // Sharing one open file, and so one offset, keeps stdout and stderr from overwriting each
    // other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const std::string folder = fs::absolute(output).parent_path().string();
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // The error comes back as the return value, not through errno.
    const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        throw std::runtime_error("cannot start " + program);
    return pid;
}
} // namespace

ChildResult runChild(const std::string& program, std::vector<std::string> args,
                     const fs::path& output, int timeoutSeconds)
{
    ReportPipe pipe;
    args.push_back(std::to_string(pipe.writeEnd()));
    ChildResult result;
    result.started = monotonicNanoseconds();
    const pid_t pid = spawn(program, args, output);
    // While the parent holds a writing end, the read never reaches end of file, even after the
    // child exits.
    pipe.closeWriteEnd();
    const bool finished = pipe.readAll(result.report, timeoutSeconds);
    // Killing comes before waitpid, which would otherwise block on a child that hangs.
    if (!finished)
        kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // Tested before the status, since a child killed here would also fail the exit check and be
    // reported as a plain failure.
    if (!finished)
        throw std::runtime_error(program + " took too long:\n" + tail(output));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(program + " failed:\n" + tail(output));
    return result;
}

std::string thisExecutable()
{
    return fs::read_symlink("/proc/self/exe").string();
}
