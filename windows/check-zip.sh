#!/usr/bin/env bash
# Checks what a Windows user gets in the zip, beyond the imports
# (check-imports.sh):
#   - README.txt is there, with Windows line endings, and tells the keys,
#     where print goes (out.txt), the driver and every scene function of
#     the repository README's Scripting table;
#   - vellicor.exe carries a manifest (per-monitor DPI awareness v2, common
#     controls 6, Windows 10/11, asInvoker), an icon and the project's
#     version;
#   - no string in any .exe or .dll names a folder of the machine that built
#     it (the source tree, the build folder, the dependency cache) or any
#     other absolute path of a source file;
#   - every binary, and every library linked into one, has its licence text
#     under licenses/ (GLEW's with the Mesa and Khronos notices, the GCC
#     runtime's with the GPL-3 text and its exception), each a .txt file
#     with Windows line endings.
#
#   windows/check-zip.sh ZIP WIN_BUILD
set -euo pipefail

[ $# -eq 2 ] || { echo "usage: $0 ZIP WIN_BUILD" >&2; exit 2; }
zip=$1
build=$(cd "$2" && pwd)
windres=x86_64-w64-mingw32-windres
for tool in "$windres" unzip strings; do
    command -v "$tool" >/dev/null || { echo "check-zip: $tool is missing (make deps-windows)" >&2; exit 2; }
done
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
prefix=$(cache_value VELLICOR_WIN_PREFIX)
source=$(cache_value CMAKE_HOME_DIRECTORY)
version=$(cache_value CMAKE_PROJECT_VERSION)
if [ -z "$prefix" ] || [ -z "$source" ] || [ -z "$version" ]; then
    echo "check-zip: $build/CMakeCache.txt lacks the prefix, the sources or the version" >&2
    exit 2
fi

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
unzip -q "$zip" -d "$dir"
app=$dir/Vellicor-win64
[ -f "$app/vellicor.exe" ] || { echo "check-zip: no Vellicor-win64/vellicor.exe in $zip" >&2; exit 1; }

failed=0
fail() {
    echo "check-zip: $*" >&2
    failed=1
}

# ---- README.txt
readme=$app/README.txt
if [ ! -s "$readme" ]; then
    fail "no README.txt"
else
    grep -q $'[^\r]$\|^$' "$readme" && fail "README.txt has lines that do not end in CRLF"
    [ -z "$(tail -c 2 "$readme" | tr -d '\r\n')" ] || fail "README.txt does not end with CRLF"
    for text in 'grave' 'Enter' 'Up / Down' 'Escape' 'vellicor.exe > out.txt' 'OpenGL 1.5' \
        'Ogre.log' 'from its folder' 'Ctrl+C' 'Shift+`' 'keyDown(name)' 'LUA_INIT_5_2' \
        'If it does not start' 'Start in' 'beside vellicor.exe' '--no-dialog' 'left drag' \
        'screenshot()' 'Home / End' 'onKeyPressed(key)'; do
        grep -qF -e "$text" "$readme" || fail "README.txt does not mention '$text'"
    done
    # Every function of the repository README's table, with its arguments.
    mapfile -t functions < <(awk -F'`' '
        /^## / { section = ($0 == "## Scripting") }
        section && /^\| `/ { print $2; rows = 1; next }
        section && rows && !/^\|/ { exit }' "$source/README.md")
    [ ${#functions[@]} -gt 1 ] || fail "no scene functions found in $source/README.md"
    lines=$(tr -d '\r' <"$readme")
    for f in "${functions[@]}"; do
        grep -qxF "  $f" <<<"$lines" || fail "README.txt lacks the scene function $f"
    done
fi

# ---- vellicor.exe's resources
resources=$("$windres" -i "$app/vellicor.exe" -O rc 2>/dev/null || true)
manifest=$(printf '%s\n' "$resources" | sed -n '/RT_MANIFEST/,/^END/p' | sed 's/""/"/g')
if [ -z "$manifest" ]; then
    fail "vellicor.exe has no manifest"
else
    for text in '>PerMonitorV2' 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' \
        '<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>' \
        'requestedExecutionLevel level="asInvoker"'; do
        grep -qF "$text" <<<"$manifest" || fail "vellicor.exe's manifest lacks $text"
    done
fi
grep -q 'RT_GROUP_ICON' <<<"$resources" || fail "vellicor.exe has no icon"
grep -qF "VALUE \"FileVersion\", \"$version\"" <<<"$resources" ||
    fail "vellicor.exe has no version information for $version"
grep -qF "VALUE \"ProductVersion\", \"$version\"" <<<"$resources" ||
    fail "vellicor.exe's product version is not $version"

# ---- no build folder in any binary
mapfile -t binaries < <(cd "$app" && find . -type f \( -iname '*.exe' -o -iname '*.dll' \) | sed 's|^\./||' | sort)
folders=("$source" "$build" "$prefix" "$(dirname "$prefix")")
[ -z "${HOME:-}" ] || [ "$HOME" = / ] || folders+=("$HOME")
# The compiler may build a string constant from 8-byte pieces, so the
# first piece of each folder counts as naming it.
for f in "${folders[@]}"; do
    [ ${#f} -le 8 ] || folders+=("${f:0:8}")
done
# An absolute path of a source file, as __FILE__ gives it without a map.
source_path='(^|[^[:alnum:]_.~-])/[[:alnum:]_.+-]+/[^[:space:]"<>]*\.(c|cc|cpp|cxx|h|hh|hpp|inl)([^[:alnum:]]|$)'
for f in "${binaries[@]}"; do
    text=$(
        strings -a -n 6 "$app/$f"
        strings -a -n 6 -e l "$app/$f"
    )
    found=$({
        grep -F "${folders[@]/#/-e}" <<<"$text" || true
        grep -E "$source_path" <<<"$text" || true
    } | sort -u | head -3)
    [ -z "$found" ] || fail "$f names a build folder: $(tr '\n' ' ' <<<"$found")"
done

# ---- licences: each binary's, and those of the libraries linked into it
licences_of() { # the folders under licenses/ a binary needs
    case ${1,,} in
    vellicor.exe) echo lua ;;
    ogreoverlay.dll) echo ogre freetype zlib ;;
    codec_stbi.dll) echo ogre stb ;;
    rendersystem_gl.dll) echo ogre glew ;;
    ogre*.dll | rendersystem_*.dll) echo ogre ;;
    libois.dll) echo ois ;;
    libstdc++-6.dll | libgcc_s_seh-1.dll) echo gcc-runtime gcc-runtime/GPL-3.txt \
        gcc-runtime/GCC-Runtime-Library-Exception.txt ;;
    libwinpthread-1.dll) echo winpthreads winpthreads/GPL-3.txt ;;
    *) return 1 ;;
    esac
}
# What a library linked in statically leaves in a binary, whichever binary
# it went into: a new one shows up here even where the table above does
# not expect it.
signatures=(
    'zlib|(in|de)flate [0-9.]+ Copyright [0-9-]+ (Jean-loup Gailly and )?Mark Adler'
    'lua|\$LuaVersion: Lua '
    'freetype|FreeType'
    'glew|__GLEW_[A-Z0-9]+_'
)
# A folder with a non-empty file in it, or one file by its path.
has_licence() { [ -n "$(find "$app/licenses/$1" -type f -size +0 2>/dev/null)" ]; }
# What each notice must say, so that a stub or the wrong file is no notice.
notice_texts=(
    'glew/LICENSE.txt|The OpenGL Extension Wrangler Library'
    'glew/LICENSE.txt|Mesa 3-D graphics library'
    'glew/LICENSE.txt|The Khronos Group Inc.'
    'gcc-runtime/GPL-3.txt|GNU GENERAL PUBLIC LICENSE'
    'gcc-runtime/GCC-Runtime-Library-Exception.txt|GCC RUNTIME LIBRARY EXCEPTION'
    'gcc-runtime/GCC-Runtime-Library-Exception.txt|No Weakening of GCC Copyleft'
    'winpthreads/GPL-3.txt|GNU GENERAL PUBLIC LICENSE'
)
for n in "${notice_texts[@]}"; do
    [ ! -f "$app/licenses/${n%%|*}" ] || grep -qF "${n#*|}" "$app/licenses/${n%%|*}" ||
        fail "licenses/${n%%|*} does not say '${n#*|}'"
done
# Every licence text opens in Notepad: a .txt name and CRLF line ends.
while IFS= read -r -d '' f; do
    name=${f#"$app/"}
    [[ ${f,,} == *.txt ]] || fail "$name has no .txt name"
    grep -q $'[^\r]$\|^$' "$f" && fail "$name has lines that do not end in CRLF"
done < <(find "$app/licenses" -type f -print0)
[ ! -f "$app/media/fonts/DejaVuSansMono.ttf" ] || has_licence dejavu-fonts ||
    fail "the DejaVu font has no licence under licenses/dejavu-fonts"
for f in "${binaries[@]}"; do
    if ! needed=$(licences_of "$(basename "$f")"); then
        fail "$f: no licence known for it (add it to windows/check-zip.sh and licenses/)"
        continue
    fi
    text=$(strings -a -n 6 "$app/$f")
    for s in "${signatures[@]}"; do
        grep -qE "${s#*|}" <<<"$text" && needed+=" ${s%%|*}"
    done
    for l in $(tr ' ' '\n' <<<"$needed" | sort -u); do
        if [[ $l == */* ]]; then
            has_licence "$l" || fail "$f needs $l, which is not under licenses/"
        else
            has_licence "$l" || fail "$f carries $l, which has no licence text under licenses/$l"
        fi
    done
done

[ $failed -eq 0 ] || exit 1
echo "check-zip: README.txt, vellicor.exe's manifest, icon and version $version, no build folder" \
    "in the ${#binaries[@]} binaries, and every licence they need are in $(basename "$zip")"
