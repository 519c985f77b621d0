#!/usr/bin/env bash
# Every test a document names must exist: each `Suite.Case` in backticks
# (gtest filter syntax: `Prefix/Suite.*`, `.../case` for the last name's
# parameter) must match at least one test the binaries list.
#   doc-test-names.sh DOC TEST-BINARY...
set -euo pipefail
doc=$1
shift

# "Prefix/Suite.Case/param", one a line, from every binary's listing.
names=$(for binary in "$@"; do
  "$binary" --gtest_list_tests | awk '
    /^[^ ]/ { suite = $1; next }
    /^  [^ ]/ { print suite $1 }'
done)
[ -n "$names" ] || { echo "no tests listed by: $*" >&2; exit 1; }

checked=0 missing=0 last=""
while read -r name; do
  case $name in
    .../*) name="${last%/*}/${name#.../}" ;;
    *.*/*) last=$name ;;
  esac
  checked=$((checked + 1))
  # The filter's * as a regex, everything else literal.
  pattern=$(printf '%s' "$name" | sed -e 's/[.[\^$+?(){}|]/\\&/g' -e 's/\*/.*/g')
  if ! grep -qx -- "$pattern" <<<"$names"; then
    echo "$doc names \`$name\`, which no test binary lists" >&2
    missing=$((missing + 1))
  fi
done < <(grep -o '`[^`]*`' "$doc" | tr -d '`' |
  grep -E '^([A-Z][A-Za-z0-9_]*/)?[A-Z][A-Za-z0-9_]*\.[A-Za-z0-9_*]+(/[A-Za-z0-9_*]+)?$|^\.\.\./[A-Za-z0-9_*]+$')

[ "$checked" -gt 0 ] || { echo "$doc names no test" >&2; exit 1; }
[ "$missing" -eq 0 ] || exit 1
echo "$doc: all $checked test names exist"
