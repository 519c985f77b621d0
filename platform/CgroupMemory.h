#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Inside the platform layer only (Linux). The memory limit of the cgroup
// the process runs in: cgroup v2's memory.max or v1's memory.limit_in_bytes,
// the smallest of the process's own cgroup and every cgroup above it (a
// parent's limit holds for its children too). The cgroup is named by
// /proc/self/cgroup and found under its hierarchy's mount, which
// /proc/self/mountinfo tells (/sys/fs/cgroup when it does not).
//
// `root` is prefixed to every path read ("" for the real system), so that
// a folder can stand in for the whole tree. Nothing when no limit is set
// or none can be read.
std::optional<std::uint64_t> cgroupMemoryLimit(const std::string& root);
