#!/usr/bin/env bash
# The Windows build under Wine, on a private Xvfb:
#   tests/windows/run.sh WIN_BUILD LINUX_BUILD
# unpacks WIN_BUILD/Vellicor-win64.zip, makes a fresh Wine prefix for the
# session, runs the engine unit tests built for Windows from a copy of the
# unpacked folder, then the end-to-end journey (driven by the Linux build's
# harness) against the unpacked folder itself. For a quicker look,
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
cleanup() { wineserver -k 2>/dev/null || true; }
trap cleanup EXIT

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

# The unit tests run beside the program's own files, as the program does.
# Left out: the Ctrl-C tests, which send a POSIX signal to a thread, and
# the frame tests that hold Escape: their fixture opens a second window,
# which takes the focus, and DirectInput takes the keyboard back only at the
# next frame, after the test's key has gone by (the end-to-end journey holds
# Escape as a user does).
echo "== engine unit tests (Windows build)"
if [ "${WINDOWS_UNIT:-}" != skip ]; then
    cp -r "$app" "$session/unit"
    cp "$unit" "$session/unit/"
    left_out='-*CtrlC*:*Interrupt*:Frames/LoopEnd.*escape_held*'
    (cd "$session/unit" && timeout 600 wine ./engine_tests.exe --gtest_filter="$left_out") || status=1
fi

# The journey a user takes, and every broken file that must end in the
# error box. Left out are the Linux-only tests (no display, signals,
# valgrind) and the hostile Lua lines, which run the same code as on Linux.
echo "== end-to-end journey (Windows build under Wine)"
journey='Startup.AcceptOpens*:Startup.Cancel*:Startup.MissingResourceList*'
journey+=':Shutdown.HoldingEscape*:Shutdown.CloseRequest*:Console.*:Scene.*:Hostile/BrokenFiles.*'
VELLICOR_E2E_WINDOWS=$app "$e2e" --gtest_filter="${WINDOWS_E2E:-$journey}" || status=1

exit $status
