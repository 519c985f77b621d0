#!/usr/bin/env bash
# Checks that a stock Windows 10 or 11 can start the zip: every DLL that an
# .exe or .dll in it imports must be in the zip itself or be one that every
# Windows 10 and 11 install has. Wine carries many more (XInput, D3DX and
# the rest of the old DirectX end-user runtime), so running under Wine
# cannot show a missing one.
#
#   windows/check-imports.sh ZIP
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: $0 ZIP" >&2; exit 2; }
zip=$1
objdump=x86_64-w64-mingw32-objdump
command -v "$objdump" >/dev/null || { echo "$objdump is missing (make deps-windows)" >&2; exit 2; }
command -v unzip >/dev/null || { echo "unzip is missing (make deps-test-windows)" >&2; exit 2; }

# Part of every Windows 10 and 11 install (System32), lower case. Add one
# only when it is in a plain install of both, not in a redistributable.
system=(
    kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll ole32.dll oleaut32.dll # Win32 core
    comdlg32.dll comctl32.dll shlwapi.dll version.dll winmm.dll imm32.dll             # Win32 shell and UI
    msvcrt.dll                                                                        # the C runtime MinGW links
    opengl32.dll glu32.dll                                                            # GL, the render system
    dinput8.dll                                                                       # DirectInput 8, OIS's keyboard
    ws2_32.dll psapi.dll dbghelp.dll                                                  # sockets, process and debug help
)

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
unzip -q "$zip" -d "$dir"

mapfile -t binaries < <(find "$dir" -type f \( -iname '*.exe' -o -iname '*.dll' \) | sort)
[ ${#binaries[@]} -gt 0 ] || { echo "check-imports: no .exe or .dll in $zip" >&2; exit 1; }
declare -A shipped=()
for f in "${binaries[@]}"; do
    name=$(basename "$f")
    shipped[${name,,}]=1
done
declare -A allowed=()
for name in "${system[@]}"; do allowed[$name]=1; done

missing=0
for f in "${binaries[@]}"; do
    imports=$("$objdump" -p "$f" | sed -n 's/^[[:space:]]*DLL Name: //p')
    for dll in $imports; do
        lower=${dll,,}
        # api-ms-win-* are the API sets every Windows 10 and 11 resolves.
        if [ -z "${shipped[$lower]:-}" ] && [ -z "${allowed[$lower]:-}" ] &&
            [[ $lower != api-ms-win-* ]]; then
            echo "check-imports: ${f#"$dir"/} imports $dll, which is neither in the zip nor part of Windows 10/11" >&2
            missing=1
        fi
    done
done
[ $missing -eq 0 ] || exit 1
echo "check-imports: every DLL the ${#binaries[@]} binaries of $(basename "$zip") import is in it or part of Windows 10/11"
