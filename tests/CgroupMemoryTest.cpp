/*
 * Feeds cgroupMemoryLimit small made-up file trees and checks the memory limit it reads from them.
 * Each entry of kCases lists files by absolute path; FakeRoot writes them under a fresh temporary
 * folder, and the one test passes that folder's path where the real root would stand. The
 * machine's own /proc and /sys therefore play no part in the expected values. A folder lives for
 * one case only, so no file carries over to the next.
 */
#include "platform/CgroupMemory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include <stdlib.h>

namespace
{
namespace fs = std::filesystem;

// Widened before the shift so that multiples stay in 64 bits: 3 * kGiB is 3221225472, more than a
// 32-bit int holds.
constexpr std::uint64_t kGiB = std::uint64_t(1) << 30;
// 2^63 - 4096: a valid 64-bit number, unlike v2's word max, so parsing alone does not show that it
// means none.
const std::string kV1None = "9223372036854771712"; // what v1 writes for no limit

// In a mountinfo line the fourth field is the part of the hierarchy mounted, the fifth the mount
// point, and the type and options follow the lone dash. Both cgroup lines have the same type; only
// the last field tells memory from cpu.
const std::string kV1Mounts =
    "32 23 0:29 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "33 32 0:30 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
    "36 32 0:33 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n";
// The optional shared:4 shifts the fields after it, so the type can only be found by looking for
// the dash.
const std::string kV2Mounts =
    "25 1 0:22 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:4 - cgroup2 cgroup2 "
    "rw,nsdelegate,memory_recursiveprot\n";

struct Case
{
    const char* what;
    // A path left out does not exist: the v2 cases with kV2Mounts have no memory.max at the mount
    // point itself, so a missing file must not end the search.
    std::map<std::string, std::string> files; // path under the root, content
    std::optional<std::uint64_t> limit;
};

// A root folder that holds exactly the case's files.
class FakeRoot
{
public:
    explicit FakeRoot(const Case& c)
    {
        // mkdtemp overwrites the six X's in place, so the string must be writable and holds the
        // real folder name only after the call.
        std::string pattern = (fs::temp_directory_path() / "cgroup-fixture-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("no folder for the fixture");
        mRoot = pattern;
        for (const auto& [path, content] : c.files)
        {
            // The leading slash goes because appending an absolute path with / would discard
            // mRoot: "/proc/self/cgroup" becomes "proc/self/cgroup".
            const fs::path file = mRoot / path.substr(1);
            fs::create_directories(file.parent_path());
            // The temporary stream closes at the end of the statement, so the content is on disk
            // before the limit is read.
            std::ofstream(file) << content;
        }
    }
    ~FakeRoot() { fs::remove_all(mRoot); }
    // A copy would remove the same folder when destroyed, while the first object still needs it.
    FakeRoot(const FakeRoot&) = delete;
    FakeRoot& operator=(const FakeRoot&) = delete;
    std::string path() const { return mRoot.string(); }

private:
    fs::path mRoot;
};

// The smallest limit from the process's cgroup up to the mount point is expected: with 2147483648
// on /ci and none on /ci/job, 2 GiB. Where a mount shows only /docker/abc, that prefix is taken
// off first: /docker/abc/inner is read at /sys/fs/cgroup/inner, then at /sys/fs/cgroup, whose
// 4294967296 gives 4 GiB.
const Case kCases[] = {
    {"v1: the process's own cgroup's limit",
     {{"/proc/self/cgroup", "5:cpu:/\n4:memory:/ci/job\n0::/\n"},
      {"/proc/self/mountinfo", kV1Mounts},
      {"/sys/fs/cgroup/memory/memory.limit_in_bytes", kV1None},
      {"/sys/fs/cgroup/memory/ci/memory.limit_in_bytes", kV1None},
      {"/sys/fs/cgroup/memory/ci/job/memory.limit_in_bytes", "3221225472\n"}},
     3 * kGiB},
    {"v1: a parent's limit holds for its children",
     {{"/proc/self/cgroup", "4:memory:/ci/job\n"},
      {"/proc/self/mountinfo", kV1Mounts},
      {"/sys/fs/cgroup/memory/memory.limit_in_bytes", kV1None},
      {"/sys/fs/cgroup/memory/ci/memory.limit_in_bytes", "2147483648\n"},
      {"/sys/fs/cgroup/memory/ci/job/memory.limit_in_bytes", kV1None}},
     2 * kGiB},
    {"v1: no limit anywhere is none",
     {{"/proc/self/cgroup", "4:memory:/ci\n"},
      {"/proc/self/mountinfo", kV1Mounts},
      {"/sys/fs/cgroup/memory/memory.limit_in_bytes", kV1None},
      {"/sys/fs/cgroup/memory/ci/memory.limit_in_bytes", kV1None}},
     std::nullopt},
    {"v1: memory shares its hierarchy with another controller",
     {{"/proc/self/cgroup", "4:cpu,memory:/a\n"},
      {"/proc/self/mountinfo",
       "40 32 0:35 / /sys/fs/cgroup/cpu,memory rw - cgroup cgroup rw,cpu,memory\n"},
      {"/sys/fs/cgroup/cpu,memory/a/memory.limit_in_bytes", "1000000\n"}},
     1000000},
    {"v2: memory.max of the cgroup",
     {{"/proc/self/cgroup", "0::/user.slice/app.scope\n"},
      {"/proc/self/mountinfo", kV2Mounts},
      {"/sys/fs/cgroup/user.slice/memory.max", "max\n"},
      {"/sys/fs/cgroup/user.slice/app.scope/memory.max", "1073741824\n"}},
     kGiB},
    {"v2: a parent's memory.max holds too",
     {{"/proc/self/cgroup", "0::/user.slice/app.scope\n"},
      {"/proc/self/mountinfo", kV2Mounts},
      {"/sys/fs/cgroup/user.slice/memory.max", "536870912\n"},
      {"/sys/fs/cgroup/user.slice/app.scope/memory.max", "max\n"}},
     kGiB / 2},
    {"v2: max everywhere is none",
     {{"/proc/self/cgroup", "0::/a\n"},
      {"/proc/self/mountinfo", kV2Mounts},
      {"/sys/fs/cgroup/a/memory.max", "max\n"}},
     std::nullopt},
    {"a container's mount shows only its own part of the tree",
     {{"/proc/self/cgroup", "0::/docker/abc/inner\n"},
      {"/proc/self/mountinfo",
       "600 590 0:22 /docker/abc /sys/fs/cgroup ro,nosuid - cgroup2 cgroup2 rw\n"},
      {"/sys/fs/cgroup/memory.max", "4294967296\n"},
      {"/sys/fs/cgroup/inner/memory.max", "max\n"}},
     4 * kGiB},
    {"a cgroup outside what the mount shows has no limit to read",
     {{"/proc/self/cgroup", "0::/elsewhere\n"},
      {"/proc/self/mountinfo", "600 590 0:22 /docker/abc /sys/fs/cgroup ro - cgroup2 cgroup2 rw\n"},
      {"/sys/fs/cgroup/memory.max", "4294967296\n"}},
     std::nullopt},
    {"a mount point with a space, escaped as mountinfo writes it",
     {{"/proc/self/cgroup", "0::/a\n"},
      {"/proc/self/mountinfo", "25 1 0:22 / /my\\040cgroups rw - cgroup2 cgroup2 rw\n"},
      {"/my cgroups/a/memory.max", "12345678\n"}},
     12345678},
    {"without mountinfo, the usual mount points",
     {{"/proc/self/cgroup", "0::/a\n"}, {"/sys/fs/cgroup/a/memory.max", "87654321\n"}},
     87654321},
    {"hybrid: memory in v1, nothing but the tree in v2",
     {{"/proc/self/cgroup", "4:memory:/m\n0::/u\n"},
      {"/proc/self/mountinfo",
       kV1Mounts + "40 32 0:40 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n"},
      {"/sys/fs/cgroup/memory/m/memory.limit_in_bytes", "2147483648\n"}},
     2 * kGiB},
    {"no /proc/self/cgroup", {{"/sys/fs/cgroup/memory.max", "1024\n"}}, std::nullopt},
    {"text that is not a number is no limit",
     {{"/proc/self/cgroup", "0::/a\n"},
      {"/proc/self/mountinfo", kV2Mounts},
      {"/sys/fs/cgroup/a/memory.max", "-1\n"}},
     std::nullopt},
    {"a number too large for 64 bits is no limit",
     {{"/proc/self/cgroup", "0::/a\n"},
      {"/proc/self/mountinfo", kV2Mounts},
      {"/sys/fs/cgroup/a/memory.max", "99999999999999999999999\n"}},
     std::nullopt},
};

TEST(CgroupMemoryLimit, ReadsTheLimitThatHoldsForTheProcess)
{
    for (const Case& c : kCases)
    {
        // Names the case in a failure message, as all of them share one EXPECT_EQ.
        SCOPED_TRACE(c.what);
        const FakeRoot root(c);
        // An empty optional equals only another empty one, so a limit of 0 would not pass for
        // none. EXPECT rather than ASSERT lets the remaining cases run after a mismatch.
        EXPECT_EQ(cgroupMemoryLimit(root.path()), c.limit);
    }
}
} // namespace
