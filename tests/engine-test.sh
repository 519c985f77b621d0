#!/usr/bin/env bash
# Runs the engine test binary as CTest runs each of its tests: one process a
# test, with a temporary folder of its own for the files the tests write
# (gtest's TempDir()), on an X server that no other test uses while it runs
# (a test's keys and close requests must reach only its own window, and
# Ctrl+C is read from every key press the server sees).
#
# With XVFB_POOL set (CTest sets it), the server is one of a pool of private
# Xvfb servers kept in that folder between tests, one for each test running
# at once: starting a server is most of what a short test costs. A test
# takes a free one and holds it alone; a test that fails takes its server
# with it, so that nothing it left behind (a key still down) reaches the
# next test. Without XVFB_POOL, a private Xvfb for this run (with-xvfb.sh).
#   engine-test.sh [WRAPPER ARGS...] BINARY ARGS...
#   engine-test.sh --stop-pool      ends the pool's servers
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
pool=${XVFB_POOL:-}

# serving SLOT: the pool's server of that slot still runs (the process may
# be gone, a zombie, or its number reused by another).
serving() {
    local pid comm stat
    [ -f "$pool/$1.pid" ] && [ -f "$pool/$1.display" ] || return 1
    read -r pid <"$pool/$1.pid"
    read -r comm 2>/dev/null <"/proc/$pid/comm" && [ "$comm" = Xvfb ] || return 1
    read -r stat 2>/dev/null <"/proc/$pid/stat" && stat=${stat##*) } && [ "${stat%% *}" != Z ]
}
end_server() {
    if serving "$1"; then kill "$(cat "$pool/$1.pid")" 2>/dev/null || true; fi
    rm -f "$pool/$1.pid" "$pool/$1.display"
}
stop_pool() {
    for file in "$pool"/*.pid; do
        [ -f "$file" ] || continue
        slot=${file##*/}
        end_server "${slot%.pid}"
    done
}
if [ "${1:-}" = --stop-pool ]; then
    [ -n "$pool" ] || { echo "engine-test.sh --stop-pool: XVFB_POOL is not set" >&2; exit 2; }
    stop_pool
    exit 0
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export TEST_TMPDIR=$tmp/

if [ -z "$pool" ]; then
    "$here/with-xvfb.sh" "$@"
    exit
fi

mkdir -p "$pool"
slot=0
while :; do # the first free server; held (fd 9) until this script ends
    exec 9>"$pool/$slot.lock"
    flock -n 9 && break
    exec 9>&-
    slot=$((slot + 1))
done

if serving "$slot"; then
    read -r display <"$pool/$slot.display"
else
    # As with-xvfb.sh starts one, but left running for the next test: it
    # holds none of this script's files (CTest reads the test's output
    # until every holder of it has closed it).
    fifo=$tmp/displayfd
    mkfifo "$fifo"
    Xvfb -displayfd 5 -screen 0 1280x1024x24 -noreset -nolisten tcp 5>"$fifo" \
        </dev/null >/dev/null 2>&1 9>&- &
    echo $! >"$pool/$slot.pid"
    read -r -t 30 display <"$fifo"
    echo "$display" >"$pool/$slot.display"
    DISPLAY=":$display" xprop -root -f _KEEP 32a -set _KEEP WM_DELETE_WINDOW
fi

status=0
DISPLAY=":$display" "$@" || status=$?
[ "$status" -eq 0 ] || end_server "$slot"
exit "$status"
