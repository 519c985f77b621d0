#!/usr/bin/env bash
# Builds the Windows dependencies once, from local source archives, into a
# cached prefix, and prints that prefix on standard output.
#
#   windows/build-deps.sh ARCHIVES_DIR
#
# ARCHIVES_DIR holds ogre-1.12.10.tar.xz, freetype-2.12.1.tar.xz,
# ois-1.5.1.tar.xz and lua-5.2.4.tar.xz. Nothing is downloaded: each archive
# must match the sum in windows/SHA256SUMS. The prefix is named after a key
# made of those sums, our patches, this script, the toolchain file and the
# compilers' versions, so changing any of them builds afresh and an
# unchanged set is reused:
#   ${VELLICOR_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vellicor}/win64-KEY
# DEPS_JOBS (default 8) limits the parallel compile jobs.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
toolchain=$repo/cmake/mingw-w64.cmake
jobs=${DEPS_JOBS:-8}

say() { echo "windows deps: $*" >&2; }
die() { say "$*"; exit 1; }

[ $# -eq 1 ] || die "usage: $0 ARCHIVES_DIR (the folder of the four source archives)"
[ -d "$1" ] || die "no folder '$1': give WIN_DEPS=<folder of the source archives>"
archives=$(cd "$1" && pwd)

for tool in x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-windres \
    cmake sha256sum tar patch flock; do
    command -v "$tool" >/dev/null || die "$tool is missing (make deps-windows installs it)"
done

# Every archive must be the one we pinned, whatever the folder's own list says.
(cd "$archives" && sha256sum --check --strict --quiet "$here/SHA256SUMS" >&2) ||
    die "the archives in $archives do not match windows/SHA256SUMS"

key=$({
    cat "$here/SHA256SUMS" "$here"/patches/*.patch "$0" "$toolchain"
    x86_64-w64-mingw32-gcc-posix --version
    x86_64-w64-mingw32-g++-posix --version
} | sha256sum | cut -c1-16)
cache=${VELLICOR_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vellicor}
prefix=$cache/win64-$key
mkdir -p "$cache"

# One build at a time per key; whoever waits finds the finished prefix.
exec 9>"$prefix.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

# The engine's CMake files record where they were installed, so the build
# installs straight into the prefix and marks it complete at the end.
work=$prefix.work
stage=$prefix
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix"
log=$work/build.log
say "building into $prefix (log: $log)"
trap 'say "failed; the last lines of $log:"; tail -n 30 "$log" >&2' ERR

unpack() { tar -C "$work" -xf "$archives/$1.tar.xz"; }

# Source paths compiled into the binaries (the file names in the engine's
# exception messages, assertion texts) are made relative to each package's
# own tree, so the error box shows OgreMain/src/... and no folder of the
# machine that built it. The last map that matches a path wins.
prefix_maps() {
    local dir
    for dir in "$stage" "$@"; do printf ' -ffile-prefix-map=%s/=' "$dir"; done
}

# Each patch is applied unless the archive already carries it.
apply_patches() {
    local dir=$1 name=$2 p
    for p in "$here"/patches/"$name"-*.patch; do
        [ -e "$p" ] || continue
        if patch -d "$dir" -p1 -R --dry-run --force --silent <"$p" >/dev/null 2>&1; then
            say "$(basename "$p"): already in the archive"
        else
            patch -d "$dir" -p1 --forward --silent <"$p" || die "$(basename "$p") does not apply"
            say "$(basename "$p"): applied"
        fi
    done
}

cmake_build() {
    local src=$1 bld=$2
    shift 2
    local maps
    maps=$(prefix_maps "$src" "$bld")
    CFLAGS=$maps CXXFLAGS=$maps cmake -S "$src" -B "$bld" -G "Unix Makefiles" \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$stage" -DCMAKE_PREFIX_PATH="$stage" \
        -DVELLICOR_WIN_PREFIX="$stage" "$@" >>"$log" 2>&1
    cmake --build "$bld" -j "$jobs" >>"$log" 2>&1
    cmake --install "$bld" >>"$log" 2>&1
}

say "Lua 5.2.4 (static)"
unpack lua-5.2.4
apply_patches "$work/lua-5.2.4" lua-5.2.4
lua=$work/lua-5.2.4/src
objs=()
for c in "$lua"/*.c; do
    case $(basename "$c") in lua.c | luac.c) continue ;; esac
    o=$work/lua-$(basename "$c" .c).o
    # shellcheck disable=SC2046 # the maps are words without spaces
    x86_64-w64-mingw32-gcc-posix -O2 -Wall -DLUA_COMPAT_ALL $(prefix_maps "$lua") \
        -c "$c" -o "$o" >>"$log" 2>&1 &
    objs+=("$o")
    [ "$(jobs -r | wc -l)" -lt "$jobs" ] || wait -n
done
wait
mkdir -p "$stage/lib" "$stage/include" "$stage/licenses/lua"
x86_64-w64-mingw32-ar rcs "$stage/lib/liblua.a" "${objs[@]}"
cp "$lua"/{lua.h,luaconf.h,lualib.h,lauxlib.h,lua.hpp} "$stage/include/"
# Lua's licence is the notice at the end of lua.h.
sed -n '/^\* Copyright (C) 1994/,/^\*\*\*\*/p' "$lua/lua.h" | sed -e '$d' -e 's/^\* \{0,1\}//' \
    >"$stage/licenses/lua/LICENSE.txt"
[ -s "$stage/licenses/lua/LICENSE.txt" ] || die "no licence notice found in lua.h"

say "FreeType 2.12.1 (static)"
unpack freetype-2.12.1
cmake_build "$work/freetype-2.12.1" "$work/freetype-build" -DBUILD_SHARED_LIBS=OFF \
    -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON \
    -DFT_DISABLE_BROTLI=ON
mkdir -p "$stage/licenses/freetype"
cp "$work/freetype-2.12.1"/{LICENSE.TXT,docs/FTL.TXT,docs/GPLv2.TXT} "$stage/licenses/freetype/"
# FreeType carries its own copy of zlib (its gzip module); the licence is
# the notice at the top of that zlib.h.
mkdir -p "$stage/licenses/zlib"
sed -n '/^  version 1\./,/madler@/p' "$work/freetype-2.12.1/src/gzip/zlib.h" | sed 's/^  //' \
    >"$stage/licenses/zlib/LICENSE.txt"
grep -q 'This notice may not be removed' "$stage/licenses/zlib/LICENSE.txt" ||
    die "no licence notice found in FreeType's zlib.h"

say "OIS 1.5.1 (DLL)"
unpack ois-1.5.1
apply_patches "$work/ois-1.5.1" ois-1.5.1
# Without XInput: libOIS.dll would import XINPUT1_3.dll, which only the old
# DirectX end-user runtime installs (Windows 10 and 11 lack it); the program
# reads only the keyboard.
cmake_build "$work/ois-1.5.1" "$work/ois-build" -DOIS_BUILD_SHARED_LIBS=ON -DOIS_BUILD_DEMOS=OFF \
    -DOIS_WIN32_XINPUT_SUPPORT=OFF
mkdir -p "$stage/licenses/ois"
cp "$work/ois-1.5.1/LICENSE.md" "$stage/licenses/ois/"

say "OGRE 1.12.10 (DLLs): a few minutes"
unpack ogre-1.12.10
apply_patches "$work/ogre-1.12.10" ogre-1.12.10
# On Windows the engine's default folders for its configuration files,
# media and plug-ins would be in the prefix, a folder of this machine that
# the zip's users do not have; the zip keeps them in the folder the program
# is started from.
paths=$work/ogre-1.12.10/CMake/Templates/OgreConfigPaths.h.in
sed -i -e 's|^#define OGRE_CONFIG_DIR .*|#define OGRE_CONFIG_DIR "."|' \
    -e 's|^#define OGRE_MEDIA_DIR .*|#define OGRE_MEDIA_DIR "media"|' \
    -e 's|^#define OGRE_PLUGIN_DIR .*|#define OGRE_PLUGIN_DIR "."|' "$paths"
[ "$(grep -c '^#define OGRE_[A-Z]*_DIR "[.a-z]*"$' "$paths")" -eq 3 ] ||
    die "$paths does not define the three folders as expected"
off=()
for option in COMPONENT_PAGING COMPONENT_MESHLODGENERATOR COMPONENT_TERRAIN COMPONENT_VOLUME \
    COMPONENT_PROPERTY COMPONENT_PYTHON COMPONENT_JAVA COMPONENT_CSHARP COMPONENT_OVERLAY_IMGUI \
    RENDERSYSTEM_D3D9 RENDERSYSTEM_D3D11 RENDERSYSTEM_GL3PLUS RENDERSYSTEM_GLES2 \
    PLUGIN_ASSIMP PLUGIN_BSP PLUGIN_OCTREE PLUGIN_PFX PLUGIN_DOT_SCENE PLUGIN_PCZ PLUGIN_CG \
    PLUGIN_FREEIMAGE PLUGIN_EXRCODEC SAMPLES TOOLS TESTS; do
    off+=("-DOGRE_BUILD_$option=OFF")
done
cmake_build "$work/ogre-1.12.10" "$work/ogre-build" "${off[@]}" \
    -DOGRE_STATIC=OFF -DOGRE_BUILD_DEPENDENCIES=OFF \
    -DOGRE_BUILD_COMPONENT_OVERLAY=ON -DOGRE_BUILD_COMPONENT_BITES=ON \
    -DOGRE_BUILD_COMPONENT_RTSHADERSYSTEM=ON -DOGRE_BUILD_RENDERSYSTEM_GL=ON \
    -DOGRE_BUILD_PLUGIN_STBI=ON -DOGRE_INSTALL_SAMPLES=OFF -DOGRE_INSTALL_DOCS=OFF \
    -DOGRE_INSTALL_TOOLS=OFF -DOGRE_CONFIG_ENABLE_ZIP=OFF
mkdir -p "$stage/licenses/ogre" "$stage/licenses/stb"
cp "$work/ogre-1.12.10/LICENSE" "$stage/licenses/ogre/"
# The image codec plug-in is stb_image; its licence closes the header.
sed -n '/^This software is available under 2 licenses/,/^\*\//p' \
    "$work/ogre-1.12.10/PlugIns/STBICodec/src/stbi/stb_image.h" | sed '$d' \
    >"$stage/licenses/stb/LICENSE.txt"
grep -q 'MIT License' "$stage/licenses/stb/LICENSE.txt" || die "no licence notice found in stb_image.h"
# The GL render system carries GLEW (glew.c, compiled into it); the notices
# that open the glew.h it ships are GLEW's own, Mesa's and Khronos's.
mkdir -p "$stage/licenses/glew"
sed -n '1,/^#ifndef __glew_h__/p' "$work/ogre-1.12.10/RenderSystems/GL/include/GL/glew.h" | sed '$d' \
    >"$stage/licenses/glew/LICENSE.txt"
for text in 'The OpenGL Extension Wrangler Library' 'Mesa 3-D graphics library' 'The Khronos Group Inc.'; do
    grep -qF "$text" "$stage/licenses/glew/LICENSE.txt" || die "no '$text' notice found in glew.h"
done

trap - ERR
rm -rf "$work"
touch "$prefix/.complete"
say "done: $prefix"
echo "$prefix"
