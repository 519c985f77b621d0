#!/usr/bin/env bash
# Runs the engine test binary as CTest runs each of its tests, one process a
# test and two side by side: on a private Xvfb (a test's keys and close
# requests must reach only its own window), with a temporary folder of its
# own for the files the tests write (gtest's TempDir()).
#   engine-test.sh BINARY ARGS...    or, under a wrapper: engine-test.sh WRAPPER ARGS... BINARY ARGS...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export TEST_TMPDIR=$tmp/
"$here/with-xvfb.sh" "$@"
