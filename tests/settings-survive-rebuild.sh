#!/usr/bin/env bash
# The settings dialog saves the user's choice in build/bin/ogre_d.cfg; a
# rebuild must keep it, and must bring the shipped file back when it is gone.
set -euo pipefail
build=$1
settings=$build/bin/ogre_d.cfg
saved=$(mktemp)
cp "$settings" "$saved"
trap 'cp "$saved" "$settings"; rm -f "$saved"' EXIT

printf 'Render System=OpenGL Rendering Subsystem\n# chosen by the user\n' > "$settings"
cmake --build "$build" --target vellicor_settings > /dev/null
grep -q "chosen by the user" "$settings" || { echo "a rebuild overwrote the saved settings"; exit 1; }

rm "$settings"
cmake --build "$build" --target vellicor_settings > /dev/null
grep -q "Video Mode=800 x 600" "$settings" || { echo "a rebuild did not restore the shipped settings"; exit 1; }
echo "saved settings kept, missing settings restored"
