#!/usr/bin/env bash
# The clean-room check: the committed HEAD on minimal Debian 12 and 13 roots
# with only make added, set up and run the way the README tells a new user to.
#
#   tools/fresh-check.sh [host packages...]
#
# For each suite (VELLICOR_FRESH_SUITES, default "bookworm trixie"; with more
# than one, each in a child run of this script, all at once) it builds
# a bare root from nothing with `mmdebstrap --variant=apt`, from this
# machine's own apt mirror, clones HEAD into it, installs make and then,
# inside a chroot:
#   - in the bookworm root, when WIN_DEPS names the folder of the Windows
#     dependency archives (bound in read-only): make windows WIN_DEPS=...
#     first, before anything else has installed a package, which builds the
#     Windows dependencies from those archives and checks the zip;
#   - make test, which must pass;
#   - then, in that root, make test-windows (the zip under Wine), whose
#     load-sensitive rows wait until the other roots are done;
#   - make run, against an Xvfb outside the root whose socket is bound in:
#     Accept in the settings dialog, a black render window, Escape, status 0.
# With VELLICOR_FRESH_CI=1 (make ci-from-nothing) each root is the machine
# CI would be, with nothing on it but make and git: it runs the whole
# .ci/run there, clean rooms of its own included, in place of the steps
# above.
# No root is cached: a cached one would hide a fault in building it (one
# did, for months). Only downloaded packages are kept between runs
# (VELLICOR_FRESH_CACHE/archives-SUITE), which apt checks against the
# mirror's lists; every install starts from the bare root.
# The arguments are the host packages the check itself needs (mmdebstrap,
# Xvfb, xdotool, ImageMagick); make fresh-check passes them.
#
# Needs root. JOBS is passed to the builds inside. Logs and the render
# window's screenshots go to build/fresh-check.
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
    echo "fresh-check: needs root (it builds a root file system, mounts into it and chroots);" \
        "run it as root" >&2
    exit 1
fi

cd "$(dirname "$0")/.."
src=$(pwd)
out=$src/build/fresh-check
cache=${VELLICOR_FRESH_CACHE:-/var/cache/vellicor-fresh-check}
jobs=${JOBS:-$(nproc)}
suites=${VELLICOR_FRESH_SUITES:-bookworm trixie}
win_deps=${WIN_DEPS:-}
whole_ci=${VELLICOR_FRESH_CI:-}
if [ -n "$win_deps" ]; then
    [ -f "$win_deps/SHA256SUMS" ] || {
        echo "fresh-check: WIN_DEPS=$win_deps has no SHA256SUMS" >&2
        exit 1
    }
    win_deps=$(cd "$win_deps" && pwd)
elif [ -n "$whole_ci" ]; then
    echo "fresh-check: the whole CI needs WIN_DEPS, the folder of the Windows archives" >&2
    exit 1
fi
start=$SECONDS
mkdir -p "$out" "$cache"
[ $# -eq 0 ] || tools/install-deps.sh "$@"

step_start=$SECONDS
step() {
    echo "== fresh-check: $* ($((SECONDS - start)) s)"
    step_start=$SECONDS
}
took() { echo "   took $((SECONDS - step_start)) s"; }
# Runs a long step as a child and waits: a signal to this script then ends
# it at once (bash runs traps only between commands), and the clean-up stops
# the step and whatever it left running in the root.
step_pid=""
step_run() {
    "$@" &
    step_pid=$!
    wait $step_pid
}

# ---- more than one suite: each root is a child run of this script, all at
# once, each with its own work folder, mounts, Xvfb, logs and clean-up. The
# Windows journey's load-sensitive rows in the bookworm root wait (through
# VELLICOR_FRESH_MARKS, bound into it) until the other roots are done.
count=$(wc -w <<<"$suites")
if [ "$count" -gt 1 ] && [ -z "${VELLICOR_FRESH_CHILD:-}" ]; then
    marks=$out/marks
    rm -rf "$marks"
    mkdir -p "$marks"
    win_suite=""
    if [ -n "$win_deps" ] && [ -z "$whole_ci" ] && grep -qw bookworm <<<"$suites"; then
        win_suite=bookworm
    fi
    # The builds inside share the cores.
    child_jobs=$(((jobs + count - 1) / count))
    declare -A child tail_of
    children_stop() { # every child cleans up its own root on TERM; the
        # copies of their logs end with them
        local pid
        for pid in "${child[@]}"; do kill "$pid" 2>/dev/null || true; done
        for pid in "${child[@]}" "${tail_of[@]}"; do wait "$pid" 2>/dev/null || true; done
    }
    trap 'children_stop; echo "== fresh-check: stopped" >&2; exit 130' INT TERM
    echo "== fresh-check: $suites in parallel, JOBS=$child_jobs each (logs: $out/SUITE.log)"
    for suite in $suites; do
        : >"$out/$suite.log"
        suite_marks=""
        [ "$suite" != "$win_suite" ] || suite_marks=$marks
        VELLICOR_FRESH_CHILD=1 VELLICOR_FRESH_SUITES=$suite JOBS=$child_jobs \
            VELLICOR_FRESH_MARKS=$suite_marks "$src/tools/fresh-check.sh" >"$out/$suite.log" 2>&1 &
        child[$suite]=$!
        tail -n +1 --pid="${child[$suite]}" -f "$out/$suite.log" | sed -u "s/^/$suite: /" &
        tail_of[$suite]=$!
    done
    failed=""
    for suite in $suites; do
        [ "$suite" != "$win_suite" ] || continue
        wait "${child[$suite]}" || failed+=" $suite"
    done
    touch "$marks/others-done"
    if [ -n "$win_suite" ]; then
        wait "${child[$win_suite]}" || failed+=" $win_suite"
    fi
    for suite in $suites; do wait "${tail_of[$suite]}" 2>/dev/null || true; done
    if [ -n "$failed" ]; then
        echo "== fresh-check: FAILED (${failed# }) in $((SECONDS - start)) s" >&2
        exit 1
    fi
    echo "== fresh-check: passed in $((SECONDS - start)) s"
    exit 0
fi

# ---- everything to undo, on every way out
work=""        # the clean room's folder, once made
root=""        # the root inside it
mounts=()      # mount points under $root, in the order they were made
xvfb_pid=""
run_pid=""

exec 6>&1 7>&2 # the script's own output, for the clean-up: a signal can
               # arrive while a step's output goes to its log
stop_xvfb() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    xvfb_pid=""
}
teardown() { # stops what runs in the root, unmounts and removes it
    # (also called between roots, under set -e: nothing here may fail)
    if [ -n "$run_pid" ]; then kill -- -"$run_pid" 2>/dev/null || true; fi
    if [ -n "$step_pid" ]; then kill "$step_pid" 2>/dev/null || true; fi
    stop_xvfb
    run_pid="" step_pid=""
    if [ -n "$work" ]; then
        # Whatever still runs inside the root (a test's Xvfb, Wine's server)
        # keeps its mounts busy; it is ours, so it goes.
        for ((i = 0; i < 50; i++)); do
            local left=0
            for p in /proc/[0-9]*; do
                case "$(readlink "$p/root" 2>/dev/null)" in
                "$root" | "$root"/*) # a root inside it too (the CI's own clean rooms)
                    kill -9 "${p#/proc/}" 2>/dev/null || true
                    left=1
                    ;;
                esac
            done
            [ $left -eq 0 ] && break
            sleep 0.1
        done
        # Whatever a check inside left mounted goes first, deepest first.
        local inner
        for inner in $(awk -v w="$work/" 'index($2, w) == 1 { print $2 }' /proc/self/mounts | sort -r); do
            printf '%s\n' "${mounts[@]}" | grep -qxF "$inner" || umount -l "$inner" 2>/dev/null || true
        done
        for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
            umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}" || true
        done
        mounts=()
        if grep -q " $work/" /proc/self/mounts; then
            echo "fresh-check: something is still mounted under $work; left it there" >&2
        else
            rm -rf --one-file-system "$work"
        fi
        work="" root=""
    fi
}
cleanup() {
    local status=$?
    set +e
    exec 1>&6 2>&7
    teardown
    echo "== fresh-check: $([ $status -eq 0 ] && echo passed || echo FAILED)" \
        "in $((SECONDS - start)) s"
    exit $status
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# ---- this machine's Debian mirror, as deb822 sources naming one suite
sources=()
for f in /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && sources+=("$f")
done
[ ${#sources[@]} -gt 0 ] || [ ! -f /etc/apt/sources.list ] || sources=(/etc/apt/sources.list)
if [ ${#sources[@]} -eq 0 ]; then
    echo "fresh-check: no apt sources in /etc/apt/sources.list.d or /etc/apt/sources.list" >&2
    exit 1
fi
host_suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
# sources_for SUITE FILE: the machine's sources for its own suite (and its
# -updates and -security), renamed to SUITE; the mirror serves both.
sources_for() {
    local suite=$1 file=$2
    [ -n "$host_suite" ] || { echo "fresh-check: /etc/os-release names no codename" >&2; return 1; }
    cat "${sources[@]}" | sed -E "/^(Suites:|deb )/s/\b$host_suite(-updates|-security)?\b/$suite\1/g" >"$file"
    grep -q "$suite" "$file" || {
        echo "fresh-check: the machine's apt sources name no $host_suite suite to turn into $suite" >&2
        return 1
    }
}

bind() { # bind FROM TO [ro]: TO, a folder or a file like FROM, is made first
    if [ -d "$1" ]; then
        mkdir -p "$2"
    else
        mkdir -p "$(dirname "$2")"
        touch "$2"
    fi
    mount --bind "$1" "$2"
    mounts+=("$2")
    [ "${3:-}" != ro ] || mount -o remount,bind,ro "$2"
}

inside() { # a command in the root with a clean environment
    chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
}

# in_root LOG TITLE COMMAND: runs a shell command in the clone inside the
# root, its output in LOG; on failure shows the log's end and stops.
in_root() {
    local log=$1 title=$2 command=$3
    step "$suite: $title (log: $log)"
    if ! step_run inside sh -c "cd /root/vellicor && $command" >"$log" 2>&1; then
        tail -60 "$log"
        echo "fresh-check: $suite: $title failed in the clean room" >&2
        exit 1
    fi
    took
}

# Polls until the command succeeds; fails after the timeout in seconds.
wait_for() {
    local end=$((SECONDS + $1))
    shift
    until "$@"; do
        if [ $SECONDS -ge $end ] || ! kill -0 "$run_pid" 2>/dev/null; then
            return 1
        fi
        sleep 0.5
    done
}
window() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1; }
fail_run() {
    tail -30 "$log"
    echo "fresh-check: $suite: make run: $*" >&2
    exit 1
}
has_window() { [ -n "$(window "$1")" ]; }
black() { # the window's screenshot is 800 x 600 and every pixel is black
    import -window "$1" "$shot" 2>/dev/null &&
        [ "$(identify -format '%w %h %[max]' "$shot")" = "800 600 0" ]
}

# make run on a display outside the root: Accept, a black window, Escape.
make_run() {
    log=$out/$suite-make-run.log
    shot=$out/$suite-render-window.png
    step "$suite: make run (log: $log)"
    local fifo=$work/displayfd display
    mkfifo "$fifo"
    Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp -noreset 5>"$fifo" 2>"$out/$suite-xvfb.log" &
    xvfb_pid=$!
    read -r -t 30 display <"$fifo"
    mkdir -p "$root/tmp/.X11-unix"
    chmod 1777 "$root/tmp/.X11-unix"
    bind "/tmp/.X11-unix/X$display" "$root/tmp/.X11-unix/X$display"
    export DISPLAY=":$display"

    setsid chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb DISPLAY=":$display" \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        sh -c 'cd /root/vellicor && exec make run' >"$log" 2>&1 &
    run_pid=$!

    wait_for 600 has_window "Rendering Settings" || fail_run "the settings dialog never appeared"
    local dialog render
    dialog=$(window "Rendering Settings")
    sleep 0.5 # let the dialog lay out its buttons
    xdotool mousemove --window "$dialog" 446 353 click 1 # Accept
    wait_for 60 has_window "OGRE Render Window" || fail_run "Accept opened no render window"
    render=$(window "OGRE Render Window")
    wait_for 30 black "$render" || fail_run "the render window is not black ($shot)"
    xdotool mousemove --window "$render" 400 300 # keys go where the pointer is
    xdotool keydown Escape
    for ((i = 0; i < 120; i++)); do
        kill -0 "$run_pid" 2>/dev/null || break
        sleep 0.5
    done
    xdotool keyup Escape
    kill -0 "$run_pid" 2>/dev/null && fail_run "still running 60 s after Escape"
    local status=0
    wait "$run_pid" || status=$?
    run_pid=""
    [ $status -eq 0 ] || fail_run "ended with status $status"
    stop_xvfb
    echo "   Accept, a black window, Escape, status 0"
    took
}

commit=$(git rev-parse HEAD)
for suite in $suites; do
    # One clean room of a suite at a time: they share its cache of
    # downloaded packages.
    exec 8>"$cache/lock-$suite"
    flock 8
    work=$(mktemp -d /var/tmp/vellicor-fresh-check.XXXXXX)
    root=$work/root
    sources_for "$suite" "$work/$suite.sources"

    step "$suite: building the root from nothing ($(grep -m1 -E '^(URIs:|deb )' "$work/$suite.sources"))"
    # mmdebstrap 1.3.5 fails ("Bad fd number") when it inherits descriptors
    # beyond the standard three: close ours.
    if ! step_run mmdebstrap --quiet --variant=apt --format=directory "$suite" "$root" \
        "$work/$suite.sources" >"$out/$suite-mmdebstrap.log" 2>&1 6>&- 7>&- 8>&-; then
        tail -30 "$out/$suite-mmdebstrap.log"
        echo "fresh-check: $suite: mmdebstrap failed" >&2
        exit 1
    fi
    took

    cp /etc/resolv.conf "$root/etc/resolv.conf"
    mount -t proc proc "$root/proc"
    mounts+=("$root/proc")
    bind /sys "$root/sys"
    bind /dev "$root/dev"
    mkdir -p "$cache/archives-$suite/partial"
    bind "$cache/archives-$suite" "$root/var/cache/apt/archives" # downloads only

    step "$suite: cloning $commit"
    git clone --quiet --no-checkout "$src" "$root/root/vellicor"
    git -C "$root/root/vellicor" checkout --quiet "$commit"

    if [ -n "$whole_ci" ]; then
        # The machine CI would be: git to hold the clone, make, and the
        # archives where .ci/run looks for them, beside the repository.
        in_root "$out/$suite-make-install.log" "installing make and git" \
            'apt-get update -qq && apt-get install -y -qq --no-install-recommends make git ca-certificates'
        bind "$win_deps" "$root/root/shared/third_party" ro
        in_root "$out/$suite-ci.log" "the whole CI (.ci/run)" "JOBS=$jobs .ci/run"
        sed -n '/^== CI steps/,$p' "$out/$suite-ci.log"
        teardown
        continue
    fi
    in_root "$out/$suite-make-install.log" "installing make" \
        'apt-get update -qq && apt-get install -y -qq --no-install-recommends make'
    # make windows comes first, in a root where nothing else has run: it
    # must install all it needs itself.
    windows=""
    if [ -n "$win_deps" ] && [ "$suite" = bookworm ]; then
        windows=1
        bind "$win_deps" "$root/root/third_party" ro
        in_root "$out/$suite-make-windows.log" "make windows" \
            "make windows WIN_DEPS=/root/third_party JOBS=$jobs"
        grep -E "^check-(imports|zip):" "$out/$suite-make-windows.log"
    fi
    in_root "$out/$suite-make-test.log" "make test" "make test JOBS=$jobs"
    grep -E "tests passed|Total Test time" "$out/$suite-make-test.log"

    if [ -n "$windows" ]; then
        quiet_after=""
        if [ -n "${VELLICOR_FRESH_MARKS:-}" ]; then
            bind "$VELLICOR_FRESH_MARKS" "$root/root/fresh-marks" ro
            quiet_after="VELLICOR_WINE_QUIET_AFTER=/root/fresh-marks/others-done"
        fi
        in_root "$out/$suite-make-test-windows.log" "make test-windows" \
            "$quiet_after make test-windows JOBS=$jobs"
        grep -E "tests? passed|PASSED|FAILED|^== journey|^== waiting|^   waited|is there: nothing|^== test-windows|run again alone" \
            "$out/$suite-make-test-windows.log" | tail -16
    fi

    make_run
    teardown
    exec 8>&-
done
