#!/usr/bin/env bash
# The clean-room check: the committed HEAD on a minimal Debian 12 with only
# make added, set up and run the way the README tells a new user to.
#
#   tools/fresh-check.sh [host packages...]
#
# Builds (once, then from a cached tarball) a bare root with
# `mmdebstrap --variant=apt bookworm` from this machine's own apt sources,
# clones HEAD into it, installs make and then, inside a chroot:
#   - make test, which must pass;
#   - make run, against an Xvfb outside the root whose socket is bound in:
#     Accept in the settings dialog, a black render window, Escape, status 0.
# The arguments are the host packages the check itself needs (mmdebstrap,
# Xvfb, xdotool, ImageMagick); make fresh-check passes them.
#
# Needs root. VELLICOR_FRESH_CACHE names the cache folder; JOBS is passed to
# the builds inside. Logs and the render window's screenshot go to
# build/fresh-check.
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
start=$SECONDS
mkdir -p "$out" "$cache/archives"
[ $# -eq 0 ] || tools/install-deps.sh "$@"

step() { echo "== fresh-check: $* ($((SECONDS - start)) s)"; }
# Runs a long step as a child and waits: a signal to this script then ends
# it at once (bash runs traps only between commands), and the clean-up stops
# the step and whatever it left running in the root.
step_pid=""
step_run() {
    "$@" &
    step_pid=$!
    wait $step_pid
}

# One clean room at a time: they share the cache and the downloaded packages.
exec 8>"$cache/lock"
flock 8

# ---- everything to undo, on every way out
work=""        # the clean room's folder, once made
root=""        # the root inside it
mounts=()      # mount points under $root, in the order they were made
xvfb_pid=""
run_pid=""

exec 6>&1 7>&2 # the script's own output, for the clean-up: a signal can
               # arrive while a step's output goes to its log
cleanup() {
    local status=$?
    set +e
    exec 1>&6 2>&7
    [ -n "$run_pid" ] && kill -- -"$run_pid" 2>/dev/null
    [ -n "$step_pid" ] && kill "$step_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    if [ -n "$work" ]; then
        # Whatever still runs inside the root (a test's Xvfb, say) keeps its
        # mounts busy; it is ours, so it goes.
        for ((i = 0; i < 50; i++)); do
            local left=0
            for p in /proc/[0-9]*; do
                if [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ]; then
                    kill -9 "${p#/proc/}" 2>/dev/null
                    left=1
                fi
            done
            [ $left -eq 0 ] && break
            sleep 0.1
        done
        for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
            umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}"
        done
        if grep -q " $work/" /proc/self/mounts; then
            echo "fresh-check: something is still mounted under $work; left it there" >&2
        else
            rm -rf --one-file-system "$work"
        fi
    fi
    echo "== fresh-check: $([ $status -eq 0 ] && echo passed || echo FAILED)" \
        "in $((SECONDS - start)) s"
    exit $status
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# ---- the root
work=$(mktemp -d /var/tmp/vellicor-fresh-check.XXXXXX)
root=$work/root

# ---- the base root, from this machine's own apt sources
sources=()
for f in /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && sources+=("$f")
done
[ ${#sources[@]} -gt 0 ] || [ ! -f /etc/apt/sources.list ] || sources=(/etc/apt/sources.list)
if [ ${#sources[@]} -eq 0 ]; then
    echo "fresh-check: no apt sources in /etc/apt/sources.list.d or /etc/apt/sources.list" >&2
    exit 1
fi
key=$(cat "${sources[@]}" | sha256sum | cut -c1-16)
base=$cache/bookworm-apt-$key.tar
if [ ! -f "$base" ]; then
    step "building the base root from ${sources[*]}"
    rm -rf "$base.part"
    step_run mmdebstrap --quiet --variant=apt --format=tar bookworm "$base.part" "${sources[@]}"
    mv "$base.part" "$base"
fi

bind() { # bind FROM TO: TO, a folder or a file like FROM, is made first
    if [ -d "$1" ]; then
        mkdir -p "$2"
    else
        mkdir -p "$(dirname "$2")"
        touch "$2"
    fi
    mount --bind "$1" "$2"
    mounts+=("$2")
}

mkdir -p "$root"
tar -C "$root" -xf "$base"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
mounts+=("$root/proc")
bind /sys "$root/sys"
bind /dev "$root/dev"
bind "$cache/archives" "$root/var/cache/apt/archives" # downloads only; installs start clean

commit=$(git rev-parse HEAD)
step "cloning $commit"
git clone --quiet --no-checkout "$src" "$root/root/vellicor"
git -C "$root/root/vellicor" checkout --quiet "$commit"

inside() { # a command in the root with a clean environment
    chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
}

step "installing make"
step_run inside sh -c 'apt-get update -qq && apt-get install -y -qq --no-install-recommends make' \
    >"$out/make-install.log" 2>&1 || { tail -20 "$out/make-install.log"; exit 1; }

step "make test (log: $out/make-test.log)"
if ! step_run inside sh -c "cd /root/vellicor && make test JOBS=$jobs" >"$out/make-test.log" 2>&1; then
    tail -60 "$out/make-test.log"
    echo "fresh-check: make test failed in the clean room" >&2
    exit 1
fi
grep -E "tests passed|Total Test time" "$out/make-test.log"

# ---- make run, on a display outside the root
step "make run (log: $out/make-run.log)"
fifo=$work/displayfd
mkfifo "$fifo"
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp -noreset 5>"$fifo" 2>"$out/xvfb.log" &
xvfb_pid=$!
read -r -t 30 display <"$fifo"
export DISPLAY=":$display"
mkdir -p "$root/tmp/.X11-unix"
chmod 1777 "$root/tmp/.X11-unix"
bind "/tmp/.X11-unix/X$display" "$root/tmp/.X11-unix/X$display"

setsid chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb DISPLAY=":$display" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    sh -c 'cd /root/vellicor && exec make run' >"$out/make-run.log" 2>&1 &
run_pid=$!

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
    tail -30 "$out/make-run.log"
    echo "fresh-check: make run: $*" >&2
    exit 1
}
has_window() { [ -n "$(window "$1")" ]; }
black() { # the window's screenshot is 800 x 600 and every pixel is black
    import -window "$1" "$out/render-window.png" 2>/dev/null &&
        [ "$(identify -format '%w %h %[max]' "$out/render-window.png")" = "800 600 0" ]
}

wait_for 600 has_window "Rendering Settings" || fail_run "the settings dialog never appeared"
dialog=$(window "Rendering Settings")
sleep 0.5 # let the dialog lay out its buttons
xdotool mousemove --window "$dialog" 446 353 click 1 # Accept
wait_for 60 has_window "OGRE Render Window" || fail_run "Accept opened no render window"
render=$(window "OGRE Render Window")
wait_for 30 black "$render" || fail_run "the render window is not black ($out/render-window.png)"
xdotool mousemove --window "$render" 400 300 # keys go where the pointer is
xdotool keydown Escape
for ((i = 0; i < 120; i++)); do
    kill -0 "$run_pid" 2>/dev/null || break
    sleep 0.5
done
xdotool keyup Escape
kill -0 "$run_pid" 2>/dev/null && fail_run "still running 60 s after Escape"
status=0
wait "$run_pid" || status=$?
run_pid=""
[ $status -eq 0 ] || fail_run "ended with status $status"
step "make run: Accept, a black window, Escape, status 0"
