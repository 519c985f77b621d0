#!/usr/bin/env bash
# Runs a test binary inside a memory cgroup of LIMIT bytes, so that a test
# that lets the process grow without end is ended by the kernel instead of
# taking the machine; fails when the binary ran no test. Making the cgroup
# needs root and a memory controller (cgroup v1 or v2): without, it says
# so and runs the binary as it is.
#   in-memory-cgroup.sh LIMIT BINARY ARGS...
set -uo pipefail
limit=$1
shift

group=""
if [ "$(id -u)" = 0 ]; then
    if [ -f /sys/fs/cgroup/cgroup.controllers ]; then # v2
        parent=/sys/fs/cgroup$(awk -F: '$1 == "0" { print $3 }' /proc/self/cgroup)
        max=memory.max
    else # v1
        parent=/sys/fs/cgroup/memory$(awk -F: '$2 == "memory" { print $3 }' /proc/self/cgroup)
        max=memory.limit_in_bytes
    fi
    candidate=$parent/vellicor-test-$$
    if mkdir "$candidate" 2>/dev/null; then
        if echo "$limit" >"$candidate/$max" && echo $$ >"$candidate/cgroup.procs"; then
            group=$candidate
            # With swap, the kernel would swap rather than end the process.
            [ -f "$group/memory.memsw.limit_in_bytes" ] &&
                echo "$limit" >"$group/memory.memsw.limit_in_bytes" 2>/dev/null
            [ -f "$group/memory.swap.max" ] && echo 0 >"$group/memory.swap.max" 2>/dev/null
            echo "in a memory cgroup of $limit bytes: $group"
        else
            rmdir "$candidate"
        fi
    fi
fi
[ -n "$group" ] || echo "no memory cgroup could be made here (needs root and a memory" \
    "controller): running without one"

output=$(mktemp)
"$@" 2>&1 | tee "$output"
status=${PIPESTATUS[0]}

if [ -n "$group" ]; then
    echo $$ >"$parent/cgroup.procs"
    rmdir "$group" 2>/dev/null || true
fi
if grep -q '^\[==========\] 0 tests from' "$output"; then
    echo "no test was selected" >&2
    status=1
fi
rm -f "$output"
exit "$status"
