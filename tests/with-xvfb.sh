#!/usr/bin/env bash
# Runs a command against a private Xvfb display, never the user's.
# -noreset keeps the server's atoms alive between clients, and the window
# manager's close-request atom is made up front: the engine only advertises
# WM_DELETE_WINDOW if the atom already exists.
set -euo pipefail

exec 3< <(:)
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 5 -screen 0 1280x1024x24 -noreset -nolisten tcp 5>"$fifo" 2>/dev/null &
xvfb_pid=$!
cleanup() { kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; rm -f "$fifo"; }
trap cleanup EXIT

read -r -t 30 display_number <"$fifo"
export DISPLAY=":$display_number"
xprop -root -f _KEEP 32a -set _KEEP WM_DELETE_WINDOW

"$@"
