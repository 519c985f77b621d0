#!/usr/bin/env bash
# One worker of the end-to-end journey under Wine:
#   tests/windows/shard.sh QUEUE LOGS E2E
# takes rows (full test names) one at a time off the QUEUE file, which other
# workers share, until none is left, and runs each alone through the Linux
# harness E2E, against this worker's own $DISPLAY and $WINEPREFIX (run.sh
# gives each worker a private Xvfb and a copy of the booted prefix). Each
# row's output goes to LOGS/ROW.log (the row's '/' as '_'); standard output
# gets one line a row. Fails if any row failed.
set -euo pipefail

[ $# -eq 3 ] || { echo "usage: $0 QUEUE LOGS E2E" >&2; exit 2; }
queue=$1 logs=$2 e2e=$3
mkdir -p "$logs"

# The first row left, taken off the queue under its lock.
next_row() {
    flock 9
    head -n 1 "$queue"
    sed -i 1d "$queue"
} 9>>"$queue.lock"

cleanup() { wineserver -k 2>/dev/null || true; }
trap cleanup EXIT

status=0
while row=$(next_row) && [ -n "$row" ]; do
    log=$logs/${row//\//_}.log
    begin=$SECONDS
    # A name that no longer selects its test would pass with none run. A
    # row may skip itself where it cannot apply (it says why in its log).
    if "$e2e" --gtest_filter="$row" >"$log" 2>&1 && grep -q '^\[==========\] 1 test from 1 test suite ran\.' "$log"; then
        result=passed
        if grep -q '^\[  SKIPPED \] 1 test' "$log"; then result=skipped; fi
    else
        result=FAILED
        status=1
    fi
    printf '%-7s %4d s  %s\n' "$result" $((SECONDS - begin)) "$row"
done
exit $status
