#!/usr/bin/env bash
# Every picture in docs/ is a test's frame, compared pixel for pixel by the
# test that makes it (expectAsInDocs), except the benchmarks' plot, whose
# measurements differ from run to run.
#   docs-pictures.sh SOURCE-DIR
set -euo pipefail
cd "$1"
checked=0 missing=0
for picture in docs/*.png; do
  [ -e "$picture" ] || continue
  name=${picture#docs/}
  [ "$name" = scene-costs.png ] && continue # made by make bench
  checked=$((checked + 1))
  if ! grep -q "expectAsInDocs(.*\"$name\")" tests/e2e/*.cpp; then
    echo "docs/$name is compared by no test (expectAsInDocs)" >&2
    missing=$((missing + 1))
  fi
done
[ "$checked" -gt 0 ] || { echo "no pictures in docs/" >&2; exit 1; }
[ "$missing" -eq 0 ] || exit 1
echo "all $checked pictures in docs/ are compared by their tests"
