#!/usr/bin/env bash
# The Windows build under Wine, on a private Xvfb:
#   tests/windows/run.sh WIN_BUILD LINUX_BUILD
# checks what WIN_BUILD/Vellicor-win64.zip holds (its imports, its readme,
# the program's resources, build folders, licences), unpacks it, makes a
# fresh Wine prefix for the session, runs the engine unit tests built for
# Windows from a copy of the unpacked folder, then the end-to-end journey
# (driven by the Linux build's harness) against the unpacked folder itself,
# in parallel workers on displays and prefixes of their own, the rows that
# measure load after them, alone.
# For a quicker look,
# WINDOWS_E2E=<gtest filter> picks other end-to-end tests and
# WINDOWS_UNIT=skip leaves out the unit tests.
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
if [ -z "${VELLICOR_WINE_XVFB:-}" ]; then
    VELLICOR_WINE_XVFB=1 exec "$repo/tests/with-xvfb.sh" "$0" "$@"
fi

[ $# -eq 2 ] || { echo "usage: $0 WIN_BUILD LINUX_BUILD" >&2; exit 2; }
win_build=$(cd "$1" && pwd)
linux_build=$(cd "$2" && pwd)
zip=$win_build/Vellicor-win64.zip
unit=$win_build/tests/engine_tests.exe
e2e=$linux_build/tests/e2e_tests
for f in "$zip" "$unit" "$e2e"; do
    [ -f "$f" ] || { echo "missing $f: run make windows (and make build) first" >&2; exit 2; }
done

session=$win_build/wine-session
rm -rf "$session"
mkdir -p "$session"
export WINEPREFIX=$session/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
# Wine turns Unix file names into Windows ones through the locale's
# character set: without a UTF-8 locale (a bare root has no LANG) a folder
# named `Café 草图` cannot be opened at all. C.UTF-8 is in every libc.
export LC_ALL=C.UTF-8
shard_pids=()
cleanup() { # the journey's workers, then every Wine server of the session
    local pid prefix
    for pid in "${shard_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for prefix in "$session"/shard-*/prefix; do
        [ ! -d "$prefix" ] || WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
    done
    wineserver -k 2>/dev/null || true
}
trap cleanup EXIT

echo "== what the zip holds"
"$repo/windows/check-imports.sh" "$zip"
"$repo/windows/check-zip.sh" "$zip" "$win_build"
# The check itself: the same zip without one notice, or with one in LF line
# ends, must fail it, naming what is wrong.
broken_zip() { # broken_zip WHAT MESSAGE COMMAND: COMMAND runs in the unpacked copy
    local what=$1 message=$2 command=$3 dir=$session/broken
    rm -rf "$dir" && mkdir -p "$dir" && unzip -q "$zip" -d "$dir"
    (cd "$dir/Vellicor-win64" && eval "$command")
    (cd "$dir" && cmake -E tar cf broken.zip --format=zip Vellicor-win64)
    if "$repo/windows/check-zip.sh" "$dir/broken.zip" "$win_build" 2>"$dir/err.txt"; then
        echo "check-zip passed a zip $what" >&2
        return 1
    fi
    grep -qF "$message" "$dir/err.txt" || { echo "check-zip on a zip $what said:" >&2; cat "$dir/err.txt" >&2; return 1; }
    echo "check-zip fails a zip $what"
}
broken_zip "without GLEW's notice" "RenderSystem_GL.dll carries glew" "rm -r licenses/glew"
broken_zip "without the GPL-3 text" "needs gcc-runtime/GPL-3.txt" "rm licenses/gcc-runtime/GPL-3.txt"
broken_zip "with a notice in LF line ends" "licenses/ois/LICENSE.txt has lines that do not end in CRLF" \
    "tr -d '\r' <licenses/ois/LICENSE.txt >x && mv x licenses/ois/LICENSE.txt"

echo "== unpacking $(basename "$zip")"
unzip -q "$zip" -d "$session/unpacked"
app=$session/unpacked/Vellicor-win64
[ -f "$app/vellicor.exe" ] || { echo "the zip has no Vellicor-win64/vellicor.exe" >&2; exit 1; }

echo "== a fresh Wine prefix"
start=$(date +%s)
# wineboot's status says little; the prefix's registry shows it worked.
wineboot -i >"$session/wineboot.log" 2>&1 || true
wineserver -w
[ -f "$WINEPREFIX/system.reg" ] || { cat "$session/wineboot.log" >&2; echo "no Wine prefix" >&2; exit 1; }
echo "   ($(($(date +%s) - start)) s)"

status=0
passed_alone=() # tests that failed once and passed when run again alone
failures=() # what failed, each said again at the end, where a log's tail shows it

# A gtest filter that matches no test passes, so every pattern a selection
# is made of must match at least one test of the binary: a renamed test
# fails the run instead of dropping out of it. Lists with the command given.
# Every test COMMAND has, by full name, one a line. The listing is tried
# three times: a Wine that fails to start the program once (its server still
# coming up) must not read as a selection that matches nothing.
list_tests() { # list_tests COMMAND...
    local out attempt
    for attempt in 1 2 3; do
        if out=$("$@" --gtest_list_tests 2>"$session/listing-errors.txt"); then
            tr -d '\r' <<<"$out" | awk '/^[^ ].*\.$/ { suite = $1; next } /^  [^ ]/ && suite != "" { print suite $1 }'
            return 0
        fi
        sleep 2
    done
    echo "listing the tests of $* failed three times: $(tail -3 "$session/listing-errors.txt")" >&2
    return 1
}
check_patterns() { # check_patterns WHAT FILTER COMMAND...: FILTER is [POS][-NEG]
    local what=$1 filter=$2 bad=0 p all name found
    shift 2
    all=$(list_tests "$@") || { echo "$what: its tests could not be listed" >&2; return 1; }
    local IFS=':'
    for p in ${filter/-/:}; do # the first '-' starts the negative patterns
        [ -n "$p" ] || continue
        found=""
        while IFS= read -r name; do
            # shellcheck disable=SC2053 # the pattern is a glob, as gtest's
            if [[ $name == $p ]]; then
                found=1
                break
            fi
        done <<<"$all"
        if [ -z "$found" ]; then
            echo "$what: the pattern '$p' matches no test" >&2
            bad=1
        fi
    done
    return $bad
}
join() { local IFS=':'; echo "$*"; }

# The journey a user takes, a file watched while an editor saves it, a
# sketch with a pivot group, held keys, the plane and the cylinder, the
# reasons lastError() gives for scene calls that did nothing, a batched cube
# and a group hidden and shown again, the mouse
# camera, the mouse functions, pick and screenshot, --no-dialog, every
# broken file that must end in the error box, Escape held while a line never ends, and the exit that a looping
# finalizer would keep from ending; a quick Ctrl+C on a runaway line and on
# a loop of slow calls; LUA_INIT chunks that the guard stops; a start by full path from another
# folder and from one named beyond ASCII, Lua's files, watch and
# LUA_INIT_5_2 with such names, the box of missing start-up files, and an
# idle program's processor use. Left out are the Linux-only tests (no
# display, signals, valgrind), the other hostile Lua lines, which run the
# same code as on Linux, and a close request while the loop is stuck where
# no Lua hook reaches (on Windows the request waits in the stuck thread's
# queue, which only that thread can look at: the stop guard looks at it
# during a line, nothing can while a finalizer or a call inside C runs; the
# same during LUA_INIT, whose rows stuck in C or a finalizer are left out). Escape held while the loop is stuck where no Lua hook reaches (a
# looping finalizer during a line, a long call inside C) is left out too:
# Wine reads the keyboard through the X connection of the window's own
# thread, so while that thread is stuck no other thread sees a key change,
# where Windows keeps the keyboard's state in a thread of its own.
#
# The journey runs as on a stock Windows, which lacks the DLLs of the old
# DirectX end-user runtime that Wine carries: they are turned off, so a
# program that needed one would not start here either.
journey=(
    'Startup.AcceptOpens*' 'Startup.Cancel*'
    'Ends/Shutdown.EndsTheLoopAndTheEngineWithStatusZero/*'
    'Console.*' 'Scene.*' 'Hostile/BrokenFiles.*'
        'Hostile/FrozenWindow.*/runaway_line*_Escape'
    'Hostile/FrozenWindow.*/runaway_line_Close'
    'Hostile.CtrlCInTheWindowStopsARunawayLineAndOnFrame'
    'Hostile/QuickCtrlC.*'
    'Hostile/StartupChunks.*/busy_*' 'Hostile/StartupChunks.*/runaway_*'
    'Hostile/RaisingFinalizers.*'
    'FileWork.AWatchedNameThatIsNoFileSaysSo'

    'Hostile/FrozenWindow.*/looping_finalizer_alive_at_quit_Escape'
    'FileWork.Watch*'
    'Sketching.*' 'Sketching/UnknownNames.*'
    'Scripting.LastErrorTellsWhyASceneCallDidNothing'
    'Scripting.SetVisibleHidesAndShowsABatchedCubeAndAGroup'
    'StartAnywhere.*'
    'Output.*' 'Paste.*' 'Pacing.*'
    'Mouse.*' 'NoDialog.*'
    'Handlers.*'
)
filter=${WINDOWS_E2E:-$(join "${journey[@]}")}
redistributable=(
    xinput1_{1,2,3} xaudio2_{0,1,2,3,4,5,6,7} x3daudio1_{0,1,2,3,4,5,6,7} xapofx1_{1,2,3,4,5}
    d3dx9_{24..43} d3dx10_{33..43} d3dx11_{42,43} d3dcompiler_{33..43} d3dcsx_{42,43}
)
# Rows that measure what the machine's load changes (an idle program's share
# of a core, frame rates, an end within a few seconds of Escape or a close
# request) run after the rest, one after another, with nothing else of the
# journey running. With VELLICOR_WINE_QUIET_AFTER naming a file, they also
# wait (at most an hour) until it exists: the clean-room check makes it when
# its other roots are done.
quiet=(
    'StartAnywhere.IdleProgramWaitsInsteadOfSpinning'
    'Pacing.*'
    'Sketching.KeyDownFollowsTheHeldKeyAndFrameRateCountsFrames'
    'Sketching.AHundredByHundredGridIsDrawnAndFrameRateReadsSoonAfter'
    'Hostile/FrozenWindow.*'
    'Hostile/StartupChunks.*'
)
# The other rows run in parallel workers (tests/windows/shard.sh), each on a
# private Xvfb with its own copy of the booted prefix and its own Wine
# server, taking one row at a time off a shared queue: as many as the
# machine has cores, at most 4 (or VELLICOR_WINE_SHARDS). A row mostly waits
# (on the program, its frames, the keys it sends): one worker alone kept two
# cores 92% idle, so even two cores run two. A single worker uses the
# session's own display and prefix.
cores=$(nproc)
shards=${VELLICOR_WINE_SHARDS:-$((cores < 4 ? cores : 4))}
[ "$shards" -ge 1 ] || shards=1

rows() { # rows FILTER: the full name of every test FILTER selects, one a line
    list_tests "$e2e" --gtest_filter="$1"
}
journey_ok=""
: >"$session/parallel-rows"
: >"$session/quiet-rows"
if check_patterns "end-to-end journey" "$filter" "$e2e" &&
    check_patterns "the journey's load-sensitive rows" "$(join "${quiet[@]}")" "$e2e"; then
    rows "$filter" >"$session/selected-rows"
    rows "$(join "${quiet[@]}")" >"$session/all-quiet-rows"
    grep -vxF -f "$session/all-quiet-rows" "$session/selected-rows" >"$session/parallel-rows" || true
    grep -xF -f "$session/all-quiet-rows" "$session/selected-rows" >"$session/quiet-rows" || true
    if [ -s "$session/selected-rows" ]; then
        journey_ok=1
    else
        echo "end-to-end journey: '$filter' selects no test" >&2
    fi
fi
parallel_rows=$(wc -l <"$session/parallel-rows")
[ "$shards" -le "$parallel_rows" ] || shards=$((parallel_rows > 0 ? parallel_rows : 1))
if [ -n "$journey_ok" ] && [ "$shards" -gt 1 ]; then
    for ((i = 1; i <= shards; i++)); do
        mkdir -p "$session/shard-$i/screenshots"
        cp -a "$WINEPREFIX" "$session/shard-$i/prefix"
    done
fi

# The unit tests run beside the program's own files, as the program does.
# Left out: the Ctrl-C test, which sends a POSIX signal to a thread (the
# other Ctrl-C tests are in ScriptStopTest, which is not built for Windows),
# and the frame tests that hold Escape: their fixture opens a second window,
# which takes the focus, and DirectInput takes the keyboard back only at the
# next frame, after the test's key has gone by (the end-to-end journey holds
# Escape as a user does). Also the key names held by a real key press: the
# right-hand modifiers, the arrows and the keypad's Enter are extended keys,
# which the Windows side of XEvents does not send; the names are the same
# code on both systems, tested on Linux.
echo "== engine unit tests (Windows build)"
if [ "${WINDOWS_UNIT:-}" != skip ]; then
    cp -r "$app" "$session/unit"
    cp "$unit" "$session/unit/"
    left_out='-*Interrupt*:Frames/LoopEnd.*escape_held*:LoveNames/KeyNamesHeld.*'
    if (cd "$session/unit" && check_patterns "engine unit tests" "$left_out" wine ./engine_tests.exe); then
        if ! (cd "$session/unit" && timeout 600 wine ./engine_tests.exe --gtest_filter="$left_out") |
            tee "$session/unit.txt"; then
            named=$(tr -d '\r' <"$session/unit.txt" | sed -n 's/^\[  FAILED  \] \([^ ]*\) (.*/\1/p' | sort -u)
            # Tests that failed by name run once more on their own, as the
            # journey's rows do; a crash or the timeout fails at once.
            if [ -z "$named" ]; then
                status=1
                failures+=("unit tests: no test named failed (a crash or the 600 s timeout?)")
            elif (cd "$session/unit" && timeout 600 wine ./engine_tests.exe \
                --gtest_filter="$(join $named)") >"$session/unit-again.txt" 2>&1 &&
                tr -d '\r' <"$session/unit-again.txt" |
                grep -qE "^\[==========\] $(wc -w <<<"$named") tests? from .* ran\."; then
                for test in $named; do passed_alone+=("unit test $test"); done
            else
                tr -d '\r' <"$session/unit-again.txt" | tail -60
                status=1
                failures+=("unit tests that did not pass when run again: $(echo $named)")
            fi
        fi
    else
        status=1
        failures+=("unit tests: a pattern of the selection matches no test")
    fi
fi

echo "== end-to-end journey (Windows build under Wine)"
mkdir -p "$session/screenshots"
export VELLICOR_E2E_WINDOWS=$app VELLICOR_E2E_SHOT_DIR=$session/screenshots
VELLICOR_E2E_WINE_OVERRIDES="$(IFS=,; echo "${redistributable[*]}")="
export VELLICOR_E2E_WINE_OVERRIDES
if [ -z "$journey_ok" ]; then
    status=1
    failures+=("journey: its selection is broken (above)")
else
    begin=$SECONDS
    cp "$session/parallel-rows" "$session/queue"
    if [ "$parallel_rows" -eq 0 ]; then
        :
    elif [ "$shards" -eq 1 ]; then
        mkdir -p "$session/shard-1"
        "$repo/tests/windows/shard.sh" "$session/queue" "$session/rows" "$e2e" |
            tee "$session/shard-1/rows.txt" || true
    else
        echo "   $parallel_rows rows in $shards workers, each on its own display and prefix"
        shard_pids=()
        for ((i = 1; i <= shards; i++)); do
            WINEPREFIX=$session/shard-$i/prefix VELLICOR_E2E_SHOT_DIR=$session/shard-$i/screenshots \
                "$repo/tests/with-xvfb.sh" "$repo/tests/windows/shard.sh" \
                "$session/queue" "$session/rows" "$e2e" >"$session/shard-$i/rows.txt" 2>&1 &
            shard_pids+=($!)
        done
        for ((i = 1; i <= shards; i++)); do
            wait "${shard_pids[i - 1]}" || true # its failed rows are read below
            sed "s/^/worker $i: /" "$session/shard-$i/rows.txt"
            cp -r "$session/shard-$i/screenshots/." "$session/screenshots/" ||
                { status=1; failures+=("journey: worker $i's screenshots could not be kept"); }
        done
        shard_pids=()
    fi
    failed=$(grep -h '^FAILED' "$session"/shard-*/rows.txt 2>/dev/null | awk '{ print $4 }' || true)
    for row in $failed; do
        echo "== $row failed; the end of its output ($session/rows/${row//\//_}.log):"
        tail -80 "$session/rows/${row//\//_}.log"
    done
    # A worker that ended early leaves rows with no result.
    results=$(cat "$session"/shard-*/rows.txt 2>/dev/null | grep -cE '^(passed|skipped|FAILED) ' || true)
    if [ "$results" -ne "$parallel_rows" ]; then
        status=1
        failures+=("journey: $results results for $parallel_rows rows (a worker ended early?)")
    fi
    echo "== journey: $parallel_rows rows in $shards worker(s), $((SECONDS - begin)) s," \
        "$([ -z "$failed" ] && echo "all passed" || echo "$(wc -w <<<"$failed") FAILED, run again alone below")"

    if [ -s "$session/quiet-rows" ]; then
        quiet_after=${VELLICOR_WINE_QUIET_AFTER:-}
        if [ -n "$quiet_after" ] && [ ! -e "$quiet_after" ]; then
            echo "== waiting for $quiet_after before the load-sensitive rows"
            waited=$SECONDS
            until [ -e "$quiet_after" ] || [ $((SECONDS - waited)) -ge 3600 ]; do sleep 2; done
            [ -e "$quiet_after" ] || echo "   (not there after an hour: running them anyway)"
            echo "   waited $((SECONDS - waited)) s"
        elif [ -n "$quiet_after" ]; then
            echo "== $quiet_after is there: nothing else runs"
        fi
        begin=$SECONDS
        echo "== the load-sensitive rows, one after another"
        if ! "$e2e" --gtest_filter="$(join $(cat "$session/quiet-rows"))" | tee "$session/quiet.txt"; then
            status=1
            named=$(sed -n 's/^\[  FAILED  \] \([^ ]*\) (.*/\1/p' "$session/quiet.txt" | sort -u)
            failures+=("load-sensitive rows: ${named:-no test named failed (a crash?)}")
        fi
        echo "== journey: $(wc -l <"$session/quiet-rows") load-sensitive rows, $((SECONDS - begin)) s"
    fi

    # A row that failed beside three other Wine sessions runs once more,
    # alone, as the load-sensitive rows do: it fails the run only if it
    # fails there too. Both results are kept and said at the end, so a row
    # that needs the machine to itself is seen, not hidden.
    for row in $failed; do
        log=$session/rows/${row//\//_}.alone.log
        echo "== $row again, alone (log: $log)"
        if "$e2e" --gtest_filter="$row" >"$log" 2>&1 &&
            grep -q '^\[==========\] 1 test from 1 test suite ran\.' "$log"; then
            echo "   passed alone"
            passed_alone+=("$row")
        else
            tail -80 "$log"
            status=1
            failures+=("journey: $row failed in a worker and again alone")
        fi
    done
fi

echo "== test-windows: $([ $status -eq 0 ] && echo passed || echo FAILED)"
for row in "${passed_alone[@]}"; do echo "   failed once, passed when run again alone: $row"; done
for failure in "${failures[@]}"; do echo "   FAILED: $failure"; done
exit $status
