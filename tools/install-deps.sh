#!/usr/bin/env bash
# Installs the Debian packages named on the command line that are missing.
# Runs apt-get as root, through sudo otherwise.
set -euo pipefail

missing=()
for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    sudo=()
elif command -v sudo >/dev/null; then
    sudo=(sudo)
else
    echo "Missing packages, and neither root nor sudo to install them: as root, run" \
        "apt-get install --no-install-recommends ${missing[*]}," \
        "then the same make command again" >&2
    exit 1
fi
echo "Installing: ${missing[*]}"
# Another apt (an unattended upgrade, a second make) may hold the dpkg lock:
# wait for it rather than give up.
lock=(-o DPkg::Lock::Timeout=600)
"${sudo[@]}" apt-get "${lock[@]}" update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "${lock[@]}" install -y -qq \
    --no-install-recommends "${missing[@]}"
# Font packages can leave fontconfig's cache older than their folders (the
# triggers run in either order). The first program to look at fonts then
# rebuilds it, and a window manager starting meanwhile stalls long enough to
# keep new windows unmapped for many seconds.
if command -v fc-cache >/dev/null; then "${sudo[@]}" fc-cache; fi
