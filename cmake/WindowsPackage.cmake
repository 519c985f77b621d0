# The Windows build's working folder gets every DLL the program loads, and
# Vellicor-win64.zip holds that folder with the licence texts of all it
# bundles.

set(_prefix ${VELLICOR_WIN_PREFIX})
set(VELLICOR_WIN_DLLS
  ${_prefix}/bin/OgreMain.dll ${_prefix}/bin/OgreOverlay.dll ${_prefix}/bin/OgreBites.dll
  ${_prefix}/bin/OgreRTShaderSystem.dll ${_prefix}/bin/RenderSystem_GL.dll
  ${_prefix}/bin/Codec_STBI.dll ${_prefix}/bin/libOIS.dll)

# The compiler's runtime, as the -posix compiler links it.
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
    OUTPUT_VARIABLE _path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${_path}" OR NOT EXISTS "${_path}")
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know where ${dll} is")
  endif()
  list(APPEND VELLICOR_WIN_DLLS ${_path})
endforeach()

# Copied without their debugging sections (libstdc++ alone carries 20 MB).
if(NOT CMAKE_STRIP)
  message(FATAL_ERROR "no strip tool for ${CMAKE_CXX_COMPILER}")
endif()
set(_dll_out)
foreach(dll IN LISTS VELLICOR_WIN_DLLS)
  get_filename_component(_name ${dll} NAME)
  add_custom_command(OUTPUT ${VELLICOR_BIN_DIR}/${_name}
    COMMAND ${CMAKE_STRIP} --strip-debug -o ${VELLICOR_BIN_DIR}/${_name} ${dll}
    DEPENDS ${dll} VERBATIM)
  list(APPEND _dll_out ${VELLICOR_BIN_DIR}/${_name})
endforeach()
add_custom_target(vellicor_dlls ALL DEPENDS ${_dll_out})
# The program too: the C runtime's start-up objects bring theirs.
add_custom_command(TARGET vellicor POST_BUILD
  COMMAND ${CMAKE_STRIP} --strip-debug $<TARGET_FILE:vellicor> VERBATIM)
add_dependencies(vellicor vellicor_dlls)

# Licence texts: from the dependency prefix (the engine, GLEW in its GL
# render system, FreeType and the zlib inside it, the engine's image codec
# stb_image, OIS, Lua) and from the Debian packages that carry the font and
# the runtime. Each is "folder|source|name in the zip"; the zip has them
# with Windows line ends, under names Notepad opens.
set(_gcc_copyright /usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright)
set(_gpl3 /usr/share/common-licenses/GPL-3)
# The runtime's notice points to the GPL-3 text and to the GCC Runtime
# Library Exception, which Windows has nowhere: both go beside it.
set(_exception ${CMAKE_BINARY_DIR}/licenses/GCC-Runtime-Library-Exception.txt)
file(READ ${_gcc_copyright} _text)
string(FIND "${_text}" "GCC RUNTIME LIBRARY EXCEPTION" _from)
string(FIND "${_text}" "2. No Weakening of GCC Copyleft." _to)
if(_from LESS 0 OR _to LESS _from)
  message(FATAL_ERROR "${_gcc_copyright} does not hold the GCC Runtime Library Exception")
endif()
string(SUBSTRING "${_text}" ${_from} -1 _rest)
string(REGEX MATCH "^.*2\\. No Weakening of GCC Copyleft\\.\n\n[^\n]+(\n[^\n]+)*\n" _exception_text
  "${_rest}")
file(WRITE ${_exception} "${_exception_text}")
set(VELLICOR_WIN_LICENSES
  "ogre|${_prefix}/licenses/ogre/LICENSE|LICENSE.txt"
  "glew|${_prefix}/licenses/glew/LICENSE.txt|LICENSE.txt"
  "freetype|${_prefix}/licenses/freetype/LICENSE.TXT|LICENSE.txt"
  "freetype|${_prefix}/licenses/freetype/FTL.TXT|FTL.txt"
  "freetype|${_prefix}/licenses/freetype/GPLv2.TXT|GPLv2.txt"
  "zlib|${_prefix}/licenses/zlib/LICENSE.txt|LICENSE.txt"
  "stb|${_prefix}/licenses/stb/LICENSE.txt|LICENSE.txt"
  "ois|${_prefix}/licenses/ois/LICENSE.md|LICENSE.txt"
  "lua|${_prefix}/licenses/lua/LICENSE.txt|LICENSE.txt"
  "dejavu-fonts|/usr/share/doc/fonts-dejavu-core/copyright|copyright.txt"
  "gcc-runtime|${_gcc_copyright}|copyright.txt"
  "gcc-runtime|${_gpl3}|GPL-3.txt"
  "gcc-runtime|${_exception}|GCC-Runtime-Library-Exception.txt"
  "winpthreads|/usr/share/doc/mingw-w64-x86-64-dev/copyright|copyright.txt"
  "winpthreads|${_gpl3}|GPL-3.txt")

# README.txt for whoever has only the zip, its table of scene functions made
# from the README's.
add_custom_command(OUTPUT ${VELLICOR_BIN_DIR}/README.txt
  COMMAND ${CMAKE_COMMAND} -DREADME=${CMAKE_SOURCE_DIR}/README.md
          -DTEMPLATE=${CMAKE_SOURCE_DIR}/windows/README.txt.in -DVERSION=${PROJECT_VERSION}
          -DOUT=${VELLICOR_BIN_DIR}/README.txt -P ${CMAKE_SOURCE_DIR}/cmake/ReadmeTxt.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/windows/README.txt.in
          ${CMAKE_SOURCE_DIR}/cmake/ReadmeTxt.cmake VERBATIM)
add_custom_target(vellicor_readme ALL DEPENDS ${VELLICOR_BIN_DIR}/README.txt)

set(VELLICOR_ZIP ${CMAKE_BINARY_DIR}/Vellicor-win64.zip)
add_custom_target(vellicor_zip ALL
  COMMAND ${CMAKE_COMMAND} -DBIN=${VELLICOR_BIN_DIR} -DSRC=${CMAKE_SOURCE_DIR}
          -DSTAGE=${CMAKE_BINARY_DIR}/zip "-DLICENSES=${VELLICOR_WIN_LICENSES}"
          -DZIP=${VELLICOR_ZIP} -P ${CMAKE_SOURCE_DIR}/cmake/MakeZip.cmake
  BYPRODUCTS ${VELLICOR_ZIP}
  COMMENT "Packing Vellicor-win64.zip" VERBATIM)
add_dependencies(vellicor_zip vellicor vellicor_dlls vellicor_media vellicor_settings vellicor_readme)
