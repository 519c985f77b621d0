#!/usr/bin/env bash
# Every scene function of the table kSceneFunctions (script/), every
# global the script manager sets (watch, lastError, onFrame) and every event
# handler of the table kEventHandlers (onKeyPressed, ...) has its row in
# the README's Scripting table and its line in the cheat sheet, and neither
# names a function that is not one of them.
#   readme-functions.sh SOURCE-DIR
set -euo pipefail
source=$1
readme=$source/README.md
table=$(grep -l 'kSceneFunctions\[\] = {' "$source"/script/*.cpp | head -n 1) ||
    { echo "no table of scene functions (kSceneFunctions) in $source/script" >&2; exit 1; }
failed=0
fail() { echo "$*" >&2; failed=1; }

# The rows of kSceneFunctions: {"name", body, ...}.
mapfile -t rows < <(awk '
    /kSceneFunctions\[\] = \{/ { inside = 1; next }
    inside && /^\};/ { exit }
    inside && match($0, /^ *\{"[A-Za-z_][A-Za-z0-9_]*"/) {
        name = substr($0, RSTART, RLENGTH); sub(/^ *\{"/, "", name); sub(/"$/, "", name); print name
    }' "$table")
[ ${#rows[@]} -gt 1 ] || { echo "no table of scene functions (kSceneFunctions) in $table" >&2; exit 1; }

# The globals the script manager sets by name.
mapfile -t globals < <(grep -ho 'lua_setglobal([^,]*, *"[A-Za-z_][A-Za-z0-9_]*")' "$source"/script/*.cpp |
    sed 's/.*"\(.*\)")/\1/' | sort -u)
[ ${#globals[@]} -gt 0 ] || { echo "no globals set by name in $source/script" >&2; exit 1; }

# The event handlers' names: the strings of kEventHandlers.
mapfile -t handlers < <(cat "$source"/script/*.cpp | awk '
    /kEventHandlers\[\] = \{/ { inside = 1; next }
    inside && /^\};/ { exit }
    inside' | grep -o '"[A-Za-z_][A-Za-z0-9_]*"' | tr -d '"')
[ ${#handlers[@]} -gt 0 ] || { echo "no table of event handlers (kEventHandlers) in $source/script" >&2; exit 1; }
globals+=("${handlers[@]}")

# The README's Scripting rows: | `name(...)` | ... |, up to the table's end.
mapfile -t reference < <(awk '
    /^## / { section = ($0 == "## Scripting") }
    section && /^\| `[A-Za-z_][A-Za-z0-9_]*\(/ { s = $0; sub(/^\| `/, "", s); sub(/\(.*/, "", s); print s; rows = 1; next }
    section && rows && !/^\|/ { exit }' "$readme")
[ ${#reference[@]} -gt 1 ] || { echo "no rows of functions in the Scripting table of $readme" >&2; exit 1; }

# Every name(...) in the cheat sheet's block.
mapfile -t cheats < <(awk '
    /^## / { section = ($0 == "## Cheat sheet") }
    section && /^```/ { block = !block; next }
    section && block' "$readme" | grep -o '[A-Za-z_][A-Za-z0-9_]*(' | tr -d '(' | sort -u)
[ ${#cheats[@]} -gt 1 ] || { echo "no functions in the cheat sheet of $readme" >&2; exit 1; }

known=$(printf '%s\n' "${rows[@]}" "${globals[@]}")
for f in "${rows[@]}" "${globals[@]}"; do
    grep -qxF "$f" < <(printf '%s\n' "${reference[@]}") || fail "README.md's Scripting table has no row for $f"
    grep -qxF "$f" < <(printf '%s\n' "${cheats[@]}") || fail "README.md's cheat sheet lacks $f"
done
for f in "${reference[@]}"; do
    grep -qxF "$f" <<<"$known" || fail "README.md's Scripting table names $f, which the program does not set"
done
for f in "${cheats[@]}"; do
    grep -qxF "$f" <<<"$known" || fail "README.md's cheat sheet names $f, which the program does not set"
done
[ "$(printf '%s\n' "${reference[@]}" | sort | uniq -d)" = "" ] || fail "README.md's Scripting table has a function twice"
[ $failed -eq 0 ] || exit 1
echo "all ${#rows[@]} scene functions and ${#globals[@]} other globals (${#handlers[@]} of them event handlers) are in the README's table and cheat sheet"
